#pragma once
// Values under HKEY_CURRENT_USER (Windows only). Writes are best effort; removals say whether
// anything is left.
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_value.h"

namespace zelk::platform {

// One RegSetKeyValueW call, REG_SZ; missing keys are created. No `value_name`: the default value.
void set_user_string_value(const std::string& sub_key, const std::optional<std::string>& value_name,
                           const std::string& data);
// RegDeleteKeyValueW; true when the value is not there afterwards (also when it never was).
bool delete_user_value(const std::string& sub_key, const std::string& value_name);
// The key with everything below it; true when it is not there afterwards.
bool delete_user_tree(const std::string& sub_key);
bool user_key_exists(const std::string& sub_key);

// Writes `values` under `sub_key` (REG_SZ and REG_DWORD), skipping those only wanted when missing
// that are there already. True when every value was written or kept.
bool write_user_values(const std::string& sub_key, const std::vector<RegistryValue>& values);

}  // namespace zelk::platform
