#include "app/system/uninstall_integration.h"

#include "app/core/folders.h"
#include "app/system/first_run.h"
#include "app/system/registry_values.h"
#include "app/system/uninstall.h"
#include "app/update/check_cycle.h"
#include "app/webview/window_settings.h"
#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/program_removal.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "product/names.h"
#include "product/uninstall_entry.h"

// Windows: what the installer and the app wrote under HKEY_CURRENT_USER, the shell links, the
// program's folder and the web view's data, removed in the order the uninstall steps give.
namespace zelk {
namespace {

using platform::Path;

// Where Task Manager's start-up page keeps its switch for each Run value.
constexpr char startup_approved_run_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr char loader_name[] = "WebView2Loader.dll";
constexpr auto close_limit = std::chrono::seconds(10);

Path beside_program(const std::string& program_path, const char* name) {
  const auto folder = program_folder(program_path);
  return folder ? *folder / name : Path();
}

std::uint64_t program_files_size(const std::string& program_path) {
  const Path program = path_from_utf8(program_path);
  return platform::size_of_file(program).value_or(0) +
         platform::size_of_file(beside_program(program_path, loader_name)).value_or(0);
}

// Only a link that starts this very program is ours; one of the same name elsewhere stays.
bool remove_own_shortcut(const std::optional<Path>& folder, const std::string& program_path) {
  if (!folder) return true;
  const Path link = *folder / product::shortcut_file_name;
  if (!platform::path_exists(link)) return true;
  const std::optional<std::string> target = platform::shell_link_target(link);
  if (!target || !platform::same_file(path_from_utf8(*target), path_from_utf8(program_path))) return true;
  return platform::remove_file(link);
}

bool remove_update_work_files(const std::string& program_path) {
  bool all = true;
  for (const char* name : {update_manifest_file, update_new_program_file, update_old_program_file}) {
    all = platform::remove_file(beside_program(program_path, name)) && all;
  }
  return all;
}

UninstallSteps windows_steps(const std::string& program_path, const Path& data_folder,
                             const UninstallDialogs& dialogs) {
  UninstallSteps steps;
  const Path web_view_folder = data_folder / web_view_data_folder_name;
  steps.close_running_instance = [web_view_folder] {
    return platform::close_running_instance(web_view_folder, close_limit);
  };
  steps.removals = {
      {"the zelkvoice protocol key", [] { return platform::delete_user_tree(url_protocol_key); }},
      {"the Run value",
       [] {
         const bool run = platform::delete_user_value(run_key, run_value_name);
         return platform::delete_user_value(startup_approved_run_key, run_value_name) && run;
       }},
      {"the Start-menu shortcut",
       [program_path] { return remove_own_shortcut(platform::user_programs_folder(), program_path); }},
      {"the desktop shortcut",
       [program_path] { return remove_own_shortcut(platform::user_desktop_folder(), program_path); }},
      {"the first-run marker", [data_folder] { return platform::remove_file(data_folder / first_run_marker_name); }},
      {"the update work files", [program_path] { return remove_update_work_files(program_path); }},
      // Both go with the remover once this process has ended: here they must be free to go.
      {loader_name, [program_path] { return platform::can_be_deleted(beside_program(program_path, loader_name)); }},
      {"the program file", [program_path] { return platform::can_be_deleted(path_from_utf8(program_path)); }},
  };
  steps.web_view_data = {"the web view's data", [web_view_folder] { return platform::remove_tree(web_view_folder); }};
  steps.last = {
      {"the program file's remover",
       [program_path] { return platform::start_program_remover(program_path, finish_uninstall_option); }},
      {"the uninstall entry", [] { return platform::delete_user_tree(product::uninstall_entry_key(product::product_name)); }},
  };
  steps.finish = [data_folder] {
    // Gone only when empty: files the app does not know stay, and so does their folder. When it
    // holds the program, the remover takes it.
    (void)platform::remove_empty_folder(data_folder);
    platform::notify_associations_changed();
  };
  steps.dialogs = dialogs;
  steps.report_failure = platform::write_debug_output;
  return steps;
}

}  // namespace

void write_uninstall_entry(const std::string& program_path, const std::string& about_url) {
  const platform::CalendarDate today = platform::local_date();
  const product::UninstallEntryFacts facts =
      product::installed_program_facts(program_path, program_files_size(program_path),
                                       product::install_date_text(today.year, today.month, today.day), about_url);
  (void)platform::write_user_values(product::uninstall_entry_key(facts.name), product::uninstall_entry_values(facts));
}

int uninstall(const std::string& program_path, const Path& data_folder, bool quiet, const UninstallDialogs& dialogs) {
  return uninstall_exit_code(run_uninstall(windows_steps(program_path, data_folder, dialogs), quiet));
}

void finish_uninstall(const std::string& waited_handle, const std::string& program_path) {
  platform::finish_program_removal(waited_handle, program_path, loader_name);
}

}  // namespace zelk
