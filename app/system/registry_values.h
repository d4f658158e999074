#pragma once
// The registry values of the zelkvoice: protocol and of starting with Windows (HKEY_CURRENT_USER).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct RegistryValue {
  std::string sub_key;
  std::optional<std::string> name;  // nothing: the key's default value
  std::string data;                 // REG_SZ
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

inline constexpr char url_protocol_key[] = "Software\\Classes\\zelkvoice";
inline constexpr char run_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char run_value_name[] = "ZelkVoice";

// The four protocol values, in the order they are written.
std::vector<RegistryValue> url_protocol_values(std::string_view program_path);
// The Run value: the quoted program path and " --tray".
RegistryValue autostart_value(std::string_view program_path);

}  // namespace zelk
