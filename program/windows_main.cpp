// The Windows program "ZelkVoice.exe": a GUI-subsystem program with a wide-character entry point.
#include <windows.h>

#include "app/start/command_action.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "program/program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Windows: %LOCALAPPDATA%\Zelk, else the temporary folder; a missing WebView2 runtime is
  // downloaded from Microsoft.
  const zelk::ProgramChoices choices{zelk::DataFolderRules{false}, zelk::missing_webview2_notice(), false,
                                     zelk::windows_program_name};
  // The arguments come from GetCommandLineW; worker threads are never joined, so end without
  // running static destructors under their feet.
  zelk::platform::exit_process(zelk::run_program(zelk::platform::command_line_arguments(0, nullptr), choices));
}
