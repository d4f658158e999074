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
  // A change by the page, or the stop, ends a wait for input at once.
  state.set_on_change([&watcher] { watcher.wake(); });
  {
    const std::stop_callback wake_on_stop(stop, [&watcher] { watcher.wake(); });
    while (!stop.stop_requested()) {
      if (watcher.pass(state)) {
        platform::sleep_between_polls(key_watch_interval);
        // Passes stay at least an interval apart; one with nothing new to read would post nothing.
        watcher.wait_for_input();
      } else {
        // The next pass runs as soon as the page gives something to watch.
        watcher.pause_probe();
        state.wait_until_watching(stop);
      }
    }
  }
  state.set_on_change({});
}

}  // namespace zelk
