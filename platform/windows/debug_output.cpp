/*
 * Hands a line to the debugger's output as UTF-16, adding no line break.
 */
#include "platform/debug_output.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace zelk::platform {

void write_debug_output(const std::string& line) { OutputDebugStringW(to_wide(line).c_str()); }

}  // namespace zelk::platform
