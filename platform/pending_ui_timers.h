#pragma once
// What both UI-timer backends keep: the timers that have not fired, with the system's id of each
// and its callback. UI thread only, as the timers themselves.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace zelk::platform {

template <typename SystemId>
class PendingUiTimers {
 public:
  // Our ids are never 0 and never reused.
  std::uint64_t next_id() { return ++last_id_; }

  void add(std::uint64_t id, SystemId system, std::function<void()> callback) {
    timers_[id] = Entry{system, std::move(callback)};
  }

  // The callback of the timer the system fired, taken off the list before it runs (it may start or
  // cancel timers); empty when that timer was cancelled.
  std::function<void()> take_fired(SystemId system) {
    for (auto timer = timers_.begin(); timer != timers_.end(); ++timer) {
      if (timer->second.system != system) continue;
      std::function<void()> callback = std::move(timer->second.callback);
      timers_.erase(timer);
      return callback;
    }
    return {};
  }

  // The system's id of a timer that has not fired yet, to be stopped; nothing for an unknown id.
  std::optional<SystemId> cancel(std::uint64_t id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return std::nullopt;
    const SystemId system = found->second.system;
    timers_.erase(found);
    return system;
  }

 private:
  struct Entry {
    SystemId system{};
    std::function<void()> callback;
  };
  std::map<std::uint64_t, Entry> timers_;
  std::uint64_t last_id_ = 0;
};

}  // namespace zelk::platform
