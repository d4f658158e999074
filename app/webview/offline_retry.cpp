/*
 * Runs the retry cycle for a service page that fails to load. A network failure shows the offline
 * page and arms retry_timer_; once the next try begins, settle_timer_ takes over, and either a new
 * failure lengthens the delay or the settle timer clears the count. A timer id of 0 means not
 * running, so each callback zeroes its own id first. Reports have no effect until attach has set
 * the view.
 */
#include "app/webview/offline_retry.h"

#include <array>

#include "app/webview/offline_page.h"

namespace zelk {

using namespace std::chrono_literals;

std::chrono::seconds retry_delay(unsigned failures_in_a_row) {
  constexpr std::array<std::chrono::seconds, 5> delays{2s, 4s, 8s, 16s, 30s};
  // Guards 0, which would wrap around as unsigned. One failure gives index 0 and 2 s, three give 8
  // s, five or more give 30 s.
  const unsigned index = failures_in_a_row == 0 ? 0 : failures_in_a_row - 1;
  return delays[index < delays.size() ? index : delays.size() - 1];
}

OfflineRetry::OfflineRetry(RetryTimers timers, const ServiceOrigin& origin)
    : timers_(std::move(timers)), origin_(origin) {}

// The timer callbacks capture this, so none may stay pending after the object is gone.
OfflineRetry::~OfflineRetry() { stop_timers(); }

void OfflineRetry::attach(platform::WebView& view) { view_ = &view; }

void OfflineRetry::load_failed(const std::string& url, platform::LoadFailure failure) {
  if (view_ == nullptr || !is_service_url(url, origin_)) return;
  switch (failure) {
    case platform::LoadFailure::network:
      show_offline_page(url);
      return;
    case platform::LoadFailure::certificate:
      // Not tried again by itself: a certificate does not mend in seconds, and the user decides.
      stop_timers();
      forget();
      view_->show_local_page(certificate_page(url));
      local_page_shown_ = true;
      return;
    case platform::LoadFailure::other:
      // Not a matter of reaching the service: the engine's own error page says what it is.
      stop_timers();
      forget();
      return;
  }
}

void OfflineRetry::show_offline_page(const std::string& url) {
  if (view_ == nullptr || !is_service_url(url, origin_)) return;
  stop_timers();
  // A different URL starts its own count, while the same one goes on: its second failure in a row
  // makes the count 2 and the delay 4 s. After forget() the stored URL is empty, so the count
  // starts anew as well.
  if (url != failed_url_) failures_in_a_row_ = 0;
  failed_url_ = url;
  ++failures_in_a_row_;
  const std::chrono::seconds delay = retry_delay(failures_in_a_row_);
  view_->show_local_page(offline_page(url, delay));
  local_page_shown_ = true;
  retry_timer_ = timers_.start(delay, [this] {
    retry_timer_ = 0;
    try_again();
  });
}

void OfflineRetry::navigation_allowed(const std::string& url) {
  if (!is_service_url(url, origin_)) return;
  page_url_ = url;
  local_page_shown_ = false;
  // During try_again's own load retry_timer_ is already 0, so this returns and the settle timer
  // started there keeps running.
  if (!waiting()) return;
  timers_.cancel(retry_timer_);
  retry_timer_ = 0;
  start_settling();
}

void OfflineRetry::open(const std::string& url) {
  stop_timers();
  forget();
  if (view_ != nullptr) view_->load_url(url);
}

void OfflineRetry::try_now() {
  if (!waiting()) return;
  timers_.cancel(retry_timer_);
  retry_timer_ = 0;
  // If this try fails too, show_offline_page counts it as the first failure and waits 2 s again.
  failures_in_a_row_ = 0;
  try_again();
}

void OfflineRetry::return_to_service() {
  if (waiting()) {
    try_now();
  } else if (local_page_shown_ && view_ != nullptr) {
    view_->load_url(origin_.home_url);
  }
}

void OfflineRetry::try_again() {
  // Started before the load, so that a failure reported during load_url finds this timer and stops
  // it. view_ is set by now, since show_offline_page arms no retry without it.
  start_settling();
  view_->load_url(failed_url_);
}

void OfflineRetry::start_settling() {
  if (settle_timer_ != 0) timers_.cancel(settle_timer_);
  settle_timer_ = timers_.start(try_settles_after, [this] {
    settle_timer_ = 0;
    forget();
  });
}

void OfflineRetry::stop_timers() {
  if (retry_timer_ != 0) timers_.cancel(retry_timer_);
  if (settle_timer_ != 0) timers_.cancel(settle_timer_);
  retry_timer_ = 0;
  settle_timer_ = 0;
}

void OfflineRetry::forget() {
  failed_url_.clear();
  failures_in_a_row_ = 0;
}

}  // namespace zelk
