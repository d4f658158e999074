// Folders taken away whole or only when empty, and whether a file is free to go: the uninstall's.
#include "platform/files.h"

#include "platform/windows/file_handle.h"

namespace zelk::platform {

bool remove_tree(const Path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // A link (junction or symbolic) goes by itself; what it points at stays.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        (void)remove_tree(folder / Path(name));
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(folder.c_str());
  } else {
    DeleteFileW(folder.c_str());
  }
  return !path_exists(folder);
}

bool remove_empty_folder(const Path& folder) {
  // RemoveDirectoryW removes only an empty folder.
  return RemoveDirectoryW(folder.c_str()) || !path_exists(folder);
}

bool can_be_deleted(const Path& file) {
  const FileHandle handle(
      CreateFileW(file.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle.valid()) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace zelk::platform
