#pragma once
// DPI awareness of the process and the DPI of one window.
#include <windows.h>

namespace zelk::platform {

enum class DpiAwareness {
  per_monitor_v2,
  per_monitor,
  system,
  // Already fixed before the call, by the manifest or an earlier call; left as it is.
  already_declared,
  // Every request was refused: Windows scales the window's bitmap.
  unaware,
};

// Asks for per-monitor v2 awareness, then per-monitor, then system awareness (Wine 8 refuses v2
// with ERROR_INVALID_PARAMETER). Before any window of the process exists.
DpiAwareness declare_dpi_awareness();

// The DPI of the monitor the window is on, as the window sees it (96 when the process is unaware).
int window_dpi(HWND window);

// The outer size of a window with `style` and `ex_style` whose client area is `width` x `height`
// pixels at `dpi`.
SIZE outer_size_for_client(int width, int height, DWORD style, DWORD ex_style, int dpi);

}  // namespace zelk::platform
