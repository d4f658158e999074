#include "app/keys/key_watcher_thread.h"

#include <utility>

namespace zelk {

KeyWatchCalls system_key_watch_calls(EventLoopProxy proxy) {
  KeyWatchCalls calls;
  calls.now = [] { return std::chrono::steady_clock::now(); };
  calls.send = [proxy = std::move(proxy)](AppEvent event) { (void)proxy.send(std::move(event)); };
  return calls;
}

void run_key_watcher(EventLoopProxy proxy, KeyWatchState& state) {
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();
  KeyWatcher watcher(*probe, system_key_watch_calls(std::move(proxy)));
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
