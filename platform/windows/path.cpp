#include "platform/path.h"

#include <algorithm>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Past the separators from `position`, then past the part that follows.
std::size_t after_part(const std::wstring& text, std::size_t position) {
  while (position < text.size() && !is_separator(text[position])) ++position;
  return position;
}

// "\\server" and the separator after it: the share is the first part below the root, as
// std::filesystem splits a UNC path.
std::size_t unc_root_length(const std::wstring& text, std::size_t server) {
  const std::size_t end = after_part(text, server);
  return end < text.size() ? end + 1 : end;
}

std::size_t drive_root_length(const std::wstring& text, std::size_t start) {
  if (text.size() < start + 2 || !is_drive_letter(text[start]) || text[start + 1] != L':') return start;
  return text.size() > start + 2 && is_separator(text[start + 2]) ? start + 3 : start + 2;
}

// How much of the text is its root: "C:\", "C:", "\\server\", "\\?\C:\", "\\?\UNC\server\", "\".
std::size_t root_length(const std::wstring& text) {
  if (text.size() >= 4 && is_separator(text[0]) && is_separator(text[1]) && (text[2] == L'?' || text[2] == L'.') &&
      is_separator(text[3])) {
    if (text.compare(4, 4, L"UNC\\") == 0) return unc_root_length(text, 8);
    const std::size_t drive = drive_root_length(text, 4);
    return drive > 4 ? drive : after_part(text, 4);
  }
  if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) return unc_root_length(text, 2);
  const std::size_t drive = drive_root_length(text, 0);
  if (drive > 0) return drive;
  return !text.empty() && is_separator(text[0]) ? 1 : 0;
}

// One backslash for every run of separators, but the two that begin a UNC or "\\?\" root.
std::wstring normalised(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool separator = is_separator(text[i]);
    if (separator && i > 1 && !out.empty() && out.back() == L'\\') continue;
    out += separator ? L'\\' : text[i];
  }
  return out;
}

}  // namespace

bool operator==(const Path& a, const Path& b) {
  return a.native_ == b.native_ || normalised(a.native_) == normalised(b.native_);
}

Path::Path(std::string_view utf8) : native_(to_wide(utf8)) {}

bool Path::is_absolute() const {
  const std::size_t root = root_length(native_);
  if (root == 0) return false;
  if (is_separator(native_[0]) && native_.size() >= 2 && is_separator(native_[1])) return true;  // UNC, \\?\ roots
  return root == 3 && is_separator(native_[2]);                                                  // "C:\"
}

Path Path::parent_path() const {
  const std::size_t root = root_length(native_);
  std::size_t end = native_.size();
  while (end > root && !is_separator(native_[end - 1])) --end;  // the last part
  while (end > root && is_separator(native_[end - 1])) --end;   // the separators before it
  if (end == native_.size()) return *this;                      // a root alone
  return Path(native_.substr(0, end));
}

Path Path::filename() const {
  const std::size_t root = root_length(native_);
  std::size_t start = native_.size();
  while (start > root && !is_separator(native_[start - 1])) --start;
  return Path(native_.substr(start));
}

Path& Path::operator/=(const Path& name) {
  if (native_.empty() || is_separator(native_.back()) || (native_.size() == 2 && native_[1] == L':')) {
    native_ += name.native_;
  } else if (!name.native_.empty()) {
    native_ += L'\\';
    native_ += name.native_;
  }
  return *this;
}

Path path_from_utf8(std::string_view text) { return Path(text); }

std::string path_to_utf8(const Path& path) { return from_wide(path.native()); }

}  // namespace zelk::platform
