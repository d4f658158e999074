/*
 * Derives the program's folder from its path; a root, being its own parent, yields nothing.
 */
#include "app/core/folders.h"

namespace zelk {

std::optional<platform::Path> program_folder(std::string_view program_path) {
  if (program_path.empty()) return std::nullopt;
  const platform::Path path = path_from_utf8(program_path);
  if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
  return path.parent_path();
}

}  // namespace zelk
