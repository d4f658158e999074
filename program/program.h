#pragma once
// The whole app, as every OS's entry point runs it: the real pieces passed to the start-up order.
#include <optional>
#include <string>
#include <vector>

#include "app/core/folders.h"
#include "app/webview/window_settings.h"
#include "platform/net.h"

namespace zelk {

// What differs between the OSes beyond their backends; each entry point passes its own.
struct ProgramChoices {
  DataFolderRules data_folder_rules;
  MissingEngineNotice missing_engine;
  // Linux: the window needs the X server that DISPLAY names, and a start without one says so.
  bool needs_x_display = false;
};

// "--help", "--version", "--uninstall [--quiet]" (app/start/command_action.h): their exit code, once
// done; nothing when the arguments ask for an ordinary start.
std::optional<int> run_command_action(const std::vector<std::string>& arguments, const ProgramChoices& choices);

// `arguments` begins with the program name. Returns the exit code when start-up ends early (a
// handoff, the missing-engine path); otherwise the event loop ends the process itself.
int run_program(const std::vector<std::string>& arguments, const ProgramChoices& choices);

// The same from the step after the claim, for a process that has already claimed the port and
// holds its `listener` (the Linux program decides before it loads the window).
int run_program_after_claim(const std::vector<std::string>& arguments, const ProgramChoices& choices,
                            platform::Listener listener);

}  // namespace zelk
