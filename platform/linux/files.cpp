// The basics: what is there, folders, a whole write, a removal.
#include "platform/files.h"

#include "platform/linux/file_descriptor.h"

namespace zelk::platform {

// stat follows links, so a link whose target is gone counts as absent.
bool path_exists(const Path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool create_folders(const Path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The outcome decides, since create_directories also returns false for a folder that already
  // stood.
  return std::filesystem::is_directory(folder, error);
}

bool write_file(const Path& file, std::string_view bytes, FileMode mode) {
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_bits(mode)));
  if (!fd.valid()) return false;
  const bool written = write_all(fd.get(), bytes.data(), bytes.size());
  return fd.close() && written;
}

bool remove_file(const Path& file) {
  std::error_code error;
  std::filesystem::remove(file, error);
  // remove returns false without an error when nothing was there, so only the error counts.
  return !error;
}

}  // namespace zelk::platform
