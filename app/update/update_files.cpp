/*
 * Binds the file operations of an update cycle to the platform layer. Reading is the one with
 * logic of its own: it takes the size first, then fills a buffer of exactly that length.
 */
#include "app/update/update_files.h"

#include "platform/files.h"

namespace zelk {
namespace {

FileRead read_whole_file(const platform::Path& file, std::size_t max_size, std::size_t spare) {
  FileRead result;
  const std::optional<std::uint64_t> size = platform::size_of_file(file);
  // The status starts as failed, so the early returns here and after a failed read need not set
  // it.
  if (!size) return result;
  if (*size > max_size) {
    result.status = FileRead::Status::too_large;
    return result;
  }
  const auto length = static_cast<std::size_t>(*size);
  // Reserving before the resize makes a single allocation, and appending up to spare bytes later
  // does not move the contents.
  result.bytes.reserve(length + spare);
  result.bytes.resize(length);
  if (!platform::read_exactly(file, result.bytes.data(), length)) {
    // The resize left the bytes uninitialised, so a buffer that was not completely filled is
    // dropped.
    result.bytes = {};
    return result;
  }
  result.status = FileRead::Status::ok;
  return result;
}

}  // namespace

UpdateFiles system_update_files() {
  UpdateFiles files;
  files.read = read_whole_file;
  files.remove = [](const platform::Path& file) { (void)platform::remove_file(file); };
  files.write_new = [](const platform::Path& file, const ByteBuffer& bytes) {
    return platform::write_new_file(file, bytes.data(), bytes.size());
  };
  files.rename = [](const platform::Path& from, const platform::Path& to) { return platform::replace_file(from, to); };
  files.sync_folder = [](const platform::Path& folder) { return platform::sync_folder(folder); };
  files.same_file = [](const platform::Path& a, const platform::Path& b) { return platform::same_file(a, b); };
  return files;
}

}  // namespace zelk
