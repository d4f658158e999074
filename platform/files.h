#pragma once
// The app's own small files (the first-run marker, the update cycle's files), through the OS's own
// calls: no std::filesystem and no iostreams in the Windows program (see platform/path.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The whole file; nothing when it is not there or cannot be read.
std::optional<std::string> read_text_file(const Path& file);

// Puts `bytes` in place of the file's content at once: a reader sees the old or the new content,
// never a part. The file keeps its permissions (Linux; a new one is readable for everyone).
bool replace_file_content(const Path& file, std::string_view bytes);

// True when nothing is left under the name (also when nothing was there).
bool remove_file(const Path& file);

// The folder and everything in it; links inside are removed, never followed. True when nothing
// is left under the name (also when nothing was there).
bool remove_tree(const Path& folder);

// Removes the folder only when it is empty; true when it is gone (also when it never was).
bool remove_empty_folder(const Path& folder);

// Whether no other process holds the file open in a way that keeps it from being deleted (Windows:
// opened without FILE_SHARE_DELETE). True for a file that is not there.
bool can_be_deleted(const Path& file);

// Both name one file (through links and letter case too); false when either cannot be resolved.
bool same_file(const Path& a, const Path& b);

}  // namespace zelk::platform
