// Stands in for the game: a window of the class given as the argument, in front, and keys pressed
// on request. Reads one command a line from standard input and answers each with "ok" (or "fail")
// once it is done:
//   front       bring the window to the front
//   down N      key down for virtual-key code N     up N   key up
//   tap N       key down and up in one injection
//   quit
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool bring_to_front(HWND window) {
  for (int attempt = 0; attempt < 250; ++attempt) {
    if (GetForegroundWindow() == window) return true;
    SetForegroundWindow(window);
    pump_messages();
    Sleep(20);
  }
  return GetForegroundWindow() == window;
}

INPUT key_input(WORD code, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = code;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

bool inject(WORD code, bool down, bool up) {
  INPUT inputs[2];
  UINT count = 0;
  if (down) inputs[count++] = key_input(code, false);
  if (up) inputs[count++] = key_input(code, true);
  return SendInput(count, inputs, sizeof(INPUT)) == count;
}

void answer(bool ok) {
  std::fputs(ok ? "ok\n" : "fail\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* class_name = argc > 1 ? argv[1] : L"grcWindow";
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  if (RegisterClassW(&window_class) == 0) return 1;
  HWND window = CreateWindowExW(0, class_name, L"fake game", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);
  answer(bring_to_front(window));

  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    pump_messages();
    char command[16] = {};
    unsigned code = 0;
    const int fields = std::sscanf(line, "%15s %u", command, &code);
    const std::string name = fields >= 1 ? command : "";
    const WORD key = static_cast<WORD>(code);
    if (name == "quit") break;
    if (name == "front") {
      answer(bring_to_front(window));
    } else if (name == "down" && fields == 2) {
      answer(inject(key, true, false));
    } else if (name == "up" && fields == 2) {
      answer(inject(key, false, true));
    } else if (name == "tap" && fields == 2) {
      answer(inject(key, true, true));
    } else {
      answer(false);
    }
    pump_messages();
  }
  DestroyWindow(window);
  return 0;
}
