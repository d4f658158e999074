#include "platform/windows/registry.h"

#include <windows.h>

#include "app/core/text.h"

namespace zelk::platform {
namespace {

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

void set_user_string_value(const std::string& sub_key, const std::optional<std::string>& value_name,
                           const std::string& data) {
  const std::u16string key = utf8_to_utf16(sub_key);
  const std::u16string name = value_name ? utf8_to_utf16(*value_name) : std::u16string();
  const std::u16string value = utf8_to_utf16(data);
  // The size in bytes counts the terminating NUL.
  const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
  (void)RegSetKeyValueW(HKEY_CURRENT_USER, wide(key), value_name ? wide(name) : nullptr, REG_SZ, wide(value), size);
}

void delete_user_value(const std::string& sub_key, const std::string& value_name) {
  const std::u16string key = utf8_to_utf16(sub_key);
  const std::u16string name = utf8_to_utf16(value_name);
  (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, wide(key), wide(name));
}

}  // namespace zelk::platform
