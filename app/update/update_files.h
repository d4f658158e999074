#pragma once
// The few file operations of an update cycle, so tests can make any of them fail.
#include <cstddef>
#include <functional>

#include "app/update/byte_buffer.h"
#include "platform/files.h"
#include "platform/path.h"

namespace zelk {

struct FileRead {
  enum class Status { ok, too_large, failed };
  Status status = Status::failed;
  ByteBuffer bytes;
};

using NewFileWrite = platform::NewFileWrite;

struct UpdateFiles {
  // Reads the whole file when it holds at most `max_size` bytes; a larger one is refused before any
  // byte is read. The buffer gets `spare` bytes of extra capacity, so text can be appended in place.
  std::function<FileRead(const platform::Path& file, std::size_t max_size, std::size_t spare)> read;
  // Errors are ignored: a file that cannot be removed is handled by the next step or cycle.
  std::function<void(const platform::Path& file)> remove;
  // Creates the file anew (it must not exist), writes the bytes and flushes them to the disk.
  std::function<NewFileWrite(const platform::Path& file, const ByteBuffer& bytes)> write_new;
  // Replaces an existing target.
  std::function<bool(const platform::Path& from, const platform::Path& to)> rename;
  // Makes the renames in the folder durable.
  std::function<bool(const platform::Path& folder)> sync_folder;
  // Both name one file (through links too); false when either cannot be resolved.
  std::function<bool(const platform::Path& a, const platform::Path& b)> same_file;
};

// The operations over this system's files.
UpdateFiles system_update_files();

}  // namespace zelk
