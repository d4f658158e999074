#pragma once
// The child window of the main window that holds the WebView2 controller. The shell keeps it
// filling the client area (it moves its child windows on WM_SIZE, not when minimised, and gives
// the first one the focus on WM_SETFOCUS); this window hands its size and that focus on to the
// controller.
#include <windows.h>

#include <WebView2.h>

#include <memory>

#include "platform/windows/com_handler.h"

namespace zelk::platform {

class WebViewWindow {
 public:
  // A child of `parent` covering its client area; nothing when Windows refuses it.
  static std::unique_ptr<WebViewWindow> create(HWND parent);
  ~WebViewWindow();
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  HWND handle() const { return window_; }
  // Its client area, which the controller's bounds follow.
  RECT bounds() const;
  // From now on the window's size and focus go to `controller`.
  void attach(ComPtr<ICoreWebView2Controller> controller) { controller_ = std::move(controller); }

 private:
  WebViewWindow() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Controller> controller_;
};

}  // namespace zelk::platform
