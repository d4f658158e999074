#include "app/core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace zelk {

void fail_internal(const char* what) {
  std::fprintf(stderr, "ZelkVoice: internal error: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace zelk
