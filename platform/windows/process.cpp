#include "platform/process.h"

#include <windows.h>

#include "app/core/command_line.h"
#include "app/core/text.h"

namespace zelk::platform {

bool start_process(const ProcessStart& start) {
  std::vector<std::string> arguments{start.program};
  arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
  std::u16string command_line = utf8_to_utf16(join_command_line(arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // No application name: the program is found by the usual search, as the shell would.
  const BOOL started = CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(command_line.data()), nullptr, nullptr, FALSE,
                                      start.no_window ? CREATE_NO_WINDOW : 0, nullptr, nullptr, &startup, &process);
  if (!started) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace zelk::platform
