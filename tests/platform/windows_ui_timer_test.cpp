// One-shot UI-thread timers on Win32, pumped the way the shell's loop pumps them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui_timer.h"

namespace zelk::platform {
namespace {

using std::chrono::milliseconds;

// Dispatches messages until `done` or `limit` has passed.
template <typename Done>
void pump_until(Done done, milliseconds limit = milliseconds(3000)) {
  // Running out of time is not reported: the function just returns, and the caller's next
  // expectation has to notice what is missing.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  while (!done() && GetTickCount64() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // Sleeps until a message arrives, but for 10 ms at most, so that `done` and the limit are
    // looked at again even when the queue stays empty.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

TEST(WindowsUiTimer, FiresOnceEachInTheOrderOfTheirDelays) {
  std::vector<std::string> fired;
  const ULONGLONG started = GetTickCount64();
  // Set by the 50 ms timer, which is the second to fire, not the first.
  ULONGLONG first_at = 0;
  // The timers are started out of order, so the expected order can only come from their delays and
  // not from the order of the calls.
  start_ui_timer(milliseconds(200), [&] { fired.push_back("200"); });
  start_ui_timer(milliseconds(50), [&] {
    first_at = GetTickCount64();
    fired.push_back("50");
  });
  start_ui_timer(milliseconds(0), [&] { fired.push_back("0"); });
  pump_until([&] { return fired.size() == 3; });
  EXPECT_EQ(fired, (std::vector<std::string>{"0", "50", "200"}));
  EXPECT_GE(first_at - started, 40u) << "not sooner than its delay (less the timer's granularity)";
  // A condition that is never true makes this a plain 300 ms wait that still dispatches messages,
  // so a timer that repeated would be seen.
  pump_until([] { return false; }, milliseconds(300));
  EXPECT_EQ(fired.size(), 3u) << "one-shot: nothing fires again";
}

TEST(WindowsUiTimer, ACancelledTimerNeverRunsAndUnknownIdsAreIgnored) {
  std::vector<std::string> fired;
  const std::uint64_t cancelled = start_ui_timer(milliseconds(30), [&] { fired.push_back("cancelled"); });
  const std::uint64_t kept = start_ui_timer(milliseconds(60), [&] { fired.push_back("kept"); });
  EXPECT_NE(cancelled, 0u);
  EXPECT_NE(cancelled, kept);
  cancel_ui_timer(cancelled);
  cancel_ui_timer(cancelled);
  cancel_ui_timer(987654321);
  pump_until([&] { return !fired.empty(); });
  // The cancelled timer was due 30 ms before the kept one; the extra wait also catches it if it
  // came late.
  pump_until([] { return false; }, milliseconds(100));
  EXPECT_EQ(fired, std::vector<std::string>{"kept"});
  cancel_ui_timer(kept);  // already fired: ignored
}

TEST(WindowsUiTimer, ACallbackMayStartAndCancelTimers) {
  std::vector<std::string> fired;
  // The first callback reads this by reference. It holds the real id by then, because messages are
  // not pumped until after the assignment below.
  std::uint64_t doomed = 0;
  start_ui_timer(milliseconds(20), [&] {
    fired.push_back("first");
    cancel_ui_timer(doomed);
    start_ui_timer(milliseconds(20), [&] { fired.push_back("second"); });
  });
  doomed = start_ui_timer(milliseconds(150), [&] { fired.push_back("doomed"); });
  pump_until([&] { return fired.size() == 2; });
  // Waits past the 150 ms at which the doomed timer would have fired.
  pump_until([] { return false; }, milliseconds(250));
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace zelk::platform
