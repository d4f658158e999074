/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-8, keeping no state between calls.
 * Everything that reads UTF-8 steps through decode_strict, so all of it agrees on what is valid;
 * the callers differ only in whether a bad sequence is replaced or ends the work. The way back
 * joins surrogate pairs first and then writes each code point with append_utf8.
 */
#include "platform/unicode.h"

namespace zelk::platform {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Does not check `c`, so callers must replace lone surrogates first. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one sequence strictly (no overlong forms, no surrogates, at most U+10FFFF).
// Returns the bytes consumed; 0 with `valid` false for a bad sequence (consume one byte then).
std::size_t decode_strict(std::string_view s, std::size_t i, char32_t& out, bool& valid) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  valid = false;
  if (lead < 0x80) {
    out = lead;
    valid = true;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t minimum;
  // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they fall
  // through to the refusal, as do stray continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, because `byte` does no bounds check; a sequence cut off by the end
  // of the text is bad.
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // E0 80 AF has the right shape but yields 0x2F, below the 0x800 minimum for three bytes; ED A0
  // 80 yields the surrogate D800.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  valid = true;
  return length;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, replacement_character);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    bool valid = false;
    const std::size_t used = decode_strict(text, i, c, valid);
    if (!valid) {
      out += char16_t(replacement_character);
      // `used` is 0 here, so adding it would loop forever. E2 82 before "A" gives two U+FFFD, then
      // "A".
      ++i;
      continue;
    }
    i += used;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    bool valid = false;
    const std::size_t used = decode_strict(text, i, c, valid);
    if (!valid) return false;
    i += used;
  }
  return true;
}

std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& out) {
  if (pos >= text.size()) return 0;
  bool valid = false;
  const std::size_t used = decode_strict(text, pos, out, valid);
  if (!valid) {
    // A length of 1 keeps a caller's loop moving, as 0 is kept for the end of the text.
    out = replacement_character;
    return 1;
  }
  return used;
}

}  // namespace zelk::platform
