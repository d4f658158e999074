/*
 * Checks the client size chosen for a new window from its frame and the screen's work area.
 */
#include "platform/window_fit.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

// Width and height are each the work area less the frame, capped at the initial size: 1280 - 2 =
// 1278 and 800 - 30 = 770. The minimum is applied last and wins, so a 400 by 500 screen still gets
// 420 by 560.
TEST(FitClientArea, KeepsTheInitialSizeWhereItFitsElseShrinksDownToTheMinimum) {
  const WindowSize initial{1280, 820}, minimum{420, 560};
  struct Case {
    const char* name;
    WindowSize frame;
    WindowSize work_area;
    WindowSize client;
  };
  const Case cases[] = {
      {"large screen", {0, 0}, {1920, 1040}, {1280, 820}},
      {"exactly fits with its frame", {10, 40}, {1290, 860}, {1280, 820}},
      {"800 high, no frame", {0, 0}, {1280, 800}, {1280, 800}},
      {"800 high under a title bar", {2, 30}, {1280, 800}, {1278, 770}},
      {"narrow and low", {0, 0}, {1024, 700}, {1024, 700}},
      {"below the minimum", {0, 0}, {400, 500}, {420, 560}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_client_area(initial, minimum, c.frame, c.work_area), c.client) << c.name;
}

}  // namespace
}  // namespace zelk::platform
