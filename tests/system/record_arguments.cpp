// Stands in for a started program under Wine: writes its command line (UTF-16, as the system
// handed it over) to the file named by ZELK_RECORD_FILE, complete or not at all. With
// ZELK_RECORD_STDOUT set it first writes the same bytes to its standard output, so a test can see
// which standard handles it was given. With ZELK_RECORD_WAIT set it stays alive after its record
// until the file named there exists (at most 20 s), so a test can look at what it holds.
#include <windows.h>

#include <string>

int main() {
  wchar_t file[32768];
  const DWORD length = GetEnvironmentVariableW(L"ZELK_RECORD_FILE", file, 32768);
  if (length == 0 || length >= 32768) return 1;
  const std::wstring part = std::wstring(file) + L".part";
  HANDLE out = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = GetCommandLineW();
  const DWORD size = static_cast<DWORD>(wcslen(line) * sizeof(wchar_t));
  DWORD written = 0;
  if (GetEnvironmentVariableW(L"ZELK_RECORD_STDOUT", nullptr, 0) > 0) {
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, size, &written, nullptr);
  }
  const BOOL ok = WriteFile(out, line, size, &written, nullptr);
  CloseHandle(out);
  if (!ok) return 1;
  if (!MoveFileExW(part.c_str(), file, MOVEFILE_REPLACE_EXISTING)) return 1;
  wchar_t release[32768];
  const DWORD release_length = GetEnvironmentVariableW(L"ZELK_RECORD_WAIT", release, 32768);
  for (int i = 0; release_length > 0 && release_length < 32768 && i < 400; ++i) {
    if (GetFileAttributesW(release) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(50);
  }
  return 0;
}
