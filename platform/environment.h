#pragma once
// What the system says about this process and user.
#include "platform/path.h"
#include <optional>
#include <string>
#include <vector>

namespace zelk::platform {

// The running program's full path, UTF-8 (invalid UTF-16 replaced); empty when unknown.
std::string program_path();
std::optional<std::string> environment_variable(const char* name);
std::optional<Path> temp_folder();
struct CalendarDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};
// Today in the user's time zone.
CalendarDate local_date();
// Windows: GetCommandLineW split by the C runtime's rules. Linux: argv as given.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace zelk::platform
