/*
 * Fixes the DPI awareness of the process and answers what depends on DPI for a window: the value
 * it runs at and the outer size its client area needs.
 */
#include "platform/windows/dpi.h"

namespace zelk::platform {

DpiAwareness declare_dpi_awareness() {
  struct Request {
    DPI_AWARENESS_CONTEXT context;
    DpiAwareness awareness;
  };
  const Request requests[] = {
      {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, DpiAwareness::per_monitor_v2},
      {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, DpiAwareness::per_monitor},
      {DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, DpiAwareness::system},
  };
  // Strongest first, so the first request granted is the best this Windows offers.
  for (const Request& request : requests) {
    if (SetProcessDpiAwarenessContext(request.context)) return request.awareness;
    // The manifest has spoken: a later request would not be granted either.
    if (GetLastError() == ERROR_ACCESS_DENIED) return DpiAwareness::already_declared;
  }
  return DpiAwareness::unaware;
}

int window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  // GetDpiForWindow returns 0 for an invalid window; 96 stands in, so callers never scale by zero.
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : static_cast<int>(dpi);
}

SIZE outer_size_for_client(int width, int height, DWORD style, DWORD ex_style, int dpi) {
  // The frame grows the rectangle outwards, so left and top turn negative: -8 and 808 on the x
  // axis make a width of 816.
  RECT rect{0, 0, width, height};
  AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace zelk::platform
