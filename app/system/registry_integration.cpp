/*
 * Carries out the profile changes on Windows: the protocol and autostart values go straight into
 * the user's registry, while the shortcuts are left to a PowerShell process. What is written comes
 * from the value and script builders, and results are not passed back to the caller.
 */
#include "app/system/system_integration.h"

#include "app/core/folders.h"
#include "app/system/powershell_script.h"
#include "app/system/registry_values.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace zelk {

using platform::delete_user_value;
using platform::set_user_string_value;
using platform::start_process;

void register_url_protocol(const std::string& program_path) {
  for (const RegistryValue& value : url_protocol_values(program_path)) {
    set_user_string_value(value.sub_key, value.name, value.data);
  }
}

void create_shortcuts(const std::string& program_path, bool with_desktop) {
  std::optional<std::string> folder;
  // `folder` stays empty when the path has no parent, and the script builder accepts that.
  if (const auto parent = program_folder(program_path)) folder = path_to_utf8(*parent);
  // start_process quotes each argument by the C runtime's rules, so the script arrives as one.
  (void)start_process({powershell_program, shortcut_powershell_arguments(program_path, folder, with_desktop), true});
}

void set_autostart(const std::string& program_path, bool on) {
  if (on) {
    const RegistryValue value = autostart_value(program_path);
    set_user_string_value(value.sub_key, value.name, value.data);
  } else {
    // The same key and name that autostart_value fills in, so off undoes on.
    delete_user_value(run_key, run_value_name);
  }
}

}  // namespace zelk
