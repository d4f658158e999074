#include "platform/registry.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

bool value_exists(const std::wstring& key, const std::wstring& name) {
  return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

bool set_value(const std::wstring& key, const RegistryValue& value) {
  const std::wstring name = to_wide(value.name);
  if (value.only_when_missing && value_exists(key, name)) return true;
  if (value.type == RegistryValue::Type::number) {
    const DWORD number = value.number;
    return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_DWORD, &number, sizeof(number)) ==
           ERROR_SUCCESS;
  }
  const std::wstring text = to_wide(value.text);
  const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, text.c_str(), size) == ERROR_SUCCESS;
}

}  // namespace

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

bool delete_user_value(const std::string& sub_key, const std::string& value_name) {
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, to_wide(sub_key).c_str(), to_wide(value_name).c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool delete_user_tree(const std::string& sub_key) {
  const std::wstring key = to_wide(sub_key);
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return false;
  // RegDeleteTreeW empties the key; the key itself goes with RegDeleteKeyW.
  const LSTATUS gone = RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  return gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND;
}

bool user_key_exists(const std::string& sub_key) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(sub_key).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool write_user_values(const std::string& sub_key, const std::vector<RegistryValue>& values) {
  const std::wstring key = to_wide(sub_key);
  bool all = true;
  for (const RegistryValue& value : values) all = set_value(key, value) && all;
  return all;
}

}  // namespace zelk::platform
