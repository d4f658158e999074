#pragma once
// One poll pass of the key watcher: watched keys as AppEvent::Key, typing as AppEvent::Typing.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/core/app_event.h"
#include "app/keys/key_watch_state.h"
#include "platform/keyboard.h"

namespace zelk {

inline constexpr std::chrono::nanoseconds key_watch_interval{8'000'000};
// Typing is reported at most this often.
inline constexpr std::chrono::milliseconds typing_spacing{25};
// The class of the game's main window.
inline constexpr std::string_view game_window_class = "grcWindow";

// Backspace, Tab, Enter, Space, Delete, digits, letters, the keypad and the punctuation keys.
constexpr bool is_typing_key(std::uint8_t code) {
  return code == 8 || code == 9 || code == 13 || code == 32 || code == 46 || (code >= 48 && code <= 57) ||
         (code >= 65 && code <= 90) || (code >= 96 && code <= 111) || (code >= 186 && code <= 192) ||
         (code >= 219 && code <= 223);
}

// What a pass calls besides the probe.
struct KeyWatchCalls {
  // A clock that never goes back.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Where the pass posts its events; a failed post is the sender's business.
  std::function<void(AppEvent event)> send;
};

// Last known state of one watched key.
struct KeyState {
  std::uint8_t down = 0;
  std::uint8_t key = 0;
  // A press was posted and its release is still owed.
  std::uint8_t reported = 0;
  friend bool operator==(const KeyState&, const KeyState&) = default;
};

// The watcher thread's private state and its pass. Once its buffers have grown to the list's size a
// pass allocates nothing; it reserves room for the longest list the page can set.
class KeyWatcher {
 public:
  // Reads the clock once: typing is first reported `typing_spacing` after this moment.
  KeyWatcher(platform::KeyProbe& probe, KeyWatchCalls calls);

  // Copies the watched keys under their lock, reads the typing switch, then runs `step` on the copy.
  // False when no key was watched and typing detection was off: such a pass posts nothing, and
  // neither will the next until the page changes the state.
  bool pass(KeyWatchState& state);
  // The watcher is about to wait for such a change.
  void pause_probe() { probe_.pause(); }
  // Until the keyboard may have changed: a pass before that would post nothing and change nothing.
  void wait_for_input() { probe_.wait_for_input(); }
  // Ends that wait; any thread.
  void wake() { probe_.wake(); }
  // One pass over `watched_keys`, in the page's order.
  void step(std::span<const std::uint8_t> watched_keys, bool typing_detection);

  // In the order the keys were first seen.
  const std::vector<KeyState>& key_states() const { return key_states_; }

 private:
  enum class GameCache : std::uint8_t { not_asked, no, yes };

  void scan_typing();
  void post_owed_releases();
  void forget_unwatched();
  void poll(std::span<const std::uint8_t> watched_keys);
  std::uint8_t game_in_foreground(GameCache& cache);

  platform::KeyProbe& probe_;
  KeyWatchCalls calls_;

  std::vector<std::uint8_t> snapshot_;
  std::vector<KeyState> key_states_;
  // Index into `key_states_` by key code, -1 for none; rebuilt when records are forgotten.
  std::array<std::int16_t, 256> record_of_{};
  // Whether the code is in this pass's snapshot.
  std::array<bool, 256> watched_{};
  std::array<bool, 256> typing_down_{};
  std::chrono::steady_clock::time_point last_typing_;
};

}  // namespace zelk
