// "window/zelkvoice-window.so": the running instance of the Linux program, loaded by `zelkvoice` once it
// has claimed the port (program/window_library.h).
#include "product/build_facts.h"
#include "platform/dialog.h"
#include "platform/environment.h"
#include "platform/net.h"
#include "program/program.h"
#include "program/window_library.h"

namespace {

// Linux: before the temporary folder (wiped at boot) the XDG data folders; WebKitGTK comes with
// the system's packages, so there is no download page to open.
zelk::ProgramChoices linux_choices() {
  return {zelk::DataFolderRules{true}, zelk::missing_webkitgtk_notice(), true};
}

int run_uninstall(int argc, char** argv) {
  return zelk::run_command_action(zelk::platform::command_line_arguments(argc, argv), linux_choices()).value_or(0);
}

int run_after_claim(int argc, char** argv, int listener) {
  const zelk::ProgramChoices choices = linux_choices();
  return zelk::run_program_after_claim(zelk::platform::command_line_arguments(argc, argv), choices,
                                       zelk::platform::Listener(listener));
}

void show_warning_message(const char* caption, const char* text) {
  zelk::platform::show_warning_message(caption, text);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const zelk::WindowLibrary zelk_window_library{
    zelk::window_library_interface, zelk::build_facts::version, run_after_claim, run_uninstall, show_warning_message};
