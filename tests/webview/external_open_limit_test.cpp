// What reaches the browser: one open a second at most, a frame only on the user's click and once
// for each click, the service also without one; over a clock the test sets.
#include "app/webview/external_open_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zelk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Request {
  std::chrono::milliseconds at;
  Initiator initiator;
  bool opened;
};

constexpr Requester service = Requester::service;
constexpr Requester frame = Requester::other_frame;
constexpr Requester unknown = Requester::unknown;

void expect_opens(const std::vector<Request>& requests, const char* story) {
  Clock::time_point now{};
  ExternalOpenLimit limit([&] { return now; });
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Request& r = requests[i];
    now = Clock::time_point{} + r.at;
    bool opened = false;
    handle_new_window("https://example.org/", r.initiator, limit, [&](const std::string&) { opened = true; });
    EXPECT_EQ(opened, r.opened) << story << ", request " << i << " at " << r.at.count() << " ms";
  }
}

TEST(ExternalOpenLimit, AFrameNeedsAClickAndAnOpenASecondAtMost) {
  expect_opens(
      {
          {0ms, {frame}, false},         // a script's own window.open
          {10ms, {frame, true}, true},   // the user's click
          {20ms, {frame, true}, false},  // within the same second
          {1009ms, {frame, true}, false},
          {1010ms, {frame, true}, true},  // uncounted clicks: a second apart
          {5000ms, {frame}, false},       // time alone lets nothing through without a click
          {5001ms, {frame, true}, true},
      },
      "engine's word only");
}

// The flood after one click: the engine still calls the frame's navigations the user's for a
// while, but the view counted one click.
TEST(ExternalOpenLimit, OneCountedClickOpensOnceWhateverTheEngineSays) {
  std::vector<Request> flood;
  for (int i = 0; i < 400; ++i) {
    const auto at = std::chrono::milliseconds(25 * i);
    flood.push_back({at, {frame, true, 1}, i == 0});
  }
  expect_opens(flood, "flood after one click");
  expect_opens(
      {
          {0ms, {frame, true, 0}, false},  // no click seen
          {100ms, {frame, true, 1}, true},
          {1200ms, {frame, true, 1}, false},   // used
          {1300ms, {frame, true, 2}, true},    // the next click
          {1400ms, {frame, true, 3}, false},   // too soon
          {2400ms, {frame, true, 3}, true},    // unused still
          {2500ms, {frame, false, 9}, false},  // no gesture
      },
      "counted clicks");
  // A click the service's own open used cannot send a frame's out as well.
  expect_opens(
      {
          {0ms, {service, true, 4}, true},
          {1500ms, {frame, true, 4}, false},
          {1600ms, {frame, true, 5}, true},
      },
      "a click shared");
}

// The service's sign-in goes out by script or redirect, with no click; WebView2 cannot tell its
// navigations from a frame's. Both still pass, one a second.
TEST(ExternalOpenLimit, TheServiceAndAnUnnamedAskerPassWithoutAClickOneASecond) {
  for (const Requester by : {service, unknown}) {
    std::vector<Request> flood;
    for (int i = 0; i < 80; ++i) {
      const auto at = std::chrono::milliseconds(25 * i);
      flood.push_back({at, {by}, i % 40 == 0});  // at 0 ms and at 1000 ms
    }
    flood.push_back({2100ms, {by, true, 0}, true});
    expect_opens(flood, by == service ? "service" : "unknown");
  }
}

// WebView2 hands each request to a thread of its own: a burst from many threads opens once.
TEST(ExternalOpenLimit, ABurstFromManyThreadsPassesOnce) {
  ExternalOpenLimit limit([] { return Clock::time_point{} + 5s; });
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      if (limit.admit({frame, true})) ++admitted;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(admitted.load(), 1);
}

}  // namespace
}  // namespace zelk
