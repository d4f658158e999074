/*
 * Fits each side on its own, so a screen that is only too low costs height and leaves the width
 * alone.
 */
#include "platform/window_fit.h"

#include <algorithm>

namespace zelk::platform {

namespace {
// The outer max lets the minimum win: fit_side(800, 600, 16, 500) first caps at 484, then returns
// 600.
int fit_side(int initial, int minimum, int frame, int work_area) {
  return std::max(minimum, std::min(initial, work_area - frame));
}
}  // namespace

WindowSize fit_client_area(WindowSize initial, WindowSize minimum, WindowSize frame, WindowSize work_area) {
  return {fit_side(initial.width, minimum.width, frame.width, work_area.width),
          fit_side(initial.height, minimum.height, frame.height, work_area.height)};
}

}  // namespace zelk::platform
