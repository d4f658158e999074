#pragma once
// Where the Linux program's own files lie: beside the program (the build folder, or a copy with
// its files), else in ../lib/zelkvoice from the program's folder (installed under /usr/bin and
// /usr/lib). A fixed place relative to the program, never a search path.
#include <filesystem>
#include <optional>

namespace zelk::platform {

// `relative` in the first of those two folders that holds it as a regular file (a link to one
// counts), normalised; nothing when neither does.
std::optional<std::filesystem::path> find_program_file(const std::filesystem::path& program_path,
                                                       const std::filesystem::path& relative);

}  // namespace zelk::platform
