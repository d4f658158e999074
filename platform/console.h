#pragma once
// Text for the person who started the program from a command line.
#include <string>

namespace zelk::platform {

// Writes `text` (UTF-8) to standard output. Windows, where a GUI program has none of its own: a
// redirected standard output first, else the console of the parent process when there is one.
// False when there is nowhere to write it.
bool write_standard_output(const std::string& text);

}  // namespace zelk::platform
