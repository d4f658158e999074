#pragma once
// The program path, program folder and data folder, and UTF-8 <-> filesystem path conversion.
#include "platform/path.h"
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// UTF-8 paths in and out (platform/path.h).
using platform::path_from_utf8;
using platform::path_to_utf8;

// The parent folder of the program path; none when it has none (for instance when empty).
std::optional<platform::Path> program_folder(std::string_view program_path);

// Reads an environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct DataFolderRules {
  // Linux: before the temporary folder (wiped at boot, which would lose the web view's log-in)
  // try $XDG_DATA_HOME, then $HOME/.local/share.
  bool xdg_fallbacks = false;
};

// "LOCALAPPDATA" joined with "Zelk"; set but empty (or relative) counts as unset. Otherwise the fallbacks, then
// the temporary folder joined with "Zelk". Nothing when no absolute folder can be found.
std::optional<platform::Path> data_folder(const EnvironmentLookup& environment,
                                                 const std::optional<platform::Path>& temp_folder,
                                                 DataFolderRules rules);

inline constexpr char data_folder_name[] = "Zelk";

}  // namespace zelk
