#pragma once
// Where the main window goes and how large it is, in the screen's pixels: the arithmetic of the
// Win32 shell, kept apart from Win32 so that it can be tested on every OS.

namespace zelk::platform {

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Logical units (96 a logical inch) in pixels at `dpi`, rounded to the nearest pixel.
int scale_to_dpi(int logical, int dpi);

// The outer window moved and, where it is larger than the work area, shrunk so that it lies
// inside `work_area`; never smaller than `minimum_width` x `minimum_height`, which wins over the
// work area. A window that already lies inside keeps its place and size.
ScreenRect fit_to_work_area(ScreenRect window, ScreenRect work_area, int minimum_width, int minimum_height);

}  // namespace zelk::platform
