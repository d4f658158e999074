/*
 * Picks the folder for the program's data by trying environment variables in a fixed order and
 * taking the first that holds an absolute path, with the temporary folder as the last resort; it
 * only builds the path and creates nothing on disk.
 */
#include "platform/data_folder.h"

namespace zelk::platform {

std::optional<Path> absolute_folder_variable(const EnvironmentLookup& environment, const char* name) {
  const std::optional<std::string> value = environment(name);
  if (!value || value->empty()) return std::nullopt;
  Path path = path_from_utf8(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<Path> data_folder(const EnvironmentLookup& environment, const std::optional<Path>& temp_folder,
                                DataFolderRules rules) {
  if (auto local = absolute_folder_variable(environment, "LOCALAPPDATA")) return *local / data_folder_name;
  if (rules.xdg_fallbacks) {
    if (auto xdg = absolute_folder_variable(environment, "XDG_DATA_HOME")) return *xdg / data_folder_name;
    // With HOME=/home/u the result is /home/u/.local/share/Zelk.
    if (auto home = absolute_folder_variable(environment, "HOME")) return *home / ".local" / "share" / data_folder_name;
  }
  if (temp_folder && !temp_folder->empty()) return *temp_folder / data_folder_name;
  return std::nullopt;
}

}  // namespace zelk::platform
