/*
 * Checks the exact Chromium switch text that chromium_switches builds from an EngineOptions.
 */
#include "platform/engine_options.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

// The options are filled by position: timers, hidden page, autoplay, then the features to disable.
// Swapping two of the flags in EngineOptions would still compile but change what the rows mean.
// The hidden-page flag yields two switches, and the features share one switch, joined by commas in
// the order given. The last row also pins the order of the switches and the single blanks between
// them.
TEST(ChromiumSwitches, RenderEachOptionInItsPlace) {
  struct Case {
    const char* name;
    EngineOptions options;
    const char* switches;
  };
  const Case cases[] = {
      {"nothing asked", {}, ""},
      {"timers only", {true, false, false, {}}, "--disable-background-timer-throttling"},
      {"hidden page only",
       {false, true, false, {}},
       "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows"},
      {"autoplay only", {false, false, true, {}}, "--autoplay-policy=no-user-gesture-required"},
      {"one feature", {false, false, false, {"msWebOOUI"}}, "--disable-features=msWebOOUI"},
      {"the app's options",
       {true, true, true, {"msWebOOUI", "msPdfOOUI", "msSmartScreenProtection", "AudioServiceOutOfProcess"}},
       "--disable-background-timer-throttling --disable-renderer-backgrounding "
       "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required "
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,AudioServiceOutOfProcess"},
  };
  for (const Case& c : cases) EXPECT_EQ(chromium_switches(c.options), c.switches) << c.name;
}

}  // namespace
}  // namespace zelk::platform
