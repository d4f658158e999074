#pragma once
// Unicode text helpers: white space and scalar values of UTF-8 text. The UTF-8/UTF-16 codec
// itself is the platform layer's, as Windows speaks UTF-16.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/unicode.h"

namespace zelk {

using platform::decode_utf8_at;
using platform::is_valid_utf8;
using platform::utf16_to_utf8;
using platform::utf8_to_utf16;

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);
// Removes Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view text);
// Removes it at the front only.
std::string_view trim_unicode_front(std::string_view text);
// The next word of valid UTF-8 text, up to Unicode white space, advancing `rest` past it (the
// white space before the word is skipped, the one after it stays in `rest`).
std::string_view next_word(std::string_view& rest);
// Removes spaces and tabs at both ends and a line's carriage return at the end, as the freedesktop
// files (desktop entries, mimeapps.list, user-dirs.dirs) count blanks.
std::string_view trim_blanks(std::string_view text);

// An optional "+" and one or more decimal digits, at most `maximum`; nothing otherwise.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t maximum);

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_scalar_values(std::string_view text, std::size_t count);

}  // namespace zelk
