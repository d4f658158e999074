#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace zelk::platform {
namespace {

// Closes the descriptor at the end of the scope unless close() did.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { (void)close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  bool close() {
    if (!valid()) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

// Interrupted writes are retried; a write that makes no progress fails.
bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Fills `bytes` up to `size`; the count read, or nothing on an error. Short only at the end.
std::optional<std::size_t> read_up_to(int fd, unsigned char* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = ::read(fd, bytes + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return got;
}

mode_t mode_bits(FileMode mode) { return static_cast<mode_t>(mode); }

}  // namespace

bool path_exists(const Path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool create_folders(const Path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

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

std::optional<std::string> read_file(const Path& file) {
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string content;
  unsigned char buffer[65536];
  for (;;) {
    const std::optional<std::size_t> got = read_up_to(fd.get(), buffer, sizeof buffer);
    if (!got) return std::nullopt;
    content.append(reinterpret_cast<const char*>(buffer), *got);
    if (*got < sizeof buffer) return content;
  }
}

bool write_file(const Path& file, std::string_view bytes, FileMode mode) {
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_bits(mode)));
  if (!fd.valid()) return false;
  const bool written = write_all(fd.get(), bytes.data(), bytes.size());
  return fd.close() && written;
}

NewFileWrite write_new_file(const Path& file, const unsigned char* bytes, std::size_t size) {
  // O_EXCL with O_CREAT also refuses a symbolic link under the name, wherever it points.
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_bits(FileMode::program)));
  if (!fd.valid()) return errno == EEXIST ? NewFileWrite::exists : NewFileWrite::failed;
  bool ok = write_all(fd.get(), bytes, size) && ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  if (ok) return NewFileWrite::written;
  ::unlink(file.c_str());
  return NewFileWrite::failed;
}

bool replace_file(const Path& from, const Path& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool sync_folder(const Path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return false;
  const bool synced = ::fsync(fd.get()) == 0;
  return fd.close() && synced;
}

bool write_file_atomically(const Path& file, std::string_view bytes, FileMode mode) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  bool ok = write_all(fd.get(), bytes.data(), bytes.size()) && ::fchmod(fd.get(), mode_bits(mode)) == 0 &&
            ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool remove_file(const Path& file) {
  std::error_code error;
  std::filesystem::remove(file, error);
  return !error;
}

bool same_file(const Path& a, const Path& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::optional<Path> final_path(const Path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  Path result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace zelk::platform
