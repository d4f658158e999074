#pragma once
// UTF-8 inside the program, UTF-16 at the Windows interfaces.
#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
bool is_valid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);
// Removes Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view text);
// Removes it at the front only.
std::string_view trim_unicode_front(std::string_view text);
// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_scalar_values(std::string_view text, std::size_t count);

// Decodes one scalar value at `pos` of valid UTF-8 text; returns its length in bytes (0 at end).
std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& out);

}  // namespace zelk
