#include "platform/window_geometry.h"

#include <algorithm>

namespace zelk::platform {
namespace {

constexpr int logical_dpi = 96;

struct Span {
  int start;
  int length;
};

// One axis: as long as the room allows (at least `minimum`), then moved inside the room; a span
// larger than the room starts where the room starts.
Span fit_span(Span span, Span room, int minimum) {
  const int length = std::max(std::min(span.length, room.length), minimum);
  const int room_end = room.start + room.length;
  int start = span.start;
  if (start + length > room_end) start = room_end - length;
  if (start < room.start) start = room.start;
  return {start, length};
}

}  // namespace

int scale_to_dpi(int logical, int dpi) {
  const long long scaled = static_cast<long long>(logical) * dpi;
  return static_cast<int>((scaled + (scaled >= 0 ? logical_dpi / 2 : -logical_dpi / 2)) / logical_dpi);
}

ScreenRect fit_to_work_area(ScreenRect window, ScreenRect work_area, int minimum_width, int minimum_height) {
  const Span x = fit_span({window.left, window.width()}, {work_area.left, work_area.width()}, minimum_width);
  const Span y = fit_span({window.top, window.height()}, {work_area.top, work_area.height()}, minimum_height);
  return {x.start, y.start, x.start + x.length, y.start + y.length};
}

}  // namespace zelk::platform
