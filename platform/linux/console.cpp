/*
 * Writes text to stdout and flushes at once, so buffered failures show in the result.
 */
#include "platform/console.h"

#include <cstdio>

namespace zelk::platform {

bool write_standard_output(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace zelk::platform
