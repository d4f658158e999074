#include "app/core/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug_output.h"

namespace zelk {

void fail_internal(const char* what) {
  const std::string line = std::string("ZelkVoice: internal error: ") + what + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  platform::write_debug_output(line);
  std::_Exit(1);
}

void fail_no_display(const std::optional<std::string>& display) {
  if (!display || display->empty()) {
    std::fputs("ZelkVoice: no display found (DISPLAY is not set)\n", stderr);
  } else {
    std::fprintf(stderr, "ZelkVoice: cannot open display %s\n", display->c_str());
  }
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace zelk
