#include "platform/windows/wide.h"

#include "platform/unicode.h"

namespace zelk::platform {

// wchar_t is 16 bits wide on Windows, so its strings are UTF-16 code units as they are.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring to_wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string from_wide(std::wstring_view text) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace zelk::platform
