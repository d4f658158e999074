#pragma once
// Windows command lines: splitting by the Microsoft C runtime's rules and the reverse quoting.
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

// Program name first (up to white space, or inside its quotes, no escapes), then the arguments:
// quotes group, 2n backslashes before a quote give n and the quote toggles quoting, 2n+1 give n
// and a literal quote, and "" inside quotes is a literal quote.
std::vector<std::string> split_command_line(std::string_view command_line);

// One argument quoted so that split_command_line reads it back unchanged.
std::string quote_argument(std::string_view argument);

// The program name (quoted when it holds white space) and the quoted arguments, space-separated.
std::string join_command_line(const std::vector<std::string>& arguments);

}  // namespace zelk::platform
