#pragma once
// Keys and pointer buttons as XInput2 raw events tell of them, whatever window has the focus.
// Supports: down now and "pressed since the last read" per key, so a press and release between two
// reads is seen; every pointer button (the side buttons 8 and 9 too). Cannot: tell two keyboards'
// presses of one keycode apart (the first release reads as up), or see input while paused.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <X11/Xlib.h>

namespace zelk::platform {

class XInputRawKeys {
 public:
  // Selects raw key and button events of the master devices on the root window and reads the
  // keyboard and pointer as they are now; nullptr when the server has no XInput 2.1 or later.
  static std::unique_ptr<XInputRawKeys> listen(Display* display);
  XInputRawKeys(Display* display, int opcode);
  ~XInputRawKeys();
  XInputRawKeys(const XInputRawKeys&) = delete;
  XInputRawKeys& operator=(const XInputRawKeys&) = delete;

  // Every event taken off the queue passes through here, in order: true when it was a raw event of
  // ours. Those already queued when the keyboard was last read are in that reading and count no more.
  bool take(XEvent& event);

  // Stops the server sending events until `resume`; what happens meanwhile is not seen.
  void pause();
  // Selects the events again and reads the keyboard and pointer anew.
  void resume();
  bool paused() const { return paused_; }

  // Blocks until an event may have come or `wake` is called; at once when one is queued already,
  // or while paused (none would come).
  void wait();
  // Any thread.
  void wake();

  // Bit 15: one of `keycodes` is down; bit 0: one of them was pressed after `mark`, which moves on.
  std::uint16_t keys_state(std::span<const KeyCode> keycodes, std::uint64_t& mark) const;
  std::uint16_t button_state(unsigned int button, std::uint64_t& mark) const;

 private:
  bool select(bool on);
  void read_current_state();

  // The number of presses counted so far stamps each press, so a mark tells which came after it.
  struct Input {
    bool down = false;
    std::uint64_t pressed_at = 0;
  };
  void count(Input& input, bool down);
  std::uint16_t state_after(const Input& input, std::uint64_t mark) const;

  Display* display_;
  int opcode_;
  // Counts wakes, so one that comes before the wait is not lost.
  int wake_fd_;
  bool paused_ = false;
  // Events in the queue that are older than the last reading of the keyboard.
  int stale_events_ = 0;
  std::uint64_t presses_ = 0;
  std::array<Input, 256> keys_{};
  // X buttons 1 to 31; 4 to 7 are the wheels.
  std::array<Input, 32> buttons_{};
};

}  // namespace zelk::platform
