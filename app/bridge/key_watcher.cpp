#include "app/bridge/key_watcher.h"

namespace zelk {

void run_key_watcher(EventLoopProxy proxy, KeyWatchState& state) {
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();
  SteadyClock clock;
  ProxySender sender(std::move(proxy));
  KeyWatcher watcher(*probe, clock, sender);
  const std::atomic<bool> never{false};
  for (;;) run_key_watcher_until(watcher, state, never);
}

void run_key_watcher_until(KeyWatcher& watcher, KeyWatchState& state, const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) {
    watcher.pass(state);
    platform::sleep_between_polls(key_watch_interval);
  }
}

}  // namespace zelk
