// The record of what the host asked: one JSON line per call or played event, appended and flushed
// at once to the file named by ZELK_FAKE_WEBVIEW2_LOG (nothing is written when it is unset).
#pragma once

#include <initializer_list>
#include <string>

namespace fake_webview2 {

// {"call":"<interface>.<method>","args":[...]}; each argument already JSON text.
void log_call(const char* interface_name, const char* method, std::initializer_list<std::string> args = {});
// {"call":"<interface>.<method>","args":[],"result":"E_NOTIMPL"} for a method the double lacks.
void log_unimplemented(const char* interface_name, const char* method);
// {"call":"<interface>.<method>","args":[],"result":"ERROR_INVALID_STATE"} for a call on an
// object whose browser process has ended.
void log_closed(const char* interface_name, const char* method);
// A whole line, for the export calls and the outcomes of played events.
void log_line(const std::string& json);

// The value of an environment variable, empty when unset.
std::wstring environment_value(const wchar_t* name);

}  // namespace fake_webview2
