// The pieces of one log line: JSON values written as text, strings as UTF-8 with escapes.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace fake_webview2 {

std::string utf8(std::wstring_view text);
std::wstring utf16(std::string_view text);

std::string json_string(std::string_view utf8_text);
std::string json_string(const wchar_t* text);  // null gives null
std::string json_bool(BOOL value);
std::string json_number(long long value);
std::string json_number(double value);
std::string json_array(std::initializer_list<std::string> items);
std::string json_rect(const RECT& rect);
inline const char* const json_null = "null";

}  // namespace fake_webview2
