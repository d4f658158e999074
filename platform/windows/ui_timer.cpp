// One-shot UI-thread timers as Win32 thread timers: SetTimer without a window, so WM_TIMER reaches
// the callback through DispatchMessage in every loop of the UI thread (ours, a message box's, the
// web view build's pump).
#include "platform/ui_timer.h"

#include <windows.h>

#include <map>

namespace zelk::platform {
namespace {

struct PendingTimer {
  std::uint64_t id;
  std::function<void()> callback;
};

// Windows' timer id -> ours and the callback, for the timers that have not fired. UI thread only.
std::map<UINT_PTR, PendingTimer>& pending_timers() {
  static std::map<UINT_PTR, PendingTimer> timers;
  return timers;
}

void CALLBACK fire(HWND, UINT, UINT_PTR system_id, DWORD) {
  KillTimer(nullptr, system_id);  // Windows timers repeat
  auto& timers = pending_timers();
  const auto found = timers.find(system_id);
  if (found == timers.end()) return;
  // Off the list before it runs: the callback may start or cancel timers.
  const std::function<void()> callback = std::move(found->second.callback);
  timers.erase(found);
  callback();
}

UINT timer_interval(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return USER_TIMER_MINIMUM;
  if (delay.count() >= USER_TIMER_MAXIMUM) return USER_TIMER_MAXIMUM;
  return static_cast<UINT>(delay.count());
}

}  // namespace

std::uint64_t start_ui_timer(std::chrono::milliseconds delay, std::function<void()> callback) {
  static std::uint64_t last_id = 0;
  const std::uint64_t id = ++last_id;
  // Without a window Windows picks the timer's id. Should it refuse (no user objects left), the
  // callback never runs and the id stands for nothing, which cancel_ui_timer accepts.
  const UINT_PTR system_id = SetTimer(nullptr, 0, timer_interval(delay), fire);
  if (system_id != 0) pending_timers()[system_id] = PendingTimer{id, std::move(callback)};
  return id;
}

void cancel_ui_timer(std::uint64_t id) {
  auto& timers = pending_timers();
  for (auto timer = timers.begin(); timer != timers.end(); ++timer) {
    if (timer->second.id != id) continue;
    KillTimer(nullptr, timer->first);
    timers.erase(timer);
    return;
  }
}

}  // namespace zelk::platform
