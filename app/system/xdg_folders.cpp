/*
 * Works out the user's base folders from environment variables, and the desktop folder from the
 * text of user-dirs.dirs, which the caller has already read. The desktop search hands over one
 * line at a time, and a line that gives no folder leaves an earlier result in place.
 */
#include "app/system/xdg_folders.h"

#include <string>

#include "app/core/text.h"

namespace zelk {
namespace {

// The value of one XDG_DESKTOP_DIR="..." line; nothing when the line is another one or malformed.
std::optional<platform::Path> desktop_from_line(std::string_view line, const platform::Path& home) {
  constexpr std::string_view key = "XDG_DESKTOP_DIR";
  line = trim_blanks(line);
  if (line.substr(0, key.size()) != key) return std::nullopt;
  line = trim_blanks(line.substr(key.size()));
  // A longer name that merely begins with the key, such as XDG_DESKTOP_DIRS, ends here because '='
  // does not follow.
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = trim_blanks(line.substr(1));
  // Two characters at least, so that something is left for front() once the opening quote is
  // removed.
  if (line.size() < 2 || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);

  bool relative_to_home = false;
  constexpr std::string_view home_prefix = "$HOME";
  if (line.substr(0, home_prefix.size()) == home_prefix) {
    relative_to_home = true;
    line.remove_prefix(home_prefix.size());
    if (line.empty() || (line.front() != '/' && line.front() != '"')) return std::nullopt;  // "$HOMEx"
  } else if (line.front() != '/') {
    return std::nullopt;
  }

  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // An escaped quote joins the value instead of closing it. Whatever follows the real closing
    // quote is ignored.
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '"') {
      closed = true;
      break;
    } else {
      value += line[i];
    }
  }
  if (!closed) return std::nullopt;
  if (!relative_to_home) return path_from_utf8(value);
  // "$HOME" or "$HOME/" alone names the home folder itself.
  while (!value.empty() && value.front() == '/') value.erase(0, 1);
  if (value.empty()) return home;
  // The slashes had to go first, because joining an absolute path would replace home: "$HOME/Desk"
  // leaves "/Desk", then "Desk", then home/Desk.
  return home / path_from_utf8(value);
}

// Empty and relative entries are dropped, so "/a::b:/c" gives /a and /c. The defaults step in only
// when no entry survives.
std::vector<platform::Path> system_data_folders(const std::optional<std::string>& value) {
  std::vector<platform::Path> folders;
  std::string_view rest = value ? std::string_view(*value) : std::string_view();
  while (!rest.empty()) {
    const std::size_t end = rest.find(':');
    const platform::Path folder = path_from_utf8(std::string(rest.substr(0, end)));
    if (folder.is_absolute()) folders.push_back(folder);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
  return folders;
}

}  // namespace

std::optional<XdgFolders> xdg_folders(const EnvironmentLookup& environment) {
  const std::optional<platform::Path> home = product::absolute_folder_variable(environment, "HOME");
  if (!home) return std::nullopt;
  XdgFolders folders;
  folders.home = *home;
  folders.data_home = product::absolute_folder_variable(environment, "XDG_DATA_HOME").value_or(*home / ".local" / "share");
  folders.config_home = product::absolute_folder_variable(environment, "XDG_CONFIG_HOME").value_or(*home / ".config");
  folders.data_dirs = system_data_folders(environment("XDG_DATA_DIRS"));
  return folders;
}

platform::Path desktop_folder(std::string_view user_dirs_text, const platform::Path& home) {
  std::optional<platform::Path> found;
  while (!user_dirs_text.empty()) {
    const std::size_t end = user_dirs_text.find('\n');
    // Without a final newline, end is npos and substr takes the whole rest, so the last line is
    // still read.
    const std::string_view line = user_dirs_text.substr(0, end);
    // The last assignment wins, as when the file is sourced by a shell.
    if (auto desktop = desktop_from_line(line, home)) found = std::move(desktop);
    if (end == std::string_view::npos) break;
    user_dirs_text.remove_prefix(end + 1);
  }
  return found.value_or(home / "Desktop");
}

}  // namespace zelk
