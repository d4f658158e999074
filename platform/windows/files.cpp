// The basics: what is there, folders, a whole write, a removal.
#include "platform/files.h"

#include "platform/windows/file_handle.h"

namespace zelk::platform {

// A link counts as present even when its target is gone, since the attributes are its own.
bool path_exists(const Path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Climbs to the nearest existing ancestor and creates on the way back: with only a present, a\b\c
// makes a\b first. A file in the place of a folder gives false.
bool create_folders(const Path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const Path parent = folder.parent_path();
  if (!parent.empty() && !(parent == folder) && !create_folders(parent)) return false;
  // Another process may have made it meanwhile.
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The mode has no effect here. Others may open the file during the write and see it half done.
bool write_file(const Path& file, std::string_view bytes, FileMode) {
  bool created = false;
  return write_and_close(file, share_all, CREATE_ALWAYS, bytes.data(), bytes.size(), false, created);
}

// A file that is already gone counts as removed.
bool remove_file(const Path& file) {
  return DeleteFileW(file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

}  // namespace zelk::platform
