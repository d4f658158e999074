#pragma once
// File access of the installer: whole-file reads and writes, folders, and a file's final path.
// Paths are UTF-8 text as the OS spells them. No std::filesystem here: on Windows it would drag
// the C++ library's locales into the installer program and make it a megabyte larger.
#include <optional>
#include <string>
#include <string_view>

namespace zelk::platform {

// The separator the OS writes between the names of a path.
#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

// Absolute as the OS reads it. Windows: a drive and its root ("C:\", "C:/") or a network path
// ("\\server\share"); "C:x" and "\x" depend on the current drive or folder and are not.
bool is_absolute_path(std::string_view path);

// The whole file; nothing when it cannot be opened or read. Windows: opened sharing read, write and
// delete, so a file that a running program holds open can still be compared.
std::optional<std::string> read_whole_file(const std::string& path);

// Creates or truncates the file and writes every byte (interrupted writes are retried, a write
// that makes no progress fails). True only when all of it was written and the file closed.
bool write_whole_file(const std::string& path, std::string_view bytes);

// Creates the folder and every missing parent; errors are the caller's next write's business.
void create_folders(const std::string& folder);

// True when the file system reports metadata for the path (a file or a folder).
bool path_exists(const std::string& path);

// The file's final, canonical path (links resolved); nothing when it cannot be resolved, for
// instance when the file does not exist.
std::optional<std::string> final_path(const std::string& path);

}  // namespace zelk::platform
