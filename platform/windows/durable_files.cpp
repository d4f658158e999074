// Writes whose result survives a power loss or is never seen half done.
#include "platform/files.h"

#include <string>

#include "platform/windows/file_handle.h"

namespace zelk::platform {
namespace {

bool read_to_end(HANDLE file, std::string& bytes) {
  unsigned char chunk[16384];
  for (;;) {
    std::size_t got = 0;
    if (!read_up_to(file, chunk, sizeof chunk, got)) return false;
    bytes.append(reinterpret_cast<const char*>(chunk), got);
    if (got < sizeof chunk) return true;
  }
}

bool move_to(HANDLE file, std::size_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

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

FileEdit edit_file_in_place(const Path& file, const std::function<std::string(const std::string&)>& edit) {
  // Others may read meanwhile, nobody may write.
  FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileEdit::missing : FileEdit::failed;
  }
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) return FileEdit::failed;
  std::string before;
  if (!read_to_end(handle.get(), before)) return FileEdit::failed;
  const std::string after = edit(before);
  if (after == before) return FileEdit::unchanged;
  std::size_t common = 0;
  while (common < before.size() && common < after.size() && before[common] == after[common]) ++common;
  bool ok = move_to(handle.get(), common) && write_all(handle.get(), after.data() + common, after.size() - common) &&
            move_to(handle.get(), after.size()) && SetEndOfFile(handle.get()) && FlushFileBuffers(handle.get());
  ok = handle.close() && ok;
  return ok ? FileEdit::rewritten : FileEdit::failed;
}

}  // namespace zelk::platform
