/*
 * Runs fail_no_display in a death test's child process and checks its one line on stderr and its
 * exit code 1.
 */
#include "app/core/fatal.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(FailNoDisplay, SaysWhichDisplayOnOneLineAndExitsWithOne) {
  // An empty display name must read the same as an unset one.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "^ZelkVoice: no display found \\(DISPLAY is not set\\)\n$"},
      {"", "^ZelkVoice: no display found \\(DISPLAY is not set\\)\n$"},
      {":7", "^ZelkVoice: cannot open display :7\n$"},
  };
  for (const auto& [display, line] : cases) {
    EXPECT_EXIT(fail_no_display(display), ::testing::ExitedWithCode(1), line) << display.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zelk
