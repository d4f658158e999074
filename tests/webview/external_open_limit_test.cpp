// New windows reach the browser only on the user's request, one a second at most, over a clock
// the test sets.
#include "app/webview/external_open_limit.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zelk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Request {
  std::chrono::milliseconds at;
  bool user_initiated;
  bool opened;
};

TEST(HandleNewWindow, OnlyClickedRequestsOpenAtMostOneASecond) {
  const Request requests[] = {
      {0ms, false, false},     // a script's own window.open
      {10ms, true, true},      // the user's click
      {20ms, true, false},     // a second one within the same second
      {900ms, true, false},
      {1009ms, true, false},   // still within a second of the last one that opened
      {1010ms, true, true},
      {1500ms, false, false},
      {5000ms, false, false},  // time alone makes nothing pass without a click
      {5001ms, true, true},
  };
  Clock::time_point now{};
  ExternalOpenLimit limit([&] { return now; });
  std::vector<std::string> opened;
  std::vector<std::string> expected;
  for (const Request& r : requests) {
    now = Clock::time_point{} + r.at;
    const std::string url = "https://example.org/" + std::to_string(r.at.count());
    handle_new_window(url, r.user_initiated, limit, [&](const std::string& u) { opened.push_back(u); });
    if (r.opened) expected.push_back(url);
  }
  EXPECT_EQ(opened, expected);
}

// WebView2 hands each request to a thread of its own: a burst from many threads opens once.
TEST(ExternalOpenLimit, ABurstFromManyThreadsPassesOnce) {
  ExternalOpenLimit limit([] { return Clock::time_point{} + 5s; });
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      if (limit.admit(true)) ++admitted;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(admitted.load(), 1);
}

}  // namespace
}  // namespace zelk
