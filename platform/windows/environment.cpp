#include "platform/environment.h"

#include <windows.h>

#include "app/core/command_line.h"
#include "app/core/folders.h"
#include "app/core/text.h"

namespace zelk::platform {
namespace {

std::string from_wide(const wchar_t* text, std::size_t length) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace

std::string program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return from_wide(buffer.data(), length);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> environment_variable(const char* name) {
  const std::u16string wide_name = utf8_to_utf16(name);
  const auto* wname = reinterpret_cast<const wchar_t*>(wide_name.c_str());
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wname, nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wname, value.data(), needed);
  if (length >= needed) return std::nullopt;
  return from_wide(value.data(), length);
}

std::optional<std::filesystem::path> temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
  return path_from_utf8(from_wide(buffer, length));
}

std::vector<std::string> command_line_arguments(int, char**) {
  const wchar_t* line = GetCommandLineW();
  return split_command_line(from_wide(line, wcslen(line)));
}

}  // namespace zelk::platform
