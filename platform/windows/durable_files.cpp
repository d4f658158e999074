#include "platform/durable_files.h"

#include <windows.h>

#include <algorithm>

namespace zelk::platform {
namespace {

bool write_all(HANDLE file, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace

NewFileWrite write_new_file(const Path& file, const unsigned char* bytes, std::size_t size) {
  // CREATE_NEW and no sharing: nobody else can open it while it is written.
  const HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileWrite::exists : NewFileWrite::failed;
  }
  bool ok = write_all(handle, bytes, size) && FlushFileBuffers(handle);
  ok = CloseHandle(handle) && ok;
  if (ok) return NewFileWrite::written;
  DeleteFileW(file.c_str());
  return NewFileWrite::failed;
}

bool replace_file(const Path& from, const Path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool sync_folder(const Path&) { return true; }

}  // namespace zelk::platform
