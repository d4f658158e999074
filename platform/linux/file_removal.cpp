// Folders taken away whole or only when empty, and whether a file is free to go: the uninstall's.
#include "platform/files.h"

#include <filesystem>
#include <system_error>

namespace zelk::platform {

bool remove_tree(const Path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !error && !path_exists(folder);
}

bool remove_empty_folder(const Path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return !path_exists(folder);
  if (!std::filesystem::is_empty(folder, error) || error) return false;
  return std::filesystem::remove(folder, error) || !path_exists(folder);
}

// Linux never keeps an open file from being unlinked.
bool can_be_deleted(const Path&) { return true; }

}  // namespace zelk::platform
