#pragma once
// Where ZelkVoice keeps its data, as both the program and its installer find it: one rule, so the
// installer puts the program exactly where the program looks for its files. Header-only, so the
// installer, which passes a plain lambda, links no std::function for it.
#include <functional>
#include <optional>
#include <string>

#include "platform/path.h"

namespace zelk::product {

inline constexpr char data_folder_name[] = "Zelk";

// Reads an environment variable; nothing when it is unset. Any callable of this shape will do.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The variable's value as a folder; set but empty or relative counts as unset, so no folder of the
// app ever lands in the working directory.
template <typename Lookup>
std::optional<platform::Path> absolute_folder_variable(const Lookup& environment, const char* name) {
  const std::optional<std::string> value = environment(name);
  if (!value || value->empty()) return std::nullopt;
  platform::Path path = platform::path_from_utf8(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

struct DataFolderRules {
  // Linux: before the temporary folder (wiped at boot, which would lose the web view's log-in)
  // try $XDG_DATA_HOME, then $HOME/.local/share.
  bool xdg_fallbacks = false;
};

// "LOCALAPPDATA" joined with "Zelk"; otherwise the fallbacks, then the temporary folder joined with
// "Zelk". Nothing when no folder can be found.
template <typename Lookup>
std::optional<platform::Path> data_folder(const Lookup& environment, const std::optional<platform::Path>& temp_folder,
                                DataFolderRules rules) {
  if (auto local = absolute_folder_variable(environment, "LOCALAPPDATA")) return *local / data_folder_name;
  if (rules.xdg_fallbacks) {
    if (auto xdg = absolute_folder_variable(environment, "XDG_DATA_HOME")) return *xdg / data_folder_name;
    if (auto home = absolute_folder_variable(environment, "HOME")) return *home / ".local" / "share" / data_folder_name;
  }
  if (temp_folder && !temp_folder->empty()) return *temp_folder / data_folder_name;
  return std::nullopt;
}

}  // namespace zelk::product
