#pragma once
// The few file operations of an update cycle, so tests can make any of them fail.
#include <cstddef>
#include <filesystem>

#include "app/update/byte_buffer.h"

namespace zelk {

struct FileRead {
  enum class Status { ok, too_large, failed };
  Status status = Status::failed;
  ByteBuffer bytes;
};

class UpdateFiles {
 public:
  virtual ~UpdateFiles() = default;
  // Reads the whole file when it holds at most `max_size` bytes; a larger one is refused before any
  // byte is read. The buffer gets `spare` bytes of extra capacity, so text can be appended in place.
  virtual FileRead read(const std::filesystem::path& file, std::size_t max_size, std::size_t spare);
  // Errors are ignored: a file that cannot be removed is handled by the next step or cycle.
  virtual void remove(const std::filesystem::path& file);
  // Replaces an existing target.
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to);
};

}  // namespace zelk
