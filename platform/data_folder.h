#pragma once
// Where ZelkVoice keeps its data, as both the program and its installer find it: one rule, so the
// installer puts the program exactly where the program looks for its files.
#include <functional>
#include <optional>
#include <string>

#include "platform/path.h"

namespace zelk::platform {

inline constexpr char data_folder_name[] = "Zelk";

// Reads an environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The variable's value as a folder; set but empty or relative counts as unset, so no folder of the
// app ever lands in the working directory.
std::optional<Path> absolute_folder_variable(const EnvironmentLookup& environment, const char* name);

struct DataFolderRules {
  // Linux: before the temporary folder (wiped at boot, which would lose the web view's log-in)
  // try $XDG_DATA_HOME, then $HOME/.local/share.
  bool xdg_fallbacks = false;
};

// "LOCALAPPDATA" joined with "Zelk"; otherwise the fallbacks, then the temporary folder joined with
// "Zelk". Nothing when no folder can be found.
std::optional<Path> data_folder(const EnvironmentLookup& environment, const std::optional<Path>& temp_folder,
                                DataFolderRules rules);

}  // namespace zelk::platform
