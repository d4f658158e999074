// One-shot UI-thread timers as Win32 thread timers: SetTimer without a window, so WM_TIMER reaches
// the callback through DispatchMessage in every loop of the UI thread (ours, a message box's, the
// web view build's pump).
#include "platform/ui_timer.h"

#include <windows.h>

#include "platform/pending_ui_timers.h"

namespace zelk::platform {
namespace {

// Keyed by the id Windows gave the timer.
PendingUiTimers<UINT_PTR>& pending_timers() {
  static PendingUiTimers<UINT_PTR> timers;
  return timers;
}

void CALLBACK fire(HWND, UINT, UINT_PTR system_id, DWORD) {
  KillTimer(nullptr, system_id);  // Windows timers repeat
  if (const auto callback = pending_timers().take_fired(system_id)) callback();
}

UINT timer_interval(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return USER_TIMER_MINIMUM;
  if (delay.count() >= USER_TIMER_MAXIMUM) return USER_TIMER_MAXIMUM;
  return static_cast<UINT>(delay.count());
}

}  // namespace

std::uint64_t start_ui_timer(std::chrono::milliseconds delay, std::function<void()> callback) {
  auto& timers = pending_timers();
  const std::uint64_t id = timers.next_id();
  // Without a window Windows picks the timer's id. Should it refuse (no user objects left), the
  // callback never runs and the id stands for nothing, which cancel_ui_timer accepts.
  const UINT_PTR system_id = SetTimer(nullptr, 0, timer_interval(delay), fire);
  if (system_id != 0) timers.add(id, system_id, std::move(callback));
  return id;
}

void cancel_ui_timer(std::uint64_t id) {
  if (const auto system_id = pending_timers().cancel(id)) KillTimer(nullptr, *system_id);
}

}  // namespace zelk::platform
