#include "app/core/text.h"

namespace zelk {

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode_front(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t c = 0;
    const std::size_t used = decode_utf8_at(text, start, c);
    if (!is_unicode_white_space(c)) break;
    start += used;
  }
  return text.substr(start);
}

std::string_view trim_unicode(std::string_view text) {
  text = trim_unicode_front(text);
  // Walk forward, remembering where the last non-space character ended.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t used = decode_utf8_at(text, i, c);
    i += used;
    if (!is_unicode_white_space(c)) end = i;
  }
  return text.substr(0, end);
}

std::string_view first_scalar_values(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    char32_t c = 0;
    i += decode_utf8_at(text, i, c);
  }
  return text.substr(0, i);
}

}  // namespace zelk
