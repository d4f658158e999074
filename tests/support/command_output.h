#pragma once
// What a shell command prints on its standard output, for the Linux tests that ask a real tool.
#include <cstdio>
#include <string>

namespace zelk::testing {

// Empty when the command cannot be started.
inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

}  // namespace zelk::testing
