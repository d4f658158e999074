#pragma once
// UTF-8 text to and from the UTF-16 that the Win32 "W" functions take.
#include <string>
#include <string_view>

namespace zelk::platform {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view text);

}  // namespace zelk::platform
