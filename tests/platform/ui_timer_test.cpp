// The GLib timers on the UI thread's main loop: one-shot, in time order, cancellable.
#include "platform/ui_timer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::platform {
namespace {

using namespace std::chrono_literals;

// Runs the default main context until `limit` has passed.
void run_loop_for(std::chrono::milliseconds limit) {
  bool done = false;
  const guint stop = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  (void)stop;
}

TEST(UiTimer, FiresOnceInTimeOrderAndNotAfterCancel) {
  std::vector<std::string> fired;
  const std::uint64_t late = start_ui_timer(60ms, [&] { fired.push_back("60"); });
  const std::uint64_t cancelled = start_ui_timer(20ms, [&] { fired.push_back("cancelled"); });
  const std::uint64_t early = start_ui_timer(10ms, [&] {
    fired.push_back("10");
    // A callback may start the next timer.
    start_ui_timer(10ms, [&] { fired.push_back("10+10"); });
  });
  EXPECT_NE(late, 0u);
  EXPECT_NE(late, early);
  cancel_ui_timer(cancelled);
  run_loop_for(150ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"10", "10+10", "60"}));

  // Fired, already cancelled and never started ids are ignored.
  cancel_ui_timer(late);
  cancel_ui_timer(cancelled);
  cancel_ui_timer(0);
  cancel_ui_timer(987654321);
  run_loop_for(20ms);
  EXPECT_EQ(fired.size(), 3u);
}

}  // namespace
}  // namespace zelk::platform
