#pragma once
// File operations whose result survives a power loss: the self-updater swaps the running program
// with them, so the program path never ends up holding a half-written or zeroed program.
#include <cstddef>
#include "platform/path.h"

namespace zelk::platform {

enum class NewFileWrite {
  written,
  exists,  // the name was taken: nothing was touched
  failed,  // nothing is left under the name
};

// Creates `file`, which must not exist yet (so no other process can hold it open or have put it
// there), writes every byte, flushes them to the disk (fsync / FlushFileBuffers) and closes it.
// Linux: executable for the owner and readable for everyone, less the umask. A failure after the
// creation removes the file again.
NewFileWrite write_new_file(const Path& file, const unsigned char* bytes, std::size_t size);

// Renames `from` to `to`, replacing an existing `to`. Windows: the rename is written through to the
// disk before it returns.
bool replace_file(const Path& from, const Path& to);

// Makes the renames in `folder` durable. Linux: fsync of the folder; Windows: nothing left to do,
// as replace_file writes through. False when the folder cannot be synced.
bool sync_folder(const Path& folder);

}  // namespace zelk::platform
