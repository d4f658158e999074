/*
 * Sets and deletes single string values below HKEY_CURRENT_USER, converting names and data to wide
 * text first. The Win32 results are discarded, so a caller is not told that a write or a deletion
 * failed.
 */
#include "platform/registry.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace zelk::platform {
// An empty `value_name` optional becomes a null pointer, which selects the key's default value.
void set_user_string_value(const std::string& sub_key, const std::optional<std::string>& value_name,
                           const std::string& data) {
  const std::wstring key = to_wide(sub_key);
  const std::wstring name = value_name ? to_wide(*value_name) : std::wstring();
  const std::wstring value = to_wide(data);
  // The size in bytes counts the terminating NUL.
  const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  (void)RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), value_name ? name.c_str() : nullptr, REG_SZ, value.c_str(),
                        size);
}

void delete_user_value(const std::string& sub_key, const std::string& value_name) {
  (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, to_wide(sub_key).c_str(), to_wide(value_name).c_str());
}

}  // namespace zelk::platform
