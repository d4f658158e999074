#include "platform/windows/main_window.h"

namespace zelk::platform {
namespace {

// Windows hands the foreground only to the process that had the last input; a synthetic press and
// release of the left Alt key counts as that input.
void press_and_release_alt() {
  INPUT keys[2]{};
  for (INPUT& key : keys) {
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_LMENU;
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

bool make_foreground(HWND window) { return SetForegroundWindow(window) && GetForegroundWindow() == window; }

}  // namespace

void Win32MainWindow::set_visible(bool visible) {
  // SW_SHOW keeps a minimised or maximised window as it was.
  ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
}

void Win32MainWindow::set_minimised(bool minimised) {
  if (minimised == (IsIconic(window_) != FALSE)) return;
  // SW_RESTORE on a minimised window brings back its earlier state, maximised included; on a
  // window that is not minimised it would undo a maximise, hence the test above.
  ShowWindow(window_, minimised ? SW_MINIMIZE : SW_RESTORE);
}

WindowState Win32MainWindow::state() const { return {IsWindowVisible(window_) != FALSE, IsIconic(window_) != FALSE}; }

void Win32MainWindow::bring_to_foreground() {
  if (make_foreground(window_)) return;
  press_and_release_alt();
  make_foreground(window_);
}

}  // namespace zelk::platform
