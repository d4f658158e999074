// Apart from the rest of the environment, as on Windows, where the installer links no path type.
#include <system_error>

#include "platform/environment.h"

namespace zelk::platform {

std::optional<std::filesystem::path> temp_folder() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace zelk::platform
