#pragma once
// The whole app, as every OS's entry point runs it: the real pieces passed to the start-up order.
#include <string>
#include <vector>

namespace zelk {

// `arguments` begins with the program name. Returns the exit code when start-up ends early (a
// handoff, the missing-engine path); otherwise the event loop ends the process itself.
int run_program(const std::vector<std::string>& arguments);

}  // namespace zelk
