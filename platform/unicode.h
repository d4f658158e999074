#pragma once
// UTF-8 inside the program, UTF-16 at the Windows interfaces; also what a Linux backend uses to
// hand on valid UTF-8 only.
#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::platform {

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
bool is_valid_utf8(std::string_view text);

// Decodes one scalar value at `pos`; returns its length in bytes (0 at the end). An invalid
// sequence reads as one byte of U+FFFD.
std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& out);

}  // namespace zelk::platform
