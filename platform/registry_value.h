#pragma once
// One value under a registry key, as the installed-apps entry and the Windows layer speak of it;
// plain data, compiled on every OS.
#include <cstdint>
#include <string>

namespace zelk::platform {

struct RegistryValue {
  enum class Type { text, number };  // REG_SZ, REG_DWORD
  std::string name;
  Type type = Type::text;
  std::string text;
  std::uint32_t number = 0;
  // Written only when the key does not hold it yet (the first install's date).
  bool only_when_missing = false;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

}  // namespace zelk::platform
