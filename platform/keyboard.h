#pragma once
// Global key state and the foreground window, as the key watcher polls them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zelk::platform {

// Bits of a key state, as GetAsyncKeyState gives them.
inline constexpr std::uint16_t key_down_now = 0x8000;
inline constexpr std::uint16_t key_pressed_since_last_query = 0x0001;

// One thread's view of the keyboard. Not thread-safe: the thread that opened it uses it.
class KeyProbe {
 public:
  virtual ~KeyProbe() = default;

  // A poll pass begins: the answers up to the next call may come from one reading of the keyboard.
  virtual void begin_pass() = 0;
  // Nothing is asked until the next `begin_pass`, which may be long in coming: a probe that listens
  // to events may stop listening meanwhile.
  virtual void pause() {}
  // Blocks until the keyboard may have changed since the last pass, or `wake` is called. A probe
  // that cannot tell returns at once, and the watcher polls at every interval.
  virtual void wait_for_input() {}
  // Ends a `wait_for_input` at once or makes the next one return at once. Any thread may call it.
  virtual void wake() {}
  // The state of a Windows virtual-key code: `key_down_now` and `key_pressed_since_last_query`.
  virtual std::uint16_t key_state(std::uint8_t virtual_key) = 0;
  // The class name of the foreground window as UTF-8; empty when there is none or it cannot be read.
  virtual std::string foreground_class_name() = 0;
};

// The system's probe. Windows: GetAsyncKeyState and GetClassNameW. Linux: a display connection of its
// own to the X server, key symbols looked up by a table per virtual-key code, the class part of
// WM_CLASS of _NET_ACTIVE_WINDOW, keys from XInput2 raw events (every bit, the side buttons too);
// where the server has no XInput 2.1 (or ZELK_KEY_PROBE is "keymap") from XQueryKeymap, which never
// sets `key_pressed_since_last_query` and cannot see the side buttons. One line on standard error
// names the one in use. Without a connection every key reads as up and there is no foreground window.
std::unique_ptr<KeyProbe> open_key_probe();

// Sleeps about `duration` between two polls. On Windows a plain Sleep would round 8 ms up to the
// system timer tick (often 15.6 ms), so a high-resolution timer is used where there is one.
void sleep_between_polls(std::chrono::nanoseconds duration);

}  // namespace zelk::platform
