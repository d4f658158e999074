// Whole-file reads and a file's final name.
#include "platform/files.h"

#include "platform/windows/file_handle.h"

namespace zelk::platform {

// An error part way drops what was read, so a caller gets the whole content or nothing; an empty
// file gives an empty string.
std::optional<std::string> read_file(const Path& file) {
  const FileHandle handle(
      CreateFileW(file.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::nullopt;
  std::string content;
  unsigned char buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (!read_up_to(handle.get(), buffer, sizeof buffer, got)) return std::nullopt;
    content.append(reinterpret_cast<const char*>(buffer), got);
    // A short chunk marks the end: 70000 bytes come as 65536 and 4464, while exactly 65536 take a
    // second round that gets 0.
    if (got < sizeof buffer) return content;
  }
}

std::optional<Path> final_path(const Path& path) {
  // No access needed, only the name.
  const FileHandle file = open_to_ask(path);
  if (!file.valid()) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    // On success the length leaves out the null and is below the buffer's size; otherwise it is
    // the size needed, and the loop asks again.
    if (length < buffer.size()) {
      buffer.resize(length);
      return Path(std::move(buffer));
    }
    buffer.resize(length + 1);
  }
}

}  // namespace zelk::platform
