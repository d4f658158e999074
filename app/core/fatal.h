#pragma once
#include <optional>
#include <string>

namespace zelk {

// Start-up cannot go on (a thread or the main window could not be made): say why on standard
// error and to the debugger (Windows' GUI program has no standard error) and end the process with
// exit code 1. No message box.
[[noreturn]] void fail_internal(const char* what);

// One line for a developer about something the user is told otherwise (or not at all): on
// standard error and to the debugger, as "ZelkVoice: <line>".
void report_to_developer(const std::string& line);

// No X server to show the window on, `display` being the value of DISPLAY: one line on standard
// error ("ZelkVoice: no display found (DISPLAY is not set)", "ZelkVoice: cannot open display :1")
// and exit code 1.
[[noreturn]] void fail_no_display(const std::optional<std::string>& display);

}  // namespace zelk
