#pragma once
// Starting other programs: never waited for, handles released at once.
#include <string>
#include <vector>

namespace zelk::platform {

struct ProcessStart {
  // Looked up on the program search path when it has no folder part.
  std::string program;
  // Arguments after the program name; on Windows each is quoted by the standard rules.
  std::vector<std::string> arguments;
  // Windows: CREATE_NO_WINDOW. Elsewhere nothing.
  bool no_window = false;
};

// True when the process was started. Inherits environment, working directory and standard handles;
// the child is not inherited any handle of ours beyond those.
bool start_process(const ProcessStart& start);

// Ends this process at once with `code`; nothing else of ours runs.
[[noreturn]] void exit_process(int code);

}  // namespace zelk::platform
