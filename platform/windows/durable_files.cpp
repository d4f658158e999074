// Writes whose result survives a power loss or is never seen half done.
#include "platform/files.h"

#include "platform/windows/file_handle.h"

namespace zelk::platform {

NewFileWrite write_new_file(const Path& file, const unsigned char* bytes, std::size_t size) {
  // CREATE_NEW and no sharing: nobody else can open it while it is written.
  bool created = false;
  if (write_and_close(file, 0, CREATE_NEW, bytes, size, true, created)) return NewFileWrite::written;
  if (!created) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileWrite::exists : NewFileWrite::failed;
  }
  DeleteFileW(file.c_str());
  return NewFileWrite::failed;
}

bool replace_file(const Path& from, const Path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool sync_folder(const Path&) { return true; }

bool write_file_atomically(const Path& file, std::string_view bytes, FileMode) {
  if (!create_folders(file.parent_path())) return false;
  // Named for this process, so two programs writing one file never share the new one. (No
  // std::to_wstring: it would link in the C runtime's whole wide printf.)
  std::wstring temp_name = file.native() + L".";
  for (DWORD id = GetCurrentProcessId(); id != 0; id /= 16) temp_name += L"0123456789abcdef"[id % 16];
  const Path temp(temp_name + L".new");
  bool created = false;
  if (write_and_close(temp, 0, CREATE_ALWAYS, bytes.data(), bytes.size(), true, created) && replace_file(temp, file))
    return true;
  if (created) DeleteFileW(temp.c_str());
  return false;
}

}  // namespace zelk::platform
