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

std::string_view next_word(std::string_view& rest) {
  rest = trim_unicode_front(rest);
  std::size_t end = 0;
  while (end < rest.size()) {
    char32_t c = 0;
    const std::size_t used = decode_utf8_at(rest, end, c);
    if (is_unicode_white_space(c)) break;
    end += used;
  }
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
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

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t maximum) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before the step, so no text can wrap the value around.
    if (value > (maximum - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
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
