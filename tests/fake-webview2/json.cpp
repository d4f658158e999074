/*
 * Turns values into JSON text and converts strings between UTF-16 and UTF-8. Wide strings pass
 * through utf8 before they are escaped, so the escaping works on bytes. The array and rectangle
 * writers join pieces that are already JSON and escape nothing themselves.
 */
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fake_webview2 {

std::string utf8(std::wstring_view text) {
  // The Windows call fails on a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  // Flags 0: an unpaired surrogate becomes U+FFFD instead of failing the whole text.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  // The length was passed explicitly, so size counts no terminator.
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring utf16(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string json_string(std::string_view utf8_text) {
  std::string out = "\"";
  for (const char c : utf8_text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        // Where char is signed, the UTF-8 byte 0xC3 is -61 and would pass for a control character
        // without the cast.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string json_string(const wchar_t* text) {
  // Null is caught before utf8, because building a string view from a null pointer is undefined.
  return text == nullptr ? json_null : json_string(utf8(text));
}

std::string json_bool(BOOL value) { return value ? "true" : "false"; }

std::string json_number(long long value) { return std::to_string(value); }

std::string json_number(double value) {
  if (!std::isfinite(value)) return json_null;  // JSON has no NaN or infinity
  // The shortest text that reads back as the same number: 1.25, not 1.2500000000000000.
  char text[32];
  // For 1.25, one and two digits do not read back equal and three do, so the loop stops there; 17
  // digits are enough for any double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string json_array(std::initializer_list<std::string> items) {
  std::string out = "[";
  for (const std::string& item : items) {
    // The opening bracket is already in out, so a size above 1 means an item came before.
    if (out.size() > 1) out += ',';
    out += item;
  }
  out += ']';
  return out;
}

// Writes the four edges, not a width and height: left 10, top 20, right 110, bottom 70 gives
// [10,20,110,70].
std::string json_rect(const RECT& rect) {
  return json_array({json_number(static_cast<long long>(rect.left)), json_number(static_cast<long long>(rect.top)),
                     json_number(static_cast<long long>(rect.right)), json_number(static_cast<long long>(rect.bottom))});
}

}  // namespace fake_webview2
