#include "app/core/folders.h"

namespace zelk {

std::optional<platform::Path> program_folder(std::string_view program_path) {
  if (program_path.empty()) return std::nullopt;
  const platform::Path path = path_from_utf8(program_path);
  if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
  return path.parent_path();
}

std::optional<platform::Path> data_folder(const EnvironmentLookup& environment,
                                                 const std::optional<platform::Path>& temp_folder,
                                                 DataFolderRules rules) {
  const auto absolute_variable = [&](const char* name) -> std::optional<platform::Path> {
    std::optional<std::string> value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    platform::Path path = path_from_utf8(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
  };

  // Empty or relative counts as unset: the data folder must never land in the working directory.
  if (auto local = absolute_variable("LOCALAPPDATA")) return *local / data_folder_name;
  if (rules.xdg_fallbacks) {
    if (auto xdg = absolute_variable("XDG_DATA_HOME")) return *xdg / data_folder_name;
    if (auto home = absolute_variable("HOME")) return *home / ".local" / "share" / data_folder_name;
  }
  if (temp_folder && !temp_folder->empty()) return *temp_folder / data_folder_name;
  return std::nullopt;
}

}  // namespace zelk
