#include "app/start/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/manual_timers.h"
#include "tests/support/recording_window.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");

// The loop over a recording window, a counting waker and an exit that only records: the shell's
// part (calling woken after a wake) is done by the test itself.
struct LoopHarness {
  std::atomic<int> wakes{0};
  std::vector<int> exits;
  testing::RecordingWindow window;
  EventLoop loop{[this] { ++wakes; }, [this](int code) { exits.push_back(code); }};
  testing::ManualTimers clock;
  OfflineRetry retry{clock.timers(), origin};
  EventHandler handler{loop.proxy(), window, window, retry, origin, 20ms};

  LoopHarness() { retry.attach(window); }

  void post(AppEvent event) { ASSERT_FALSE(loop.proxy().send(std::move(event)).has_value()); }
};

TEST(EventLoop, EveryPostWakesTheShellAndOneWokenDrainsAllInOrder) {
  LoopHarness h;
  h.loop.attach(h.handler);
  h.post(AppEvent::Key{65, 1, 0});
  h.post(AppEvent::Typing{});
  h.post(AppEvent::Updated{"2.0"});
  EXPECT_EQ(h.wakes.load(), 3);

  h.loop.woken();
  EXPECT_EQ(h.window.log, (std::vector<std::string>{"eval window.zelkKey&&window.zelkKey(65,1,0)",
                                                    "eval window.zelkType&&window.zelkType()",
                                                    "eval window.zelkUpdated&&window.zelkUpdated('2.0')"}));
  h.window.log.clear();
  h.loop.woken();  // nothing left: a second wake finds an empty queue
  EXPECT_TRUE(h.window.log.empty());
  EXPECT_TRUE(h.exits.empty());
}

// Workers start posting before the window and the handler exist; nothing may be lost.
TEST(EventLoop, PostsBeforeTheHandlerWaitForTheFirstWakeAfterIt) {
  LoopHarness h;
  h.post(AppEvent::Navigate{"https://zelkvoice.app/#early"});
  h.loop.woken();
  h.loop.close_requested();
  EXPECT_TRUE(h.window.log.empty());

  h.loop.attach(h.handler);
  h.loop.woken();
  EXPECT_EQ(h.window.log,
            (std::vector<std::string>{"show", "restore", "foreground", "load https://zelkvoice.app/#early"}));
}

TEST(EventLoop, QuitClosesTheQueueAndEndsTheProcessBeforeLaterEvents) {
  LoopHarness h;
  h.loop.attach(h.handler);
  h.post(AppEvent::Key{65, 1, 0});
  h.post(AppEvent::Quit{});
  h.post(AppEvent::Typing{});

  h.loop.woken();
  EXPECT_EQ(h.exits, std::vector<int>{0});
  EXPECT_EQ(h.window.log, std::vector<std::string>{"eval window.zelkKey&&window.zelkKey(65,1,0)"});
  // Senders learn that the loop has ended: their event comes back.
  const std::optional<AppEvent> returned = h.loop.proxy().send(AppEvent::Typing{});
  ASSERT_TRUE(returned.has_value());
  EXPECT_TRUE(returned->is<AppEvent::Typing>());
  h.loop.woken();
  h.loop.close_requested();
  EXPECT_EQ(h.exits, std::vector<int>{0});
  EXPECT_EQ(h.window.log.size(), 1u);
}

TEST(EventLoop, CloseRequestSaysByeHidesAndEndsAfterTheQuitDelay) {
  LoopHarness h;
  h.loop.attach(h.handler);
  h.loop.close_requested();
  EXPECT_EQ(h.window.log, (std::vector<std::string>{"eval window.zelkBye&&window.zelkBye()", "hide"}));
  EXPECT_TRUE(h.exits.empty());

  // The delayed quit arrives through the waker, as from any other thread.
  const auto limit = std::chrono::steady_clock::now() + 2s;
  while (h.wakes.load() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(h.wakes.load(), 1);
  h.loop.woken();
  EXPECT_EQ(h.exits, std::vector<int>{0});
}

}  // namespace
}  // namespace zelk
