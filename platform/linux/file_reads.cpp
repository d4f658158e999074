// Whole-file reads and a file's final name.
#include "platform/files.h"

#include "platform/linux/file_descriptor.h"

namespace zelk::platform {

std::optional<std::string> read_file(const Path& file) {
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string content;
  unsigned char buffer[65536];
  for (;;) {
    const std::optional<std::size_t> got = read_up_to(fd.get(), buffer, sizeof buffer);
    if (!got) return std::nullopt;
    content.append(reinterpret_cast<const char*>(buffer), *got);
    // read_up_to stops short only at the end of the file, so a partly filled buffer is the last
    // one. A file of exactly 65536 bytes takes a second round that appends nothing.
    if (*got < sizeof buffer) return content;
  }
}

std::optional<Path> final_path(const Path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  Path result(resolved);
  // realpath allocated the buffer with malloc, as it was given null.
  std::free(resolved);
  return result;
}

}  // namespace zelk::platform
