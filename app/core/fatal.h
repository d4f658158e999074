#pragma once

namespace zelk {

// Start-up cannot go on (a thread or the main window could not be made): say why on standard
// error and to the debugger (Windows' GUI program has no standard error) and end the process with
// exit code 1. No message box.
[[noreturn]] void fail_internal(const char* what);

}  // namespace zelk
