// Apart from the rest of the environment: a program that needs no path type (the installer)
// links none.
#include <windows.h>

#include "platform/environment.h"

namespace zelk::platform {

std::optional<std::filesystem::path> temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace zelk::platform
