/*
 * Writes text to the process's own standard output and, when there is none or that write fails, to
 * the console of the parent process. A console gets the text as UTF-16; a file or pipe gets the
 * bytes unchanged.
 */
#include "platform/console.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

bool write_bytes(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// A console takes UTF-16, whatever its code page.
bool write_console(HANDLE handle, const std::string& text) {
  const std::wstring wide = to_wide(text);
  DWORD written = 0;
  return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

// GetConsoleMode succeeds only on a console handle, so a failure here means a file, a pipe or
// another device.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool write_standard_output(const std::string& text) {
  const HANDLE own = GetStdHandle(STD_OUTPUT_HANDLE);
  if (own != nullptr && own != INVALID_HANDLE_VALUE) {
    if (is_console(own) ? write_console(own, text) : write_bytes(own, text)) return true;
  }
  // Fails when the parent has no console, and also when this process is already attached to one.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  // CONOUT$ names the attached console's screen buffer, wherever the standard handle points.
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  const bool written = write_console(console, text);
  CloseHandle(console);
  return written;
}

}  // namespace zelk::platform
