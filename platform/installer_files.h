#pragma once
// File access of the installer: whole-file reads and writes and a file's final path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::platform {

// The whole file; nothing when it cannot be opened or read. Windows: opened sharing read, write and
// delete, so a file that a running program holds open can still be compared.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Creates or truncates the file and writes every byte (interrupted writes are retried, a write
// that makes no progress fails). True only when all of it was written and the file closed.
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The file's final, canonical path (links resolved); nothing when it cannot be resolved, for
// instance when the file does not exist.
std::optional<std::filesystem::path> final_path(const std::filesystem::path& path);

}  // namespace zelk::platform
