#include "platform/files.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/linux/atomic_file.h"

namespace zelk::platform {

bool path_exists(const Path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(path, error));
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
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return false;
  if (size > 0 && !stream.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size))) return false;
  return stream.peek() == std::ifstream::traits_type::eof();
}

bool write_file(const Path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

std::optional<std::string> read_text_file(const Path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream content;
  content << stream.rdbuf();
  if (stream.bad()) return std::nullopt;
  return content.str();
}

bool replace_file_content(const Path& file, std::string_view bytes) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  const std::filesystem::perms mode = std::filesystem::exists(status)
                                          ? status.permissions() & std::filesystem::perms::mask
                                          : std::filesystem::perms(0644);
  return write_file_atomically(file, bytes, mode);
}

bool remove_file(const Path& file) {
  std::error_code error;
  std::filesystem::remove(file, error);
  return !error;
}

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

bool same_file(const Path& a, const Path& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

}  // namespace zelk::platform
