// Runs the real key watcher thread for a while, for measuring its CPU time with /usr/bin/time -v.
//   zelk_key_watcher_idle SECONDS [empty|busy]
// empty: no watched key, typing detection off. busy: 64 watched keys and typing detection on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app/bridge/key_watcher.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const bool busy = argc > 2 && std::strcmp(argv[2], "busy") == 0;

  auto queue = std::make_shared<zelk::EventQueue>();
  // Lives to the end of the process, like the app's.
  auto* state = new zelk::KeyWatchState;
  if (busy) {
    std::vector<std::uint8_t> keys;
    for (int code = 1; keys.size() < 64; code += 4) keys.push_back(static_cast<std::uint8_t>(code));
    state->replace_watched_keys(keys);
    state->set_typing_detection(true);
  }
  std::thread([queue, state] { zelk::run_key_watcher(zelk::EventLoopProxy(queue), *state); }).detach();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::fflush(stdout);
  // The watcher never ends; neither does it need to.
  std::_Exit(0);
}
