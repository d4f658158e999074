#pragma once
// A page may send the user to the browser only when the user or the service asked for it, and not
// in a flood: at most one a second passes, whoever asks. A frame the engine cannot show to be the
// service's needs the user's click or key, and one click opens the browser once at most, by
// whichever way it asks (a new window, a top-level navigation).
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/web_view.h"

namespace zelk {

using platform::Initiator;
using platform::Requester;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds external_open_interval{1000};

// Thread-safe: WebView2 raises NewWindowRequested on the UI thread, but the Windows backend hands
// each request on to a short-lived thread of its own (a slow browser start never holds up the page).
class ExternalOpenLimit {
 public:
  explicit ExternalOpenLimit(SteadyClock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // True when a request may go to the browser now; a refused one does not count.
  // Requester::service and Requester::unknown pass without a click (the service's own sign-in
  // goes out by script and by redirect, and WebView2 cannot tell it from a frame's); a
  // Requester::other_frame needs `user_initiated` and, where the backend counts the user's inputs,
  // one that no earlier admitted request used.
  bool admit(const Initiator& initiator);

 private:
  SteadyClock now_;
  std::mutex lock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  std::uint64_t inputs_used_ = 0;
};

// A new window is never opened in the app: a target that `limit` admits goes to `open_external`;
// every other request is dropped.
void handle_new_window(const std::string& url, const Initiator& initiator, ExternalOpenLimit& limit,
                       const std::function<void(const std::string& url)>& open_external);

}  // namespace zelk
