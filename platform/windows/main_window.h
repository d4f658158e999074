#pragma once
// The Win32 main window as the app steers it: shown or hidden, minimised or not, in front.
#include <windows.h>

#include "platform/window_shell.h"

namespace zelk::platform {

// Also how an uninstall finds the running instance's window.
inline constexpr wchar_t main_window_class[] = L"ZelkVoiceMainWindow";

// Sent to every child window when the main window has moved on the screen: a child learns of its
// own moves only, and the web view places its pop-ups (a <select> list, a tooltip) by the screen.
inline constexpr UINT parent_moved_message = WM_APP + 2;

class Win32MainWindow final : public MainWindow {
 public:
  explicit Win32MainWindow(HWND window) : window_(window) {}

  void set_visible(bool visible) override;
  void set_minimised(bool minimised) override;
  WindowState state() const override;
  void bring_to_foreground() override;

 private:
  HWND window_;
};

}  // namespace zelk::platform
