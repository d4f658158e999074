/*
 * Discards the text: on Linux debug output goes nowhere.
 */
#include "platform/debug_output.h"

namespace zelk::platform {

void write_debug_output(const std::string&) {}

}  // namespace zelk::platform
