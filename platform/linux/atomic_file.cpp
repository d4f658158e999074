/*
 * Replaces a file in one step and reads one back. New content goes into a temporary file in the
 * target's own folder, because a rename cannot cross file systems, and takes over the target's
 * name only after content, mode and fsync have all succeeded. Reading builds on read_whole_file
 * and separates a missing file from an unreadable one.
 */
#include "platform/linux/atomic_file.h"

#include "platform/installer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zelk::platform {
namespace {

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& path, std::string_view content, std::filesystem::perms mode) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkostemp replaces the six X in place, so temp afterwards holds the real name that rename and
  // unlink need.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write_all(fd, content) && ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even when an earlier step failed.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::optional<std::string> read_file_or_empty(const std::filesystem::path& path) {
  if (std::optional<std::string> content = read_whole_file(path.string())) return content;
  std::error_code error;
  if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) return std::string();
  return std::nullopt;
}

}  // namespace zelk::platform
