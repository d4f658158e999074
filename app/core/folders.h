#pragma once
// The program path, program folder and data folder, and UTF-8 <-> filesystem path conversion.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// std::filesystem reads a narrow string in the ANSI code page on Windows; these keep UTF-8.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The parent folder of the program path; none when it has none (for instance when empty).
std::optional<std::filesystem::path> program_folder(std::string_view program_path);

// Reads an environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct DataFolderRules {
  // Linux: before the temporary folder (wiped at boot, which would lose the web view's log-in)
  // try $XDG_DATA_HOME, then $HOME/.local/share.
  bool xdg_fallbacks = false;
};

// "LOCALAPPDATA" joined with "Zelk"; set but empty (or relative) counts as unset. Otherwise the fallbacks, then
// the temporary folder joined with "Zelk". Nothing when no absolute folder can be found.
std::optional<std::filesystem::path> data_folder(const EnvironmentLookup& environment,
                                                 const std::optional<std::filesystem::path>& temp_folder,
                                                 DataFolderRules rules);

inline constexpr char data_folder_name[] = "Zelk";

}  // namespace zelk
