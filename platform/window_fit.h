#pragma once
// The main window's first size on a small screen, the same rule for every shell.
namespace zelk::platform {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The client area to open with: `initial` where the work area holds it together with the frame
// around it (title bar, borders); else, per side, what the work area leaves for it, but never less
// than `minimum`.
WindowSize fit_client_area(WindowSize initial, WindowSize minimum, WindowSize frame, WindowSize work_area);

}  // namespace zelk::platform
