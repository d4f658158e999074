/*
 * Converts between UTF-8 bytes and Path through char8_t strings, which std::filesystem takes as
 * UTF-8 whatever the locale.
 */
#include "platform/path.h"

namespace zelk::platform {

Path path_from_utf8(std::string_view text) {
  return Path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const Path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace zelk::platform
