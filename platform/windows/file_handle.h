#pragma once
// What the file layer's parts share: the one handle owner and the one read and write loop.
#include <windows.h>
#include <algorithm>

#include "platform/files.h"

namespace zelk::platform {

// Closes the handle at the end of the scope unless close() did.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { (void)close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    if (!valid()) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

inline constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opened only to be asked about; folders need FILE_FLAG_BACKUP_SEMANTICS to be opened at all.
inline FileHandle open_to_ask(const Path& path) {
  return FileHandle(
      CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// ReadFile and WriteFile move at most a DWORD's worth at a time.
inline constexpr std::size_t largest_chunk = 1u << 30;

// WriteFile has no interrupted state of its own: a call that makes no progress is a failure.
inline bool write_all(HANDLE file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, static_cast<DWORD>(std::min(size, largest_chunk)), &written, nullptr) || written == 0)
      return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// Fills `bytes` up to `size`; false on an error. `got` is short only at the end of the file.
inline bool read_up_to(HANDLE file, unsigned char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    DWORD read = 0;
    if (!ReadFile(file, bytes + got, static_cast<DWORD>(std::min(size - got, largest_chunk)), &read, nullptr))
      return false;
    if (read == 0) break;
    got += read;
  }
  return true;
}

// Creates the file (`disposition` CREATE_ALWAYS or CREATE_NEW), writes every byte, optionally
// flushes them to the disk, and closes it. The error of a failed creation is left for the caller.
inline bool write_and_close(const Path& file, DWORD share, DWORD disposition, const void* bytes, std::size_t size,
                     bool flush, bool& created) {
  FileHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  created = handle.valid();
  if (!created) return false;
  bool ok = write_all(handle.get(), bytes, size) && (!flush || FlushFileBuffers(handle.get()));
  return handle.close() && ok;
}


}  // namespace zelk::platform
