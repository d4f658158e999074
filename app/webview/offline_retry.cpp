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

OfflineRetry::~OfflineRetry() {
  stop_timers();
  if (request_hold_timer_ != 0) timers_.cancel(request_hold_timer_);
}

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
      off_service_page_ = true;
      return;
    case platform::LoadFailure::other:
      // Not a matter of reaching the service: the engine's own error page says what it is.
      stop_timers();
      forget();
      off_service_page_ = true;
      return;
  }
}

void OfflineRetry::show_offline_page(const std::string& url) {
  if (view_ == nullptr || !is_service_url(url, origin_)) return;
  stop_timers();
  if (url != failed_url_) failures_in_a_row_ = 0;
  failed_url_ = url;
  ++failures_in_a_row_;
  const std::chrono::seconds delay = retry_delay(failures_in_a_row_);
  view_->show_local_page(offline_page(url, delay));
  off_service_page_ = true;
  retry_timer_ = timers_.start(delay, [this] {
    retry_timer_ = 0;
    try_again();
  });
}

void OfflineRetry::navigation_allowed(const std::string& url) {
  if (!is_service_url(url, origin_)) return;
  page_url_ = url;
  off_service_page_ = false;
  if (!waiting()) return;
  timers_.cancel(retry_timer_);
  retry_timer_ = 0;
  start_settling();
}

void OfflineRetry::open(const std::string& url) {
  if (in_outage()) {
    request_try(url);
  } else {
    reload(url);
  }
}

void OfflineRetry::reload(const std::string& url) {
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
    request_try(failed_url_);
  } else if (off_service_page_ && view_ != nullptr) {
    view_->load_url(origin_.home_url);
  }
}

void OfflineRetry::request_try(const std::string& url) {
  if (view_ == nullptr) return;
  if (request_hold_timer_ != 0) {
    held_url_ = url;
    return;
  }
  request_hold_timer_ = timers_.start(request_try_interval, [this] { end_request_hold(); });
  if (retry_timer_ != 0) timers_.cancel(retry_timer_);
  retry_timer_ = 0;
  // A request starts the schedule again, as a return of the network does.
  failed_url_ = url;
  failures_in_a_row_ = 0;
  try_again();
}

void OfflineRetry::end_request_hold() {
  request_hold_timer_ = 0;
  const std::string held = std::move(held_url_);
  held_url_.clear();
  if (held.empty()) return;
  if (!in_outage()) {
    open(held);
  } else if (waiting() || held != failed_url_) {
    // Nothing under way asks for it yet: the offline page waits, or the try under way is another page's.
    request_try(held);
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
