/*
 * Does file work on string paths through POSIX calls, leaving only the making of folders to
 * std::filesystem. Reading and writing loop because one call may move only part of the data, and
 * both close their descriptor on every way out. Failures come back as nothing or false, except in
 * create_folders, which drops them.
 */
#include "platform/installer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zelk::platform {

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::optional<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal arrived before any data was read, so the same read is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // Zero marks the end; an empty file gets here at once and gives empty text, not nothing.
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
  // Both payloads are programs: executable for the owner and readable for everyone (less the umask).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
    } else {
      // After a write of 10 out of 30 bytes the view holds the remaining 20 for the next round.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return ::close(fd) == 0 && ok;
}

void create_folders(const std::string& folder) {
  std::error_code error;
  // The error_code overload keeps a failure from being thrown as an exception.
  std::filesystem::create_directories(folder, error);
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::string> final_path(const std::string& path) {
  // With null as the second argument realpath allocates the result itself, so it is copied and
  // then freed.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace zelk::platform
