#pragma once
// Whole-file reads and writes for the desktop entries: a reader never sees a half-written file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::platform {

// Writes a temporary file beside `path`, flushes it to disk, gives it `mode` and renames it over
// `path`; missing parent folders are created. False (and no temporary file left) on any failure.
bool write_file_atomically(const std::filesystem::path& path, std::string_view content, std::filesystem::perms mode);

// The whole file; empty text when it does not exist; nothing when it exists but cannot be read.
std::optional<std::string> read_file_or_empty(const std::filesystem::path& path);

}  // namespace zelk::platform
