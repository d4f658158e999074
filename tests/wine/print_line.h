#pragma once
// One line on standard output for the Windows test helpers, read back by the Python tests.
#include <windows.h>

#include <string>

namespace zelk::test {

// Straight to the handle: the C runtime's text mode would turn the line feed into CR LF.
inline void print_line(const std::string& line) {
  const std::string whole = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
}

}  // namespace zelk::test
