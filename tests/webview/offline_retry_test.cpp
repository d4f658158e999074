// The offline page's schedule and what may cut it short, over a clock the test moves.
#include "app/webview/offline_retry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/manual_timers.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;
using platform::LoadFailure;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");
const std::string home = "https://zelkvoice.app/";
// Differs from home only in its fragment, so the log shows which of the two URLs was loaded.
const std::string pairing = "https://zelkvoice.app/#tok";

// Records loads with the time they happened and each offline page with its countdown.
struct FakeView : platform::WebView {
  // Held by reference, so the clock must outlive the view. The stamps then follow the same time
  // that fires the timers.
  testing::ManualTimers& clock;
  std::vector<std::string> log;
  explicit FakeView(testing::ManualTimers& c) : clock(c) {}

  void evaluate_script(const std::string&) override {}
  void load_url(const std::string& url) override { log.push_back(stamp() + "load " + url); }
  void show_local_page(const std::string& html) override {
    // The page kinds are told apart by their German text. A page with neither this word nor a
    // countdown is logged as "offline ?s", so it fails the comparison with a readable entry.
    if (html.find("Zertifikat") != std::string::npos) {
      log.push_back(stamp() + "certificate");
      return;
    }
    std::smatch countdown;
    const bool found = std::regex_search(html, countdown, std::regex("var left=(\\d+);"));
    log.push_back(stamp() + "offline " + (found ? countdown[1].str() : "?") + "s");
  }
  // Whole seconds, cut and not rounded: 1999 ms gives "1s ". The trailing space divides the time
  // from the entry.
  std::string stamp() const { return std::to_string(clock.now().count() / 1000) + "s "; }
};

// The clock is declared first because the view and the retry are both built on it, and it is
// destroyed after them. The view is attached before a test body runs, since reports that come
// earlier are ignored.
struct Retry : ::testing::Test {
  testing::ManualTimers clock;
  FakeView view{clock};
  OfflineRetry retry{clock.timers(), origin};

  Retry() { retry.attach(view); }

  // Every try fails at once, as with a refused connection.
  void fail_every_try_for(std::chrono::milliseconds span) {
    // Moves in steps of one second and reports a failure right after the step that loaded, so load
    // and failure get the same stamp. This relies on tries falling on whole seconds.
    const auto end = clock.now() + span;
    while (clock.now() < end) {
      const std::size_t before = view.log.size();
      clock.advance(1s);
      // Goes by index and reads the size again each round, because load_failed appends an offline
      // entry to this same log. That entry is visited as well and skipped, as it holds no " load
      // ".
      for (std::size_t i = before; i < view.log.size(); ++i) {
        if (view.log[i].find(" load ") != std::string::npos) retry.load_failed(home, LoadFailure::network);
      }
    }
  }
};

TEST_F(Retry, TriesAfter2_4_8_16ThenEvery30Seconds) {
  // The first failure is reported by hand because no try came before it. The waits then add up: 2,
  // 2+4=6, 6+8=14, 14+16=30, and from there 30 seconds more each time.
  retry.load_failed(home, LoadFailure::network);
  fail_every_try_for(150s);
  EXPECT_THAT(view.log,
              ElementsAre("0s offline 2s", "2s load " + home, "2s offline 4s", "6s load " + home, "6s offline 8s",
                          "14s load " + home, "14s offline 16s", "30s load " + home, "30s offline 30s",
                          "60s load " + home, "60s offline 30s", "90s load " + home, "90s offline 30s",
                          "120s load " + home, "120s offline 30s", "150s load " + home, "150s offline 30s"));
}

TEST(RetryDelay, FollowsTheScheduleAndStaysAt30Seconds) {
  // Zero failures wait as long as one. A delay doubled 1000 times would overflow, so that case
  // shows the limit holding for long outages.
  const std::pair<unsigned, std::chrono::seconds> cases[] = {{0, 2s},  {1, 2s},  {2, 4s},  {3, 8s},
                                                             {4, 16s}, {5, 30s}, {6, 30s}, {1000, 30s}};
  for (const auto& [failures, delay] : cases) EXPECT_EQ(retry_delay(failures), delay) << failures;
}

TEST_F(Retry, ALoadThatSucceedsStopsTheTriesAndALaterFailureStartsAtTwoSecondsAgain) {
  retry.load_failed(home, LoadFailure::network);
  fail_every_try_for(20s);  // four failures in a row: the next try comes at 30 s
  clock.advance(16s);       // and succeeds: no failure comes
  EXPECT_EQ(view.log.back(), "30s load " + home);
  view.log.clear();
  // Nothing reports the success to retry. The test only leaves out the failure, and from then on
  // no timer may be pending.
  clock.advance(10min);
  EXPECT_THAT(view.log, IsEmpty());
  EXPECT_FALSE(retry.waiting());
  EXPECT_EQ(clock.pending(), 0u);

  // The clock stands at 20 + 16 + 600 = 636 seconds. A countdown of 2 shows that the four earlier
  // failures no longer count.
  retry.load_failed(home, LoadFailure::network);
  EXPECT_THAT(view.log, ElementsAre("636s offline 2s"));
}

TEST_F(Retry, NetworkBackTriesAtOnceAndRestartsTheSchedule) {
  retry.load_failed(home, LoadFailure::network);
  // Failures at 0, 2, 6 and 14 seconds leave the next try due at 30.
  fail_every_try_for(20s);
  view.log.clear();
  retry.try_now();
  // As a fifth failure in a row this would wait 30 seconds. It waits 2, because try_now started
  // the count again.
  retry.load_failed(home, LoadFailure::network);
  clock.advance(2s);
  EXPECT_THAT(view.log, ElementsAre("20s load " + home, "20s offline 2s", "22s load " + home));
}

TEST_F(Retry, TryNowWithoutAFailureDoesNothing) {
  // With no failure reported there is no URL to try, so this must not load anything.
  retry.try_now();
  retry.load_failed(home, LoadFailure::network);
  // The timer has fired and its load is still open. A second try_now here must not load the same
  // page twice.
  clock.advance(2s);  // the try under way has not failed yet
  retry.try_now();
  EXPECT_THAT(view.log, ElementsAre("0s offline 2s", "2s load " + home));
}

TEST_F(Retry, ASecondStartOrBridgeCallLoadsItsUrlAtOnceAndThatUrlWins) {
  retry.load_failed(home, LoadFailure::network);
  clock.advance(1s);
  retry.open(pairing);
  clock.advance(1500ms);  // the home page's try, due at 2 s, is off
  retry.load_failed(pairing, LoadFailure::network);
  clock.advance(2s);
  EXPECT_THAT(view.log,
              ElementsAre("0s offline 2s", "1s load " + pairing, "2s offline 2s", "4s load " + pairing));
}

// Requests while the service is down: a game page's POST /open or a stream of links, four a
// second for ten seconds, every try refused at once. One try every 2 s, the first at once.
TEST_F(Retry, RequestsWhileTheServiceIsDownTryAtMostEveryTwoSeconds) {
  struct Case {
    const char* name;
    std::function<void(OfflineRetry&)> request;
    std::string tried;
  };
  const Case cases[] = {
      {"second start without a link", [](OfflineRetry& r) { r.return_to_service(); }, home},
      {"a pairing link", [](OfflineRetry& r) { r.open(pairing); }, pairing},
  };
  for (const Case& c : cases) {
    testing::ManualTimers timers;
    FakeView fresh(timers);
    OfflineRetry subject(timers.timers(), origin);
    subject.attach(fresh);
    subject.load_failed(home, LoadFailure::network);
    timers.advance(1s);
    for (int i = 0; i < 40; ++i) {
      const std::size_t before = fresh.log.size();
      c.request(subject);
      timers.advance(250ms);
      for (std::size_t line = before; line < fresh.log.size(); ++line) {
        const std::size_t at = fresh.log[line].find(" load ");
        if (at != std::string::npos) subject.load_failed(fresh.log[line].substr(at + 6), LoadFailure::network);
      }
    }
    std::vector<std::string> loads;
    for (const std::string& line : fresh.log) {
      if (line.find(" load ") != std::string::npos) loads.push_back(line);
    }
    // The last requests, after 9 s, are tried when the 2 s are up.
    EXPECT_THAT(loads, ElementsAre("1s load " + c.tried, "3s load " + c.tried, "5s load " + c.tried,
                                   "7s load " + c.tried, "9s load " + c.tried, "11s load " + c.tried))
        << c.name;
  }
}

// A request that comes while the last one's try holds the line is not lost: it is tried when the
// 2 s are up, unless the try under way is already its page's.
TEST_F(Retry, ARequestHeldBackIsTriedWhenItsTimeComes) {
  const std::string other = "https://zelkvoice.app/#other";
  struct Case {
    const char* name;
    bool first_try_fails;
    std::string second;
    std::vector<std::string> loads;
  };
  const Case cases[] = {
      {"another link while the offline page waits", true, other, {"1s load " + pairing, "3s load " + other}},
      {"another link while the first one loads", false, other, {"1s load " + pairing, "3s load " + other}},
      {"the same link while it loads", false, pairing, {"1s load " + pairing}},
      {"the same link while the offline page waits", true, pairing, {"1s load " + pairing, "3s load " + pairing}},
  };
  for (const Case& c : cases) {
    testing::ManualTimers timers;
    FakeView fresh(timers);
    OfflineRetry subject(timers.timers(), origin);
    subject.attach(fresh);
    subject.load_failed(home, LoadFailure::network);
    timers.advance(1s);
    subject.open(pairing);
    if (c.first_try_fails) subject.load_failed(pairing, LoadFailure::network);
    timers.advance(500ms);
    subject.open(c.second);
    timers.advance(1600ms);
    std::vector<std::string> loads;
    for (const std::string& line : fresh.log) {
      if (line.find(" load ") != std::string::npos) loads.push_back(line);
    }
    EXPECT_EQ(loads, c.loads) << c.name;
  }
}

TEST_F(Retry, OutsideAnOutageEveryRequestLoadsAtOnce) {
  const std::string other = "https://zelkvoice.app/#other";
  retry.open(pairing);
  retry.open(other);
  retry.open(pairing);
  EXPECT_THAT(view.log, ElementsAre("0s load " + pairing, "0s load " + other, "0s load " + pairing));
}

TEST_F(Retry, TheRetryButtonsNavigationReplacesThePendingTryAndCountsAsOne) {
  retry.load_failed(home, LoadFailure::network);
  clock.advance(1s);
  // The view follows the link itself, so retry loads nothing and only drops the try due at 2
  // seconds. Otherwise a second load would cut off the one under way.
  retry.navigation_allowed(home);  // the button's link passed the filter
  clock.advance(10s);
  // The schedule goes on through the button: this is the second failure in a row and waits 4
  // seconds, although ten seconds have passed since the click.
  retry.load_failed(home, LoadFailure::network);
  EXPECT_THAT(view.log, ElementsAre("0s offline 2s", "11s offline 4s"));
}

TEST_F(Retry, OnlyServicePagesCount) {
  retry.load_failed("https://example.org/", LoadFailure::network);
  EXPECT_THAT(view.log, IsEmpty());
  retry.load_failed(home, LoadFailure::network);
  // Showing the offline page is a navigation too. If it counted like the button's, it would cancel
  // the very try that the page is counting down to.
  retry.navigation_allowed("about:blank");  // the offline page itself
  clock.advance(2s);
  EXPECT_THAT(view.log, ElementsAre("0s offline 2s", "2s load " + home));
}

TEST_F(Retry, AFailureThatIsNotTheNetworksKeepsTheEnginesPageAndStopsTrying) {
  retry.load_failed(home, LoadFailure::network);
  // No entry is added for this failure, and the try that was due at 2 seconds is dropped.
  retry.load_failed(home, LoadFailure::other);
  clock.advance(5min);
  EXPECT_THAT(view.log, ElementsAre("0s offline 2s"));
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(Retry, ACertificateFailureShowsItsPageAndWaitsForTheUser) {
  retry.load_failed(home, LoadFailure::network);
  retry.load_failed(home, LoadFailure::certificate);  // also ends the offline page's tries
  clock.advance(5min);
  EXPECT_THAT(view.log, ElementsAre("0s offline 2s", "0s certificate"));
  EXPECT_EQ(clock.pending(), 0u);
  retry.load_failed("https://example.org/", LoadFailure::certificate);  // a foreign load is not the app's
  EXPECT_EQ(view.log.size(), 2u);
}

// A second start without a link: the service page stays, the offline page tries now, any other
// page (the app's own or the engine's error page) gives way to the home page.
TEST_F(Retry, ASecondStartWithoutALinkBringsTheServiceBack) {
  struct Case {
    const char* name;
    std::function<void(OfflineRetry&)> before;
    std::vector<std::string> then;
  };
  const std::string room = "https://zelkvoice.app/room/7";
  const Case cases[] = {
      {"on a service page", [&](OfflineRetry& r) { r.navigation_allowed(room); }, {}},
      {"on the offline page", [&](OfflineRetry& r) { r.load_failed(room, LoadFailure::network); },
       {"offline 2s", "load " + room}},
      {"on the certificate page", [&](OfflineRetry& r) { r.load_failed(room, LoadFailure::certificate); },
       {"certificate", "load " + home}},
      {"after the certificate page's button", [&](OfflineRetry& r) {
         r.load_failed(room, LoadFailure::certificate);
         r.navigation_allowed(room);
       }, {"certificate"}},
      {"on the engine's own error page", [&](OfflineRetry& r) { r.load_failed(room, LoadFailure::other); },
       {"load " + home}},
      {"after the engine's error page gave way to a service page", [&](OfflineRetry& r) {
         r.load_failed(room, LoadFailure::other);
         r.navigation_allowed(room);
       }, {}},
  };
  for (const Case& c : cases) {
    testing::ManualTimers timers;
    FakeView fresh(timers);
    OfflineRetry subject(timers.timers(), origin);
    subject.attach(fresh);
    c.before(subject);
    subject.return_to_service();
    std::vector<std::string> seen;
    for (const std::string& line : fresh.log) seen.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(seen, c.then) << c.name;
  }
}

TEST(OfflineRetryBeforeTheView, IgnoresReports) {
  testing::ManualTimers clock;
  OfflineRetry retry(clock.timers(), origin);
  // No view is attached yet, so no timer may start: it would fire with nothing to load into.
  retry.load_failed(home, LoadFailure::network);
  EXPECT_FALSE(retry.waiting());
  EXPECT_EQ(clock.pending(), 0u);
}

}  // namespace
}  // namespace zelk
