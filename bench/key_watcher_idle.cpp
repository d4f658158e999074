// Runs the real key watcher thread for a while, for measuring its CPU time with /usr/bin/time -v.
//   zelk_key_watcher_idle SECONDS [empty|eight|busy]
// empty: no watched key, typing detection off. eight: 8 watched keys (push-to-talk and the like) and
// typing detection on. busy: 64 watched keys and typing detection on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app/keys/key_watcher_thread.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const char* mode = argc > 2 ? argv[2] : "empty";

  auto queue = std::make_shared<zelk::EventQueue>();
  // Lives to the end of the process, like the app's.
  auto* state = new zelk::KeyWatchState;
  if (std::strcmp(mode, "busy") == 0) {
    std::vector<std::uint8_t> keys;
    for (int code = 1; keys.size() < 64; code += 4) keys.push_back(static_cast<std::uint8_t>(code));
    state->replace_watched_keys(keys);
    state->set_typing_detection(true);
  } else if (std::strcmp(mode, "eight") == 0) {
    // Ctrl, Shift, Alt, Caps Lock, V, B, the side buttons.
    state->replace_watched_keys({0x11, 0x10, 0x12, 0x14, 0x56, 0x42, 0x05, 0x06});
    state->set_typing_detection(true);
  }
  std::thread([queue, state] { zelk::run_key_watcher(zelk::EventLoopProxy(queue), *state); }).detach();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::fflush(stdout);
  // The watcher never ends; neither does it need to.
  std::_Exit(0);
}
