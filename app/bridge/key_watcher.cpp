#include "app/bridge/key_watcher.h"

namespace zelk {

void run_key_watcher(EventLoopProxy proxy, KeyWatchState& state) {
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();
  SteadyClock clock;
  ProxySender sender(std::move(proxy));
  KeyWatcher watcher(*probe, clock, sender);
  for (;;) run_key_watcher_until(watcher, state, std::stop_token{});
}

void run_key_watcher_until(KeyWatcher& watcher, KeyWatchState& state, std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (watcher.pass(state)) {
      platform::sleep_between_polls(key_watch_interval);
    } else {
      // The next pass runs as soon as the page gives something to watch.
      watcher.pause_probe();
      state.wait_until_watching(stop);
    }
  }
}

}  // namespace zelk
