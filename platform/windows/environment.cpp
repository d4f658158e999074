/*
 * Reads what Windows knows about the running process: its program file, environment variables,
 * temporary folder and command line. The wide-character calls are used throughout, and strings are
 * converted at the edge.
 */
#include "platform/environment.h"

#include <windows.h>

#include "platform/command_line.h"
#include "platform/windows/program_file.h"
#include "platform/windows/wide.h"

namespace zelk::platform {

std::wstring program_file_name() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A result that fits is shorter than the buffer, since the length leaves out the null; a
    // cut-off one fills it.
    if (length < buffer.size()) return buffer.substr(0, length);
    // Doubling from 260 reaches 33280, the first size past this limit; a name that does not fit
    // even then gives an empty result.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string program_path() { return from_wide(program_file_name()); }

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = to_wide(name);
  const wchar_t* wname = wide_name.c_str();
  // A length of 0 may mean empty or missing, and only the error code tells them apart; clearing it
  // first keeps an old ERROR_ENVVAR_NOT_FOUND from being misread.
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wname, nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wname, value.data(), needed);
  // `needed` counts the terminating null and `length` does not, so this holds only if the variable
  // grew between the two calls.
  if (length >= needed) return std::nullopt;
  return from_wide(std::wstring_view(value.data(), length));
}

std::optional<Path> temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
  return Path(std::wstring(buffer, length));
}

// The arguments of main are ignored: they come in the ANSI code page, which can lose characters
// that GetCommandLineW keeps.
std::vector<std::string> command_line_arguments(int, char**) {
  const wchar_t* line = GetCommandLineW();
  return split_command_line(from_wide(line));
}

}  // namespace zelk::platform
