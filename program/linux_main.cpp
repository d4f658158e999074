// The Linux program "zelkvoice": the instance decision and the handoff, then the window library
// for the running instance (program/window_library.h).
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/core/fatal.h"
#include "app/core/start_role.h"
#include "product/build_facts.h"
#include "app/webview/service_url.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/linux/program_library.h"
#include "platform/net.h"
#include "platform/process.h"
#include "app/start/command_action.h"
#include "app/start/instance_steps.h"
#include "app/start/start_options.h"
#include "program/service_origin.h"
#include "program/window_library.h"

namespace zelk {
namespace {

// The library of this very build, or the reason why there is none.
const WindowLibrary* load_window_library(std::string& error) {
  const platform::ProgramSymbol symbol =
      platform::load_program_library_symbol(platform::program_path(), window_library_file_name, window_library_symbol);
  if (symbol.address == nullptr) {
    error = symbol.error;
    return nullptr;
  }
  const auto* library = static_cast<const WindowLibrary*>(symbol.address);
  if (library->interface != window_library_interface || std::strcmp(library->app_version, build_facts::version) != 0) {
    error = std::string(window_library_file_name) + " belongs to another version of ZelkVoice";
    return nullptr;
  }
  return library;
}

// The box needs GTK, which only the library brings; without it the text goes to standard error.
void show_warning_message(const std::string& caption, const std::string& text) {
  std::string error;
  if (const WindowLibrary* library = load_window_library(error)) {
    library->show_warning_message(caption.c_str(), text.c_str());
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace
}  // namespace zelk

int main(int argc, char** argv) {
  using namespace zelk;
  // None of these starts an instance; only the uninstall needs the library (its boxes, its files).
  const CommandAction action = read_command_action(platform::command_line_arguments(argc, argv));
  if (action.kind == CommandAction::Kind::help || action.kind == CommandAction::Kind::version) {
    (void)platform::write_standard_output(action.kind == CommandAction::Kind::help ? usage_text() : version_text());
    platform::exit_process(0);
  }
  if (action.kind == CommandAction::Kind::uninstall) {
    std::string error;
    const WindowLibrary* library = load_window_library(error);
    if (library == nullptr) fail_internal(("cannot load the uninstall: " + error).c_str());
    platform::exit_process(library->run_uninstall(argc, argv));
  }
  std::optional<platform::Listener> listener;
  const InstanceSteps steps = program_instance_steps(listener, show_warning_message);
  // The start URL it hands over; the window library reads the origin again for everything else.
  const StartOptions options = read_start_options(platform::command_line_arguments(argc, argv), built_in_service_origin());
  if (!become_running_instance(options.restart, options.start_url, steps)) platform::exit_process(0);
  std::string error;
  const WindowLibrary* library = load_window_library(error);
  if (library == nullptr) fail_internal(("cannot load the window: " + error).c_str());
  // Worker threads are never joined: end without running static destructors under their feet.
  platform::exit_process(library->run_after_claim(argc, argv, static_cast<int>(listener->release())));
}
