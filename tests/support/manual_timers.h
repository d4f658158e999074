#pragma once
// One-shot timers on a clock that moves only when a test says so; callbacks run in time order.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "app/webview/offline_retry.h"

namespace zelk::testing {

class ManualTimers {
 public:
  RetryTimers timers() {
    return {[this](std::chrono::milliseconds delay, std::function<void()> callback) {
              const std::uint64_t id = ++last_id_;
              pending_[id] = {now_ + delay, std::move(callback)};
              return id;
            },
            [this](std::uint64_t id) { pending_.erase(id); }};
  }

  // Moves the clock on by `step`, running every callback that falls due on the way.
  void advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds end = now_ + step;
    while (true) {
      auto next = pending_.end();
      for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->second.due <= end && (next == pending_.end() || it->second.due < next->second.due)) next = it;
      }
      if (next == pending_.end()) break;
      now_ = next->second.due;
      std::function<void()> callback = std::move(next->second.callback);
      pending_.erase(next);
      callback();
    }
    now_ = end;
  }

  std::chrono::milliseconds now() const { return now_; }
  std::size_t pending() const { return pending_.size(); }

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::function<void()> callback;
  };
  std::map<std::uint64_t, Timer> pending_;
  std::uint64_t last_id_ = 0;
  std::chrono::milliseconds now_{0};
};

}  // namespace zelk::testing
