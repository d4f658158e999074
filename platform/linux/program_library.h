#pragma once
// Libraries of the program's own, loaded while it runs: opened by their full path where
// find_program_file finds them, never through the loader's search path, and kept loaded until the
// process ends.
#include <filesystem>
#include <string>

namespace zelk::platform {

struct ProgramSymbol {
  const void* address = nullptr;  // null when the library or the symbol could not be had
  std::string error;              // then why, for a line on standard error
};

// The address of `symbol` in the library `file_name` of the program at `program_path`.
ProgramSymbol load_program_library_symbol(const std::filesystem::path& program_path, const std::string& file_name,
                                          const char* symbol);

}  // namespace zelk::platform
