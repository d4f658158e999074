#include "call_log.h"

#include <windows.h>

#include <mutex>

#include "json.h"

namespace fake_webview2 {

std::wstring environment_value(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

void log_line(const std::string& json) {
  // Deferrals may be completed on other threads; whole lines never interleave.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  // Read on every line, and the file opened and closed each time, so a host can move the log
  // between runs and a reader sees every line the moment it is written.
  const std::wstring path = environment_value(L"ZELK_FAKE_WEBVIEW2_LOG");
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = json + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void log_call(const char* interface_name, const char* method, std::initializer_list<std::string> args) {
  std::string line = "{\"call\":" + json_string(std::string(interface_name) + "." + method) + ",\"args\":[";
  bool first = true;
  for (const std::string& arg : args) {
    if (!first) line += ",";
    line += arg;
    first = false;
  }
  log_line(line + "]}");
}

namespace {

void log_failed_call(const char* interface_name, const char* method, const char* result) {
  log_line("{\"call\":" + json_string(std::string(interface_name) + "." + method) + ",\"args\":[],\"result\":\"" +
           result + "\"}");
}

}  // namespace

void log_unimplemented(const char* interface_name, const char* method) {
  log_failed_call(interface_name, method, "E_NOTIMPL");
}

void log_closed(const char* interface_name, const char* method) {
  log_failed_call(interface_name, method, "ERROR_INVALID_STATE");
}

}  // namespace fake_webview2
