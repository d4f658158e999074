#pragma once
// What the app does when the service cannot be reached: its own offline page instead of the
// engine's error page, and the same URL tried again by itself until the page loads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/webview/service_url.h"
#include "platform/web_view.h"

namespace zelk {

// One-shot timers whose callbacks run on the UI thread; the program passes platform/ui_timer.h.
struct RetryTimers {
  std::function<std::uint64_t(std::chrono::milliseconds delay, std::function<void()> callback)> start;
  std::function<void(std::uint64_t id)> cancel;
};

// After the first, second, ... failure in a row the next try comes this long later; from the
// fifth on every 30 s.
std::chrono::seconds retry_delay(unsigned failures_in_a_row);

// Tries that second starts and bridge calls ask for while the service cannot be reached come at
// most this often (the schedule's first step): a game page that calls on every frame must not
// become a connection each time.
inline constexpr std::chrono::seconds request_try_interval{2};

// A try that has not failed this long after it began counts as a success: the next failure
// starts the schedule again at its shortest delay. (The engines report a failure, never a success.)
inline constexpr std::chrono::seconds try_settles_after{60};

// Lives on the UI thread, as everything it is told and everything it calls does.
class OfflineRetry {
 public:
  explicit OfflineRetry(RetryTimers timers, const ServiceOrigin& origin);
  ~OfflineRetry();
  OfflineRetry(const OfflineRetry&) = delete;
  OfflineRetry& operator=(const OfflineRetry&) = delete;

  // The web view, once it exists; reports that come before are ignored.
  void attach(platform::WebView& view);

  // From the web view: the top-level load of `url` failed. A network failure shows the offline
  // page and tries again; a certificate failure shows the certificate page, which waits for the
  // user; anything else keeps the engine's own error page.
  void load_failed(const std::string& url, platform::LoadFailure failure);
  // The offline page for `url` (a service page), with its tries, whatever the cause.
  void show_offline_page(const std::string& url);
  // From the navigation filter: it let the top-level document go to `url`. A service page that
  // the offline page's button (or anything else) asks for replaces the pending try.
  void navigation_allowed(const std::string& url);

  // A second start or a bridge call asks for `url`: loaded at once, and it is the URL that is
  // tried again should it fail. While the service cannot be reached, at most one such try starts
  // every `request_try_interval`; a request in between is tried when that time is up.
  void open(const std::string& url);
  // Loads `url` at once whatever shows (the page process came back); a failure is tried again.
  void reload(const std::string& url);
  // A reason to try at once (the network is back): while the offline page waits, its URL is tried
  // now; otherwise nothing.
  void try_now();
  // A second start without a link of its own: while the offline page waits, its URL is tried now
  // (as often as `open` allows); while another page than the service's shows (the certificate
  // page, the engine's error page), the home page is loaded; a service page stays as it is.
  void return_to_service();

  // The offline page shows and waits for its next try.
  bool waiting() const { return retry_timer_ != 0; }
  // The service page the user was on: the one the filter let through last; the home page before
  // the first.
  const std::string& page_url() const { return page_url_.empty() ? origin_.home_url : page_url_; }

 private:
  void try_again();
  // Something failed and is tried again, or the last try has not settled yet.
  bool in_outage() const { return !failed_url_.empty(); }
  void request_try(const std::string& url);
  void end_request_hold();
  void start_settling();
  void stop_timers();
  void forget();

  RetryTimers timers_;
  const ServiceOrigin& origin_;
  platform::WebView* view_ = nullptr;
  // The page that failed and is tried again; empty when nothing failed.
  std::string failed_url_;
  unsigned failures_in_a_row_ = 0;
  std::uint64_t retry_timer_ = 0;
  std::uint64_t settle_timer_ = 0;
  // Runs for `request_try_interval` after a try that a request started; `held_url_` is what a
  // request asked for meanwhile (empty: nothing).
  std::uint64_t request_hold_timer_ = 0;
  std::string held_url_;
  std::string page_url_;
  // One of the app's own pages or the engine's error page shows instead of the service.
  bool off_service_page_ = false;
};

}  // namespace zelk
