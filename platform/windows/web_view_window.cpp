/*
 * Hosts the web view's controller in a child window and passes that window's events on to it.
 * create() registers the window class, sizes the child to the parent's client area and stores the
 * object's pointer in the window's user data, where procedure() finds it for each message. Until
 * attach() supplies a controller, messages get the default handling.
 */
#include "platform/windows/web_view_window.h"

#include "platform/windows/main_window.h"

namespace zelk::platform {
namespace {

constexpr wchar_t window_class_name[] = L"ZelkVoiceWebView";

bool register_window_class(WNDPROC procedure) {
  // The static runs the registration once per process, as a second one under the same name would
  // fail. A failure is remembered too, so later calls return false without trying again.
  static const bool registered = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = window_class_name;
    return RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

}  // namespace

std::unique_ptr<WebViewWindow> WebViewWindow::create(HWND parent) {
  if (parent == nullptr || !register_window_class(&WebViewWindow::procedure)) return nullptr;
  RECT client{};
  if (!GetClientRect(parent, &client)) return nullptr;
  std::unique_ptr<WebViewWindow> host(new WebViewWindow());
  // The engine draws into windows of its own inside this one.
  host->window_ = CreateWindowExW(0, window_class_name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  client.right - client.left, client.bottom - client.top, parent, nullptr,
                                  GetModuleHandleW(nullptr), host.get());
  // The early return destroys host with window_ still null, so its destructor has nothing to
  // destroy.
  if (host->window_ == nullptr) return nullptr;
  return host;
}

WebViewWindow::~WebViewWindow() {
  if (window_ == nullptr) return;
  // DestroyWindow sends messages to procedure() before it returns; with the pointer cleared they
  // go to DefWindowProcW and not to an object being destroyed.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

RECT WebViewWindow::bounds() const {
  RECT client{};
  GetClientRect(window_, &client);
  return client;
}

LRESULT CALLBACK WebViewWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  const auto* host = reinterpret_cast<const WebViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Sizes that arrive before attach() are not replayed, so a new controller needs its first bounds
  // from bounds().
  if (host != nullptr && host->controller_) {
    switch (message) {
      case WM_SIZE:
        // Best effort, like every later call on the engine: a failed resize keeps the last bounds.
        (void)host->controller_->put_Bounds(RECT{0, 0, LOWORD(lparam), HIWORD(lparam)});
        return 0;
      case parent_moved_message:
        (void)host->controller_->NotifyParentWindowPositionChanged();
        return 0;
      case WM_SETFOCUS:
        (void)host->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zelk::platform
