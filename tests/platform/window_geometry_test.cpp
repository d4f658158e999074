/*
 * Checks two geometry functions against tables of worked values: one turns logical lengths into
 * pixels for a DPI, the other moves and resizes a window rectangle to suit a work area. One loop
 * walks each table, and the expectation prints the row's name or inputs, so a failure points at
 * its row.
 */
#include "platform/window_geometry.h"

#include <gtest/gtest.h>

namespace zelk::platform {

// googletest finds this by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it has to stay outside.
void PrintTo(const ScreenRect& rect, std::ostream* out) {
  *out << "[" << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom << "]";
}

namespace {

TEST(ScaleToDpi, LogicalUnitsBecomePixelsRoundedToTheNearest) {
  struct Case {
    int logical, dpi, pixels;
  };
  // 96 DPI is the scale of one: 820 at 120 gives 820 * 120 / 96 = 1025. A half rounds up, as 1 at
  // 144 is 1.5 and becomes 2.
  const Case cases[] = {
      {1280, 96, 1280}, {820, 96, 820},  {1280, 144, 1920}, {820, 144, 1230}, {1280, 120, 1600},
      {820, 120, 1025}, {420, 168, 735}, {560, 192, 1120},  {1, 144, 2},      {0, 144, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scale_to_dpi(c.logical, c.dpi), c.pixels) << c.logical << " at " << c.dpi;
}

TEST(FitToWorkArea, TheWindowEndsInsideTheWorkAreaAndNeverBelowTheMinimum) {
  const ScreenRect work{0, 0, 1024, 728};  // 1024 x 768 with a 40 pixel task bar
  struct Case {
    const char* name;
    ScreenRect window;
    ScreenRect work_area;
    int minimum_width, minimum_height;
    ScreenRect fitted;
  };
  // Moving keeps the size: a bottom of 800 is 72 past 728, so top and bottom both go up by 72,
  // from 300 to 228 and from 800 to 728. When the minimum exceeds the work area, the window keeps
  // the area's top left corner and sticks out to the right and below.
  const Case cases[] = {
      {"fits where it is", {10, 20, 810, 620}, work, 436, 599, {10, 20, 810, 620}},
      {"too large: shrunk to the work area", {26, 26, 1322, 885}, work, 436, 599, {0, 0, 1024, 728}},
      {"too wide only", {26, 26, 1322, 626}, work, 436, 599, {0, 26, 1024, 626}},
      {"fits, but sticks out: moved in", {500, 300, 1000, 800}, work, 300, 300, {500, 228, 1000, 728}},
      {"left of the work area: moved in", {-50, 0, 450, 600}, work, 300, 300, {0, 0, 500, 600}},
      {"smaller than the minimum: grown", {10, 10, 310, 310}, work, 436, 599, {10, 10, 446, 609}},
      {"on a second monitor", {0, 0, 1296, 859}, {1920, 40, 3200, 1064}, 436, 599, {1920, 40, 3200, 899}},
      {"minimum larger than the work area wins", {0, 0, 1296, 859}, {0, 0, 400, 500}, 436, 599, {0, 0, 436, 599}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_to_work_area(c.window, c.work_area, c.minimum_width, c.minimum_height), c.fitted) << c.name;
  }
}

}  // namespace
}  // namespace zelk::platform
