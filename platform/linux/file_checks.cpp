// Sizes, exact reads and one file under two names: the updater checks its files with these.
#include "platform/files.h"

#include "platform/linux/file_descriptor.h"

namespace zelk::platform {

std::optional<std::uint64_t> size_of_file(const Path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  return size;
}

bool read_exactly(const Path& file, unsigned char* bytes, std::size_t size) {
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  if (read_up_to(fd.get(), bytes, size) != size) return false;
  unsigned char more = 0;
  return read_up_to(fd.get(), &more, 1) == std::size_t{0};
}

bool same_file(const Path& a, const Path& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace zelk::platform
