// The Win32 shell: the main window, and the UI thread's GetMessage loop woken by a message posted
// to a message-only window.
//
// Has: per-monitor DPI awareness (v2, else per-monitor, else system), a client area and minimum
// size in logical units scaled for the window's monitor and refitted on WM_DPICHANGED, an outer
// window kept inside the monitor's work area, the window icon from raw pixels as the small icon
// (the task bar keeps the program's icon resource), close requests routed to the handler with the
// window left alone, child windows (the web view's) kept filling the client area and given the
// focus. COM is initialised apartment-threaded on the UI thread, as WebView2 needs.
// Has not: a tray icon, saved window placement.
#include "platform/window_shell.h"

#include <objbase.h>
#include <windows.h>

#include <atomic>

#include "platform/process.h"
#include "platform/window_geometry.h"
#include "platform/windows/dpi.h"
#include "platform/windows/main_window.h"
#include "platform/windows/resources.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_icon.h"

namespace zelk::platform {
namespace {

constexpr wchar_t wake_window_class[] = L"ZelkVoiceWake";
constexpr UINT wake_message = WM_APP + 1;
constexpr DWORD main_window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD main_window_ex_style = 0;

HINSTANCE this_module() { return GetModuleHandleW(nullptr); }

}  // namespace

// Set by the waker on any thread, cleared on the UI thread when the handler is told; shared so that
// a waker outliving the shell stays harmless. One wake message is in flight at most.
struct WakeTarget {
  std::atomic<bool> pending{false};
  HWND window = nullptr;  // written once, before the first waker is handed out
};

struct WindowShell::Impl {
  std::shared_ptr<WakeTarget> wake = std::make_shared<WakeTarget>();
  HWND main_window = nullptr;
  std::unique_ptr<Win32MainWindow> window_ops;
  HICON small_icon = nullptr;
  int minimum_width = 0;  // logical units
  int minimum_height = 0;
  LoopHandler* handler = nullptr;
  // A close request before the loop runs waits for the handler.
  bool close_pending = false;

  ~Impl() {
    // The window procedures must not find this object while the windows go.
    for (HWND window : {main_window, wake->window}) {
      if (window == nullptr) continue;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    if (small_icon != nullptr) DestroyIcon(small_icon);
  }

  void close_requested() {
    if (handler == nullptr) {
      close_pending = true;
    } else {
      handler->close_requested();
    }
  }

  // Before the loop runs the wake stays pending: run() reports it.
  void deliver_wake() {
    if (handler == nullptr) return;
    if (wake->pending.exchange(false, std::memory_order_acq_rel)) handler->woken();
  }

  SIZE outer_size(int logical_width, int logical_height, int dpi) const {
    return outer_size_for_client(scale_to_dpi(logical_width, dpi), scale_to_dpi(logical_height, dpi), main_window_style,
                                 main_window_ex_style, dpi);
  }
};

namespace {

WindowShell::Impl* impl_of(HWND window) {
  return reinterpret_cast<WindowShell::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void remember_impl(HWND window, LPARAM create_struct) {
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(create_struct);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

// The web view's window (and anything else placed in the window) covers the whole client area.
void fill_client_area_with_children(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SetWindowPos(child, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void tell_children_of_move(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, parent_moved_message, 0, 0);
  }
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) remember_impl(window, lparam);
  WindowShell::Impl* impl = impl_of(window);
  if (impl == nullptr) return DefWindowProcW(window, message, wparam, lparam);  // WM_GETMINMAXINFO comes first
  switch (message) {
    case WM_CLOSE:
      impl->close_requested();  // never DefWindowProc: it would destroy the window
      return 0;
    case WM_GETMINMAXINFO: {
      const SIZE minimum = impl->outer_size(impl->minimum_width, impl->minimum_height, window_dpi(window));
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) fill_client_area_with_children(window);  // minimised keeps the last size
      return 0;
    case WM_MOVE:
      tell_children_of_move(window);
      return 0;
    case WM_SETFOCUS:
      if (HWND child = GetWindow(window, GW_CHILD)) SetFocus(child);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT CALLBACK wake_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) remember_impl(window, lparam);
  if (message == wake_message) {
    if (WindowShell::Impl* impl = impl_of(window)) impl->deliver_wake();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool register_classes() {
  WNDCLASSEXW main{};
  main.cbSize = sizeof(main);
  main.lpfnWndProc = main_window_proc;
  main.hInstance = this_module();
  main.hIcon = LoadIconW(this_module(), MAKEINTRESOURCEW(ZELK_PROGRAM_ICON));
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  main.lpszClassName = main_window_class;
  WNDCLASSEXW wake{};
  wake.cbSize = sizeof(wake);
  wake.lpfnWndProc = wake_window_proc;
  wake.hInstance = this_module();
  wake.lpszClassName = wake_window_class;
  return RegisterClassExW(&main) != 0 && RegisterClassExW(&wake) != 0;
}

// The outer window for the wanted client area at the DPI of the monitor Windows put it on, kept
// inside that monitor's work area.
void place_main_window(HWND window, const WindowShell::Impl& impl, const MainWindowSettings& settings) {
  const int dpi = window_dpi(window);
  const SIZE outer = impl.outer_size(settings.client_width, settings.client_height, dpi);
  const SIZE minimum = impl.outer_size(settings.minimum_width, settings.minimum_height, dpi);
  RECT placed;
  GetWindowRect(window, &placed);
  ScreenRect wanted{placed.left, placed.top, placed.left + outer.cx, placed.top + outer.cy};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    wanted = fit_to_work_area(wanted, {work.left, work.top, work.right, work.bottom}, minimum.cx, minimum.cy);
  }
  SetWindowPos(window, nullptr, wanted.left, wanted.top, wanted.width(), wanted.height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

std::unique_ptr<WindowShell> WindowShell::create() {
  (void)declare_dpi_awareness();
  // WebView2 runs in a single-threaded apartment on the UI thread.
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (!register_classes()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->wake->window =
      CreateWindowExW(0, wake_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), impl.get());
  if (impl->wake->window == nullptr) return nullptr;
  return std::unique_ptr<WindowShell>(new WindowShell(std::move(impl)));
}

WindowShell::WindowShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowShell::~WindowShell() = default;

Waker WindowShell::waker() const {
  return [wake = impl_->wake] {
    if (wake->pending.exchange(true, std::memory_order_acq_rel)) return;  // a wake is on its way
    // A full message queue loses the message: let the next wake try again.
    if (!PostMessageW(wake->window, wake_message, 0, 0)) wake->pending.store(false, std::memory_order_release);
  };
}

bool WindowShell::build_main_window(const MainWindowSettings& settings) {
  impl_->minimum_width = settings.minimum_width;
  impl_->minimum_height = settings.minimum_height;
  const std::wstring title = to_wide(settings.title);
  // Made hidden at a place Windows chooses, then sized for the DPI of the monitor it landed on.
  HWND window =
      CreateWindowExW(main_window_ex_style, main_window_class, title.c_str(), main_window_style, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, this_module(), impl_.get());
  if (window == nullptr) return false;
  impl_->main_window = window;
  impl_->window_ops = std::make_unique<Win32MainWindow>(window);
  impl_->small_icon = icon_from_rgba(settings.icon_rgba, settings.icon_size);
  if (impl_->small_icon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(impl_->small_icon));
  }
  place_main_window(window, *impl_, settings);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return true;
}

MainWindow& WindowShell::main_window() { return *impl_->window_ops; }

void* WindowShell::native_window() const { return impl_->main_window; }

void WindowShell::run(LoopHandler& handler) {
  impl_->handler = &handler;
  if (impl_->close_pending) {
    impl_->close_pending = false;
    handler.close_requested();
  }
  if (impl_->wake->pending.exchange(false, std::memory_order_acq_rel)) handler.woken();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Nothing of ours posts WM_QUIT; the app ends through the handler alone.
  exit_process(0);
}

}  // namespace zelk::platform
