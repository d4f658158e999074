#include "app/start/event_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/manual_timers.h"
#include "tests/support/recording_window.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");

using Recorder = testing::RecordingWindow;

struct Harness {
  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>();
  Recorder recorder;
  testing::ManualTimers clock;
  OfflineRetry retry{clock.timers(), origin};
  EventHandler handler{EventLoopProxy(queue), recorder, recorder, retry, origin, 50ms};

  Harness() { retry.attach(recorder); }

  std::vector<std::string> handle(const AppEvent& event, ControlFlow& flow) {
    recorder.log.clear();
    handler.handle_event(event, flow);
    return recorder.log;
  }
  std::optional<AppEvent> wait_for_event(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (auto event = queue->pop()) return event;
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }
};

struct EventCase {
  const char* name;
  AppEvent event;
  platform::WindowState before;
  std::vector<std::string> calls;
};

TEST(EventHandler, TurnsEventsIntoPageCallsAndWindowOperations) {
  const EventCase cases[] = {
      {"key", AppEvent::Key{162, 1, 0}, {true, false}, {"eval window.zelkKey&&window.zelkKey(162,1,0)"}},
      {"key game", AppEvent::Key{8, 0, 1}, {true, false}, {"eval window.zelkKey&&window.zelkKey(8,0,1)"}},
      {"key 0 and 255", AppEvent::Key{255, 0, 0}, {true, false}, {"eval window.zelkKey&&window.zelkKey(255,0,0)"}},
      {"typing", AppEvent::Typing{}, {true, false}, {"eval window.zelkType&&window.zelkType()"}},
      {"updated", AppEvent::Updated{"1.2.3"}, {true, false}, {"eval window.zelkUpdated&&window.zelkUpdated('1.2.3')"}},
      {"updated beta",
       AppEvent::Updated{"1.2.3-beta"},
       {true, false},
       {"eval window.zelkUpdated&&window.zelkUpdated('1.2.3')"}},
      {"updated no digits",
       AppEvent::Updated{"x');alert(1)//"},
       {true, false},
       {"eval window.zelkUpdated&&window.zelkUpdated('1')"}},
      {"updated letters only",
       AppEvent::Updated{"beta'\\ ü"},
       {true, false},
       {"eval window.zelkUpdated&&window.zelkUpdated('')"}},
      {"home url, minimised",
       AppEvent::Navigate{"https://zelkvoice.app/"},
       {true, true},
       {"show", "restore", "foreground"}},
      {"home url, hidden",
       AppEvent::Navigate{"https://zelkvoice.app/"},
       {false, false},
       {"show", "restore", "foreground"}},
      {"pairing url",
       AppEvent::Navigate{"https://zelkvoice.app/#tok"},
       {true, false},
       {"show", "restore", "foreground", "load https://zelkvoice.app/#tok"}},
      {"bare origin reloads",
       AppEvent::Navigate{"https://zelkvoice.app"},
       {true, false},
       {"show", "restore", "foreground", "load https://zelkvoice.app"}},
  };
  for (const EventCase& c : cases) {
    Harness h;
    h.recorder.window = c.before;
    ControlFlow flow{ControlFlow::Kind::exit, 7};
    EXPECT_EQ(h.handle(c.event, flow), c.calls) << c.name;
    EXPECT_EQ(flow.kind, ControlFlow::Kind::wait) << c.name;
    EXPECT_FALSE(h.queue->pop().has_value()) << c.name;
  }
}

// While the offline page waits, a second start tries at once: its own link, or else the page that failed.
TEST(EventHandler, ANavigateWhileOfflineTriesAtOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://zelkvoice.app/", "load https://zelkvoice.app/#old"},
      {"https://zelkvoice.app/#new", "load https://zelkvoice.app/#new"},
  };
  for (const auto& [url, load] : cases) {
    Harness h;
    h.retry.load_failed("https://zelkvoice.app/#old", platform::LoadFailure::network);
    ControlFlow flow;
    EXPECT_EQ(h.handle(AppEvent::Navigate{url}, flow),
              (std::vector<std::string>{"show", "restore", "foreground", load}))
        << url;
    EXPECT_FALSE(h.retry.waiting()) << url;
  }
}

TEST(EventHandler, QuitEndsTheLoopWithExitCodeZero) {
  Harness h;
  ControlFlow flow;
  EXPECT_TRUE(h.handle(AppEvent::Quit{}, flow).empty());
  EXPECT_EQ(flow.kind, ControlFlow::Kind::exit);
  EXPECT_EQ(flow.exit_code, 0);
}

TEST(EventHandler, CloseSaysByeHidesAndPostsQuitAfterTheDelay) {
  Harness h;
  ControlFlow flow;
  const auto start = std::chrono::steady_clock::now();
  h.handler.handle_close_request(flow);
  EXPECT_EQ(h.recorder.log, (std::vector<std::string>{"eval window.zelkBye&&window.zelkBye()", "hide"}));
  EXPECT_EQ(flow.kind, ControlFlow::Kind::wait);
  EXPECT_FALSE(h.queue->pop().has_value());  // not before the delay
  const std::optional<AppEvent> quit = h.wait_for_event(2s);
  ASSERT_TRUE(quit.has_value());
  EXPECT_TRUE(quit->is<AppEvent::Quit>());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(EventHandler, TwoClosesPostTwoQuitsAndANavigateInBetweenShowsTheWindow) {
  Harness h;
  ControlFlow flow;
  h.handler.handle_close_request(flow);
  h.handler.handle_close_request(flow);
  EXPECT_EQ(h.handle(AppEvent::Navigate{"https://zelkvoice.app/"}, flow),
            (std::vector<std::string>{"show", "restore", "foreground"}));
  for (int i = 0; i < 2; ++i) {
    const std::optional<AppEvent> quit = h.wait_for_event(2s);
    ASSERT_TRUE(quit.has_value());
    EXPECT_TRUE(quit->is<AppEvent::Quit>());
  }
}

TEST(EventHandler, QuitDelayAfterTheLoopEndedIsDropped) {
  Harness h;
  ControlFlow flow;
  h.handler.handle_close_request(flow);
  h.queue->close();
  std::this_thread::sleep_for(120ms);  // the delay thread has sent by now; its event came back
  EXPECT_FALSE(h.queue->pop().has_value());
}

}  // namespace
}  // namespace zelk
