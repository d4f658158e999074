#pragma once
// The app's own small files (the first-run marker, the update cycle's files), through the OS's own
// calls: no std::filesystem and no iostreams in the Windows program (see platform/path.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/path.h"

namespace zelk::platform {

// Anything is there: a file or a folder.
bool path_exists(const Path& path);

// Makes the folder with every missing parent; true when it stands afterwards.
bool create_folders(const Path& folder);

// Nothing when the file cannot be asked.
std::optional<std::uint64_t> size_of_file(const Path& file);

// Reads the file's first `size` bytes into `bytes`; true only when the file held exactly that many
// (one that grew since it was measured is not the file that was measured).
bool read_exactly(const Path& file, unsigned char* bytes, std::size_t size);

// Creates the file or empties it, then writes `bytes`; true when every byte was written.
bool write_file(const Path& file, std::string_view bytes);

// True when nothing is left under the name (also when nothing was there).
bool remove_file(const Path& file);

// Both name one file (through links and letter case too); false when either cannot be resolved.
bool same_file(const Path& a, const Path& b);

}  // namespace zelk::platform
