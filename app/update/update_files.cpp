#include "app/update/update_files.h"

#include <fstream>
#include <system_error>

namespace zelk {

FileRead UpdateFiles::read(const std::filesystem::path& file, std::size_t max_size, std::size_t spare) {
  FileRead result;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return result;
  if (size > max_size) {
    result.status = FileRead::Status::too_large;
    return result;
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return result;
  const auto length = static_cast<std::size_t>(size);
  result.bytes.reserve(length + spare);
  result.bytes.resize(length);
  if (length > 0 && !stream.read(reinterpret_cast<char*>(result.bytes.data()), static_cast<std::streamsize>(length))) {
    result.bytes = {};
    return result;
  }
  // A file that grew meanwhile is not the file that was measured.
  if (stream.peek() != std::ifstream::traits_type::eof()) {
    result.bytes = {};
    return result;
  }
  result.status = FileRead::Status::ok;
  return result;
}

void UpdateFiles::remove(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

NewFileWrite UpdateFiles::write_new(const std::filesystem::path& file, const ByteBuffer& bytes) {
  return platform::write_new_file(file, bytes.data(), bytes.size());
}

bool UpdateFiles::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return platform::replace_file(from, to);
}

bool UpdateFiles::sync_folder(const std::filesystem::path& folder) { return platform::sync_folder(folder); }

bool UpdateFiles::same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

}  // namespace zelk
