#pragma once
// The engine's process that ran the page ended (a crash, a kill, no memory): the page the user was
// on is loaded again, but a page that keeps ending its process is not loaded in a loop.
#include <chrono>
#include <deque>

#include "app/webview/external_open_limit.h"
#include "app/webview/offline_retry.h"

namespace zelk {

inline constexpr unsigned web_process_reloads_allowed = 3;
inline constexpr std::chrono::seconds web_process_reload_window{60};

// UI thread only, as the web view's reports and OfflineRetry are.
class WebProcessRecovery {
 public:
  explicit WebProcessRecovery(OfflineRetry& retry, SteadyClock now = std::chrono::steady_clock::now)
      : retry_(retry), now_(std::move(now)) {}

  // Reloads the page the user was on (the home page while the first is still loading), at most
  // three times within any minute; beyond that the offline page shows and takes over the tries.
  void process_failed();

 private:
  OfflineRetry& retry_;
  SteadyClock now_;
  std::deque<std::chrono::steady_clock::time_point> reloads_;
};

}  // namespace zelk
