#pragma once
// The few file operations of an update cycle, so tests can make any of them fail.
#include <cstddef>
#include "platform/path.h"

#include "app/update/byte_buffer.h"
#include "platform/durable_files.h"

namespace zelk {

struct FileRead {
  enum class Status { ok, too_large, failed };
  Status status = Status::failed;
  ByteBuffer bytes;
};

using NewFileWrite = platform::NewFileWrite;

class UpdateFiles {
 public:
  virtual ~UpdateFiles() = default;
  // Reads the whole file when it holds at most `max_size` bytes; a larger one is refused before any
  // byte is read. The buffer gets `spare` bytes of extra capacity, so text can be appended in place.
  virtual FileRead read(const platform::Path& file, std::size_t max_size, std::size_t spare);
  // Errors are ignored: a file that cannot be removed is handled by the next step or cycle.
  virtual void remove(const platform::Path& file);
  // Creates the file anew (it must not exist), writes the bytes and flushes them to the disk.
  virtual NewFileWrite write_new(const platform::Path& file, const ByteBuffer& bytes);
  // Replaces an existing target.
  virtual bool rename(const platform::Path& from, const platform::Path& to);
  // Makes the renames in the folder durable.
  virtual bool sync_folder(const platform::Path& folder);
  // Both name one file (through links too); false when either cannot be resolved.
  virtual bool same_file(const platform::Path& a, const platform::Path& b);
};

}  // namespace zelk
