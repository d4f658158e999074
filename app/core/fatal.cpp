/*
 * Writes diagnostics to standard error and, for the fatal cases, ends the process on the spot.
 */
#include "app/core/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug_output.h"

namespace zelk {

void report_to_developer(const std::string& line) {
  const std::string text = "ZelkVoice: " + line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  platform::write_debug_output(text);
}

void fail_internal(const char* what) {
  report_to_developer(std::string("internal error: ") + what);
  // _Exit runs no destructors or atexit handlers and need not flush streams, hence the explicit
  // flush beforehand.
  std::_Exit(1);
}

void fail_no_display(const std::optional<std::string>& display) {
  // An empty DISPLAY counts as unset.
  if (!display || display->empty()) {
    std::fputs("ZelkVoice: no display found (DISPLAY is not set)\n", stderr);
  } else {
    std::fprintf(stderr, "ZelkVoice: cannot open display %s\n", display->c_str());
  }
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace zelk
