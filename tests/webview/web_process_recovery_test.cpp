// A lost page process: the page comes back three times in any minute, then the offline page takes
// over.
#include "app/webview/web_process_recovery.h"

#include <gtest/gtest.h>

#include "tests/support/manual_timers.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");

struct FakeView : platform::WebView {
  std::vector<std::string> log;
  void evaluate_script(const std::string&) override {}
  void load_url(const std::string& url) override { log.push_back("load " + url); }
  void show_local_page(const std::string& html) override {
    log.push_back(html.find("Keine Verbindung") != std::string::npos ? "offline page" : "other page");
  }
};

TEST(WebProcessRecovery, ReloadsThePageThreeTimesAMinuteThenShowsTheOfflinePage) {
  struct Loss {
    std::chrono::seconds at;
    const char* then;
  };
  const Loss losses[] = {
      {0s, "load https://zelkvoice.app/room/7"},  {10s, "load https://zelkvoice.app/room/7"},
      {20s, "load https://zelkvoice.app/room/7"}, {30s, "offline page"},  // the fourth within a minute
      {59s, "offline page"},
      {60s, "load https://zelkvoice.app/room/7"},  // the first reload is a minute old
      {61s, "offline page"},                       // the reloads at 10 s, 20 s and 60 s are still counted
      {81s, "load https://zelkvoice.app/room/7"},
  };
  testing::ManualTimers timers;
  FakeView view;
  OfflineRetry retry(timers.timers(), origin);
  retry.attach(view);
  Clock::time_point now{};
  WebProcessRecovery recovery(retry, [&] { return now; });
  retry.navigation_allowed("https://zelkvoice.app/room/7");
  for (const Loss& loss : losses) {
    now = Clock::time_point{} + loss.at;
    view.log.clear();
    recovery.process_failed();
    ASSERT_EQ(view.log.size(), 1u) << loss.at.count();
    EXPECT_EQ(view.log[0], loss.then) << loss.at.count();
    // What the view loads passes the filter again: the page the user is on stays the same.
    retry.navigation_allowed("https://zelkvoice.app/room/7");
  }
}

TEST(WebProcessRecovery, BeforeAnyPageWasLetThroughTheHomePageIsLoaded) {
  testing::ManualTimers timers;
  FakeView view;
  OfflineRetry retry(timers.timers(), origin);
  retry.attach(view);
  WebProcessRecovery recovery(retry);
  recovery.process_failed();
  EXPECT_EQ(view.log, std::vector<std::string>{"load https://zelkvoice.app/"});
}

}  // namespace
}  // namespace zelk
