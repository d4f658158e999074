#pragma once
// String values under HKEY_CURRENT_USER. Results are not looked at: every write is best effort.
#include <optional>
#include <string>

namespace zelk::platform {

// One RegSetKeyValueW call, REG_SZ; missing keys are created. No `value_name`: the default value.
void set_user_string_value(const std::string& sub_key, const std::optional<std::string>& value_name,
                           const std::string& data);
// RegDeleteKeyValueW; a value that is not there is no error.
void delete_user_value(const std::string& sub_key, const std::string& value_name);

}  // namespace zelk::platform
