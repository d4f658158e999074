#pragma once
// The one file layer: the app's own small files, the updater's durable swap, the desktop entries
// written atomically and the installer's payloads, through the OS's own calls. No
// std::filesystem and no iostreams in the Windows programs (see platform/path.h).
#include <cstddef>
#include <cstdint>
#include <functional>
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
// (one that grew since it was measured is not the file that was measured). Windows: nobody may
// write the file while it is read.
bool read_exactly(const Path& file, unsigned char* bytes, std::size_t size);

// The whole file; nothing when it cannot be opened or read. Windows: opened sharing read, write and
// delete, so a file that a running program holds open can still be compared.
std::optional<std::string> read_file(const Path& file);

// The permission bits a written file gets on Linux; Windows has none of them.
enum class FileMode : unsigned {
  data = 0644,
  program = 0755,  // executable for the owner
};

// Creates the file or empties it, then writes `bytes` (the mode less the umask, when it is made).
// True only when every byte was written and the file closed.
bool write_file(const Path& file, std::string_view bytes, FileMode mode = FileMode::data);

enum class NewFileWrite {
  written,
  exists,  // the name was taken: nothing was touched
  failed,  // nothing is left under the name
};

// Creates `file`, which must not exist yet (so no other process can hold it open or have put it
// there), writes every byte, flushes them to the disk (fsync / FlushFileBuffers) and closes it.
// Linux: a program's mode, less the umask. A failure after the creation removes the file again.
// The self-updater swaps the running program with this and replace_file, so the program path never
// ends up holding a half-written or zeroed program.
NewFileWrite write_new_file(const Path& file, const unsigned char* bytes, std::size_t size);

// Renames `from` to `to`, replacing an existing `to`. Windows: the rename is written through to the
// disk before it returns.
bool replace_file(const Path& from, const Path& to);

// Makes the renames in `folder` durable. Linux: fsync of the folder; Windows: nothing left to do,
// as replace_file writes through. False when the folder cannot be synced.
bool sync_folder(const Path& folder);

// Writes a new file beside `file`, flushes it to disk, gives it exactly `mode` and renames it over
// `file`, so a reader never sees a half-written file; missing parent folders are made. False (and
// no new file left) on any failure.
bool write_file_atomically(const Path& file, std::string_view bytes, FileMode mode);

enum class FileEdit {
  unchanged,  // `edit` gave the same bytes back: nothing was written
  rewritten,
  missing,  // nothing under the name (or a link to nothing)
  failed,   // not a plain file, or it cannot be opened for writing or written: see the caller
};

// Opens the file the name leads to (through links) for reading and writing, hands its bytes to
// `edit` and writes what differs back into that same file, then flushes it to the disk. The file
// stays the one it was: a link still leads to it, a hard link sees the new text, and its mode and
// owner stay (a user's list that is private stays private). Only the bytes from the first
// difference on are written, then the length is set.
FileEdit edit_file_in_place(const Path& file, const std::function<std::string(const std::string&)>& edit);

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

// The file's final, canonical path (links resolved); nothing when it cannot be resolved, for
// instance when the file does not exist.
std::optional<Path> final_path(const Path& path);

}  // namespace zelk::platform
