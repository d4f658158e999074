#include "setup/installer.h"

#include <algorithm>

namespace zelk::setup {

bool is_same_file(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
  if (!a || !b || a->empty() || b->empty()) return false;
  return std::equal(a->begin(), a->end(), b->begin(), b->end());
}

std::optional<std::string> setup_error(bool program_ok, bool loader_ok) {
  if (program_ok && loader_ok) return std::nullopt;
  return std::string(setup_failed_message);
}

std::vector<std::string> handed_on_arguments(const std::vector<std::string>& installer_arguments) {
  if (installer_arguments.empty()) return {};
  return std::vector<std::string>(installer_arguments.begin() + 1, installer_arguments.end());
}

InstallerOutcome run_installer(const std::optional<std::filesystem::path>& target_folder,
                               const std::filesystem::path& installer_path,
                               const std::vector<std::string>& installer_arguments, const InstallerPayloads& payloads,
                               const InstallerSystem& system) {
  if (!target_folder) {
    system.show_error(setup_failed_message);
    return InstallerOutcome::setup_failed;
  }
  system.create_folders(*target_folder);
  const std::filesystem::path program_file = *target_folder / program_file_name;

  // A copy of the installer stored as the program and started from there must not overwrite itself.
  if (is_same_file(system.final_path(installer_path), system.final_path(program_file))) {
    return InstallerOutcome::same_file;
  }

  // Both writes are always attempted before deciding.
  const bool loader_ok = system.write_if_different(*target_folder / loader_file_name, payloads.loader);
  // A program that cannot be replaced (typically because it runs) is started as it is.
  const bool program_ok = system.write_if_different(program_file, payloads.program) || system.exists(program_file);
  if (const auto error = setup_error(program_ok, loader_ok)) {
    system.show_error(*error);
    return InstallerOutcome::setup_failed;
  }
  if (!system.start(program_file, handed_on_arguments(installer_arguments))) {
    system.show_error(start_failed_message);
    return InstallerOutcome::start_failed;
  }
  return InstallerOutcome::started;
}

}  // namespace zelk::setup
