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

}  // namespace zelk
