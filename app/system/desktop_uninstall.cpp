#include "app/system/uninstall_integration.h"

#include <cstdio>

#include "app/core/folders.h"
#include "app/core/single_instance.h"
#include "app/system/desktop_entry.h"
#include "app/system/first_run.h"
#include "app/system/mimeapps.h"
#include "app/system/uninstall.h"
#include "app/system/xdg_folders.h"
#include "app/webview/window_settings.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/port_holder.h"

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

// Written back into the very file, whatever links lead to it and whatever its mode; where that
// cannot be done, the line stays and the uninstall says so.
bool remove_default_handler_line(const Path& list) {
  const platform::FileEdit edit = platform::edit_file_in_place(list, [](const std::string& text) {
    return remove_default_application(text, url_scheme_mime_type, url_handler_entry_name);
  });
  return edit != platform::FileEdit::failed;
}

// Only the icon the program puts there (the one shipped beside it, byte for byte): an icon of the
// user's own under that name stays.
bool remove_own_icon(const Path& icon, const std::string& program_path) {
  if (!platform::path_exists(icon)) return true;
  const std::optional<std::string> installed = platform::read_file(icon);
  if (!installed) return false;
  const auto folder = program_folder(program_path);
  const std::optional<std::string> shipped =
      folder ? platform::read_file(*folder / shipped_icon_file_name) : std::nullopt;
  if (!shipped || *shipped != *installed) return true;
  return platform::remove_file(icon);
}

// What it holds would stay, and it would write its entries again at its next start.
bool close_running_instance(const std::string& program_path) {
  return platform::end_port_holder(single_instance_port, path_from_utf8(program_path), running_instance_close_limit) !=
         platform::PortHolderEnd::still_running;
}

Path desktop_of(const XdgFolders& folders) {
  const std::optional<std::string> user_dirs = platform::read_file(folders.config_home / "user-dirs.dirs");
  return desktop_folder(user_dirs.value_or(std::string()), folders.home);
}

UninstallSteps desktop_steps(const std::string& program_path, const Path& data_folder,
                             const std::optional<XdgFolders>& folders, const UninstallDialogs& dialogs) {
  UninstallSteps steps;
  steps.close_running_instance = [program_path] { return close_running_instance(program_path); };
  if (folders) {
    const Path applications = folders->data_home / "applications";
    steps.removals = {
        {"the zelkvoice: link handler entry",
         [=] { return remove_own_entry(applications / url_handler_entry_name, program_path); }},
        {"the mimeapps.list line", [=] { return remove_default_handler_line(folders->config_home / "mimeapps.list"); }},
        {"the launcher", [=] { return remove_own_entry(applications / launcher_entry_name, program_path); }},
        {"the icon", [=] { return remove_own_icon(installed_icon_path(folders->data_home), program_path); }},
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
