/*
 * Reads and writes whole files, creates folder chains and resolves paths through the Win32
 * wide-character calls. Paths come in as UTF-8 and are converted at each call, while
 * is_absolute_path judges the text alone. Failures come back as false or an empty optional, but
 * create_folders reports nothing, so its caller learns of one only from a later step.
 */
#include "platform/installer_files.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Hands back CloseHandle's result so that a writer can count a failed close. Marking the handle
  // invalid keeps the destructor from closing it a second time.
  bool close() {
    if (!valid()) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

// "C:\x" and "C:/x" pass; "C:x" and "\x" do not, as both still depend on a current folder or
// drive.
bool is_absolute_path(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  const bool drive_root = path.size() >= 3 &&
                          ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                          path[1] == ':' && separator(path[2]);
  const bool network = path.size() >= 2 && separator(path[0]) && separator(path[1]);
  return drive_root || network;
}

std::optional<std::string> read_whole_file(const std::string& path) {
  Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!file.valid()) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    // An error halfway discards what was read: the caller gets the whole content or nothing. An
    // empty file gives an empty string.
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    content.append(buffer, got);
  }
  return content;
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
  Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    // WriteFile counts in 32 bits, so larger data goes in pieces of at most 2147483647 bytes:
    // 5000000000 bytes need at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
    DWORD written = 0;
    // WriteFile has no interrupted state of its own: a call that makes no progress is a failure.
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
      ok = false;
    } else {
      bytes.remove_prefix(written);
    }
  }
  // The close comes first so that it runs, and counts, even after a failed write.
  return file.close() && ok;
}

void create_folders(const std::string& folder) {
  // Every prefix that ends before a separator, then the whole: the drive or share at the front
  // and the folders that exist already simply fail.
  const std::wstring wide = to_wide(folder);
  // "C:\a\b" tries "C:", then "C:\a"; starting at 1 keeps the look back in range.
  for (std::size_t i = 1; i < wide.size(); ++i) {
    if (is_separator(wide[i]) && !is_separator(wide[i - 1])) CreateDirectoryW(wide.substr(0, i).c_str(), nullptr);
  }
  CreateDirectoryW(wide.c_str(), nullptr);
}

bool path_exists(const std::string& path) {
  return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> final_path(const std::string& path) {
  // No access needed, only the name; folders open too with backup semantics.
  Handle file(
      CreateFileW(to_wide(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, so the loop grows the buffer and asks again.
    if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

}  // namespace zelk::platform
