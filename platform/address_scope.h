#pragma once
// A set of web addresses given as prefixes and whole addresses, compared byte for byte. It crosses
// into the web engine's own processes as plain data, so every side reads it the same way.
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

struct AddressScope {
  std::vector<std::string> prefixes;
  std::vector<std::string> exact;

  bool contains(std::string_view url) const {
    for (const std::string& prefix : prefixes) {
      if (url.starts_with(prefix)) return true;
    }
    for (const std::string& whole : exact) {
      if (url == whole) return true;
    }
    return false;
  }
};

}  // namespace zelk::platform
