#pragma once
// File-system paths as the app hands them around, with UTF-8 as the text form.
//
// Linux: std::filesystem::path itself. Windows: a small UTF-16 path of our own. std::filesystem
// pulls about 800 KB of libstdc++'s locale code into a static mingw program (its path converts
// through codecvt), more than the rest of ZelkVoice.exe together; this class offers what the app
// uses, with Windows' rules: "\" and "/" separate, "C:\", "\\server\" and "\\?\" begin roots
// (unlike GCC 12's std::filesystem, a UNC path counts as absolute).
// Code that builds on both OSes uses only what both offer; the Windows build checks that.
#include <string>
#include <string_view>

#ifdef _WIN32
#include <concepts>
#else
#include <filesystem>
#endif

namespace zelk::platform {

// The separator the OS writes between the names of a path.
#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

#ifdef _WIN32

class Path {
 public:
  Path() = default;
  explicit Path(std::wstring native) : native_(std::move(native)) {}
  // UTF-8, like every text of the app (std::filesystem would read the ANSI code page).
  Path(std::string_view utf8);
  Path(const char* utf8) : Path(std::string_view(utf8)) {}
  Path(const std::string& utf8) : Path(std::string_view(utf8)) {}
  // A std::filesystem::path (test fixtures make them). Header-only: the program itself never
  // makes one, so it links none of std::filesystem.
  template <typename FilesystemPath>
  requires requires(const FilesystemPath& path) {
    { path.native() } -> std::convertible_to<const std::wstring&>;
  }
  Path(const FilesystemPath& path) : native_(path.native()) {}

  const std::wstring& native() const { return native_; }
  std::wstring wstring() const { return native_; }
  const wchar_t* c_str() const { return native_.c_str(); }
  bool empty() const { return native_.empty(); }

  // A drive and a separator ("C:\"), or a UNC or "\\?\" root.
  bool is_absolute() const;
  // The path without its last part; a root alone is its own parent; empty for a bare name.
  Path parent_path() const;
  bool has_parent_path() const { return !parent_path().empty(); }
  // The last part; empty when the path ends in a separator or is a root alone.
  Path filename() const;

  // `name` appended after one separator. Meant for names and relative paths, not roots.
  Path& operator/=(const Path& name);
  friend Path operator/(Path folder, const Path& name) { return folder /= name; }
  // The same parts, as std::filesystem compares: "/" and "\" alike, a run of separators as one.
  // Letter case counts; Windows' letter-case rules are the file system's business.
  friend bool operator==(const Path& a, const Path& b);

 private:
  std::wstring native_;
};

#else

using Path = std::filesystem::path;

#endif

// UTF-8 in and out; invalid UTF-8 and unpaired UTF-16 surrogates become U+FFFD on Windows.
Path path_from_utf8(std::string_view text);
std::string path_to_utf8(const Path& path);

}  // namespace zelk::platform
