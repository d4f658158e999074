// ZelkVoiceSetup.exe: puts the carried program and WebView2 loader into the data folder and starts
// the program with the installer's own arguments. No window of its own; its only output is one of
// two error boxes, and it always ends with exit code 0.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/windows/wide.h"
#include "product/build_facts.h"
#include "product/uninstall_entry.h"
#include "setup/embedded_payloads.h"
#include "setup/installer.h"
#include "setup/installer_system.h"
#include "setup/packed_payloads.h"

namespace {

void show_error(const std::string& text) {
  const std::wstring caption = zelk::platform::to_wide(zelk::setup::message_caption);
  MessageBoxW(nullptr, zelk::platform::to_wide(text).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

std::optional<std::string> temp_folder_text() {
  const auto folder = zelk::platform::temp_folder();
  if (!folder) return std::nullopt;
  return zelk::platform::from_wide(folder->native());
}

void write_uninstall_entry(const std::string& program_file, std::uint64_t size_bytes) {
  namespace platform = zelk::platform;
  const platform::CalendarDate today = platform::local_date();
  // The installer is its own composition root: the entry's web address is the built-in origin.
  const zelk::product::UninstallEntryFacts facts = zelk::product::installed_program_facts(
      program_file, size_bytes, zelk::product::install_date_text(today.year, today.month, today.day),
      zelk::build_facts::service_origin);
  (void)platform::write_user_values(zelk::product::uninstall_entry_key(facts.name),
                                    zelk::product::uninstall_entry_values(facts));
}

void install() {
  namespace platform = zelk::platform;
  const auto target_folder =
      zelk::setup::installer_target_folder(platform::environment_variable("LOCALAPPDATA"), temp_folder_text());
  // Damaged payloads are never written: the installer then fails as one that cannot write them.
  const auto payloads = zelk::setup::unpack_payloads(zelk::setup::embedded_payloads());
  if (!payloads) {
    show_error(zelk::setup::setup_failed_message);
    return;
  }
  zelk::setup::InstallerSystem system = zelk::setup::system_installer(show_error);
  system.write_uninstall_entry = write_uninstall_entry;
  zelk::setup::run_installer(target_folder, platform::program_path(), platform::command_line_arguments(0, nullptr),
                             payloads->views(), system);
}

}  // namespace

// Built without exceptions: the C++ library's error paths end the installer with exit code 0 too
// (lean_runtime.cpp).
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  install();
  return 0;
}
