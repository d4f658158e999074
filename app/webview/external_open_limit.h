#pragma once
// A page may send the user to the browser only when the user asked for it, and not in a flood:
// every request for a new window needs the user's click or key, and at most one a second passes.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zelk {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds external_open_interval{1000};

// Thread-safe: WebView2 raises NewWindowRequested on the UI thread, but the Windows backend hands
// each request on to a short-lived thread of its own (a slow browser start never holds up the page).
class ExternalOpenLimit {
 public:
  explicit ExternalOpenLimit(SteadyClock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // True when a request may go to the browser now; a refused one does not count.
  bool admit(bool user_initiated);

 private:
  SteadyClock now_;
  std::mutex lock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// A new window is never opened in the app: a user-initiated target that `limit` admits goes to
// `open_external`; every other request is dropped.
void handle_new_window(const std::string& url, bool user_initiated, ExternalOpenLimit& limit,
                       const std::function<void(const std::string& url)>& open_external);

}  // namespace zelk
