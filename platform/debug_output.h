#pragma once
// Where a developer reads what the program could not say to the user.
#include <string>

namespace zelk::platform {

// Windows: OutputDebugStringW (a debugger or DebugView shows it; a GUI program has no standard
// error). Linux: nothing; standard error is the place there.
void write_debug_output(const std::string& line);

}  // namespace zelk::platform
