/*
 * Looks for a file in two fixed folders derived from the program's path; the first hit wins.
 */
#include "platform/linux/program_files.h"

#include <system_error>

namespace zelk::platform {

std::optional<std::filesystem::path> find_program_file(const std::filesystem::path& program_path,
                                                       const std::filesystem::path& relative) {
  const std::filesystem::path program_folder = program_path.parent_path();
  for (const std::filesystem::path& folder : {program_folder, program_folder / ".." / "lib" / "zelkvoice"}) {
    std::error_code error;
    const std::filesystem::path file = folder / relative;
    // With the error_code overload a missing folder is a plain miss, not an exception.
    // "/usr/bin/../lib/zelkvoice/x" is returned as "/usr/lib/zelkvoice/x".
    if (std::filesystem::is_regular_file(file, error)) return file.lexically_normal();
  }
  return std::nullopt;
}

}  // namespace zelk::platform
