#pragma once
// The running program's own file, as Windows names it.
#include <string>

namespace zelk::platform {

// The full path the system records for the running program (GetModuleFileNameW), in UTF-16 as it
// is; empty when it cannot be had.
std::wstring program_file_name();

}  // namespace zelk::platform
