#include "app/system/uninstall_integration.h"

#include <cstdio>
#include <system_error>

#include "app/system/desktop_entry.h"
#include "app/system/first_run.h"
#include "app/system/mimeapps.h"
#include "app/system/uninstall.h"
#include "app/system/xdg_folders.h"
#include "app/webview/window_settings.h"
#include "platform/environment.h"
#include "platform/files.h"

// Linux: the desktop entries, the mimeapps.list line, the icon and the autostart entry the app
// wrote (desktop_integration.cpp), the first-run marker and the web view's data. The program and
// its package's own files are the package manager's.
namespace zelk {
namespace {

using platform::Path;

// Entries that start another program (a second copy's, the user's own) stay.
bool remove_own_entry(const Path& entry, const std::string& program_path) {
  if (!platform::path_exists(entry)) return true;
  const std::optional<std::string> text = platform::read_file(entry);
  if (!text) return false;
  if (!desktop_entry_runs(*text, program_path)) return true;
  return platform::remove_file(entry);
}

bool remove_default_handler_line(const Path& list) {
  if (!platform::path_exists(list)) return true;
  // A dotfile manager's symlink stays a symlink: the file it points at is changed instead.
  std::error_code error;
  Path target = std::filesystem::weakly_canonical(list, error);
  if (error) target = list;
  const std::optional<std::string> text = platform::read_file(target);
  if (!text) return false;
  const std::string kept = remove_default_application(*text, url_scheme_mime_type, url_handler_entry_name);
  return kept == *text || platform::write_file_atomically(target, kept, platform::FileMode::data);
}

Path desktop_of(const XdgFolders& folders) {
  const std::optional<std::string> user_dirs = platform::read_file(folders.config_home / "user-dirs.dirs");
  return desktop_folder(user_dirs.value_or(std::string()), folders.home);
}

UninstallSteps desktop_steps(const std::string& program_path, const Path& data_folder,
                             const std::optional<XdgFolders>& folders, const UninstallDialogs& dialogs) {
  UninstallSteps steps;
  if (folders) {
    const Path applications = folders->data_home / "applications";
    steps.removals = {
        {"the zelkvoice: link handler entry",
         [=] { return remove_own_entry(applications / url_handler_entry_name, program_path); }},
        {"the mimeapps.list line", [=] { return remove_default_handler_line(folders->config_home / "mimeapps.list"); }},
        {"the launcher", [=] { return remove_own_entry(applications / launcher_entry_name, program_path); }},
        {"the icon",
         [=] {
           return platform::remove_file(folders->data_home / "icons" / "hicolor" / "64x64" / "apps" /
                                        (std::string(icon_name) + ".png"));
         }},
        {"the autostart entry",
         [=] { return remove_own_entry(folders->config_home / "autostart" / launcher_entry_name, program_path); }},
        {"the desktop shortcut",
         [=] { return remove_own_entry(desktop_of(*folders) / launcher_entry_name, program_path); }},
    };
  }
  steps.removals.push_back(
      {"the first-run marker", [=] { return platform::remove_file(data_folder / first_run_marker_name); }});
  const Path web_view_folder = data_folder / web_view_data_folder_name;
  steps.web_view_data = {"the web view's data", [=] { return platform::remove_tree(web_view_folder); }};
  // Gone only when empty: files the app does not know stay, and so does their folder.
  steps.finish = [=] { (void)platform::remove_empty_folder(data_folder); };
  steps.dialogs = dialogs;
  steps.report_failure = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return steps;
}

}  // namespace

void write_uninstall_entry(const std::string&, const std::string&) {}

int uninstall(const std::string& program_path, const Path& data_folder, bool quiet, const UninstallDialogs& dialogs) {
  const auto folders = xdg_folders([](const char* name) { return platform::environment_variable(name); });
  return uninstall_exit_code(run_uninstall(desktop_steps(program_path, data_folder, folders, dialogs), quiet));
}

void finish_uninstall(const std::string&, const std::string&) {}

}  // namespace zelk
