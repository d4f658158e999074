// Stands in for the Windows shell program "explorer" beside a program under test: appends how it
// was started, as one JSON line (UTF-8), to the file named by ZELK_EXPLORER_RECORD and exits 0:
//
//   {"command_line":"explorer https://example.test/","args":["https://example.test/"]}
//
// "command_line" is the whole line as the system handed it over; "args" the arguments after the
// program name, split by the standard rules (CommandLineToArgvW).
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "tests/fake-webview2/json.h"

int main() {
  using fake_webview2::json_string;
  using fake_webview2::utf8;
  wchar_t record[32768];
  const DWORD length = GetEnvironmentVariableW(L"ZELK_EXPLORER_RECORD", record, 32768);
  if (length == 0 || length >= 32768) return 0;  // nowhere to record: a quiet success, like explorer

  const wchar_t* command_line = GetCommandLineW();
  std::string line = "{\"command_line\":" + json_string(utf8(command_line)) + ",\"args\":[";
  int count = 0;
  wchar_t** args = CommandLineToArgvW(command_line, &count);
  for (int i = 1; args != nullptr && i < count; ++i) {
    if (i > 1) line += ",";
    line += json_string(utf8(args[i]));
  }
  LocalFree(args);
  line += "]}\n";

  HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
