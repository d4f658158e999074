#include "platform/linux/xinput_raw_keys.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include <X11/extensions/XInput2.h>

#include "platform/keyboard.h"

namespace zelk::platform {
namespace {

// Raw events of every master device on the root window reach us whichever window has the focus;
// from XInput 2.1 on even while another client (a full-screen game) holds a grab, so an older
// server gets the keymap polls instead.
constexpr int wanted_major = 2;
constexpr int wanted_minor = 2;
constexpr int least_minor = 1;

}  // namespace

std::unique_ptr<XInputRawKeys> XInputRawKeys::listen(Display* display) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) return nullptr;
  int major = wanted_major, minor = wanted_minor;
  if (XIQueryVersion(display, &major, &minor) != Success) return nullptr;
  if (major < wanted_major || (major == wanted_major && minor < least_minor)) return nullptr;
  auto keys = std::make_unique<XInputRawKeys>(display, opcode);
  if (!keys->select(true)) return nullptr;
  keys->read_current_state();
  return keys;
}

XInputRawKeys::XInputRawKeys(Display* display, int opcode)
    : display_(display), opcode_(opcode), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

XInputRawKeys::~XInputRawKeys() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

void XInputRawKeys::wait() {
  if (paused_ || wake_fd_ < 0) return;
  // Also moves events that a reply brought along into the queue, where poll cannot see them.
  if (XEventsQueued(display_, QueuedAfterReading) > 0) return;
  pollfd sources[] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (poll(sources, 2, -1) < 0 && errno == EINTR) {
  }
  std::uint64_t wakes = 0;
  if (read(wake_fd_, &wakes, sizeof wakes) < 0) wakes = 0;  // nothing to clear
}

void XInputRawKeys::wake() {
  const std::uint64_t one = 1;
  if (wake_fd_ >= 0 && write(wake_fd_, &one, sizeof one) < 0) {
    // The counter is full: a wake is pending anyway.
  }
}

bool XInputRawKeys::select(bool on) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) {
    for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease}) XISetMask(bits, type);
  }
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  return XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1) == Success;
}

// Keys and buttons held before we listened sent no press; the server's state has them.
void XInputRawKeys::read_current_state() {
  char keymap[32] = {};
  XQueryKeymap(display_, keymap);
  // Xlib queues every event that came before the reply; later button events only repeat the
  // pointer reading below.
  stale_events_ = XEventsQueued(display_, QueuedAlready);
  for (std::size_t code = 0; code < keys_.size(); ++code) keys_[code].down = ((keymap[code >> 3] >> (code & 7)) & 1) != 0;

  for (Input& button : buttons_) button.down = false;
  int pointer = 0;
  if (!XIGetClientPointer(display_, None, &pointer)) return;
  Window root = None, child = None;
  double root_x = 0, root_y = 0, x = 0, y = 0;
  XIButtonState pressed{};
  XIModifierState modifiers{};
  XIGroupState group{};
  if (XIQueryPointer(display_, pointer, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &x, &y, &pressed,
                     &modifiers, &group)) {
    for (std::size_t button = 0; button < buttons_.size() && button < std::size_t(pressed.mask_len) * 8; ++button) {
      buttons_[button].down = XIMaskIsSet(pressed.mask, button) != 0;
    }
  }
  if (pressed.mask != nullptr) XFree(pressed.mask);
}

bool XInputRawKeys::take(XEvent& event) {
  const bool counts = stale_events_ == 0;
  if (!counts) --stale_events_;
  XGenericEventCookie& cookie = event.xcookie;
  if (cookie.type != GenericEvent || cookie.extension != opcode_) return false;
  if (!XGetEventData(display_, &cookie)) return true;
  if (counts) {
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    const bool key = cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease;
    const bool down = cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawButtonPress;
    // Raw events carry the device's own numbers: keycodes as in the keymap, buttons before the
    // pointer mapping (as Windows reads the physical buttons).
    if (raw->detail >= 0) {
      const auto index = static_cast<std::size_t>(raw->detail);
      if (key && index < keys_.size()) count(keys_[index], down);
      if (!key && index < buttons_.size()) count(buttons_[index], down);
    }
  }
  XFreeEventData(display_, &cookie);
  return true;
}

void XInputRawKeys::count(Input& input, bool down) {
  if (down) input.pressed_at = ++presses_;
  input.down = down;
}

void XInputRawKeys::pause() {
  if (paused_) return;
  select(false);
  XFlush(display_);
  paused_ = true;
}

void XInputRawKeys::resume() {
  if (!paused_) return;
  select(true);
  read_current_state();
  paused_ = false;
}

std::uint16_t XInputRawKeys::state_after(const Input& input, std::uint64_t mark) const {
  return static_cast<std::uint16_t>((input.down ? key_down_now : 0) |
                                    (input.pressed_at > mark ? key_pressed_since_last_query : 0));
}

std::uint16_t XInputRawKeys::keys_state(std::span<const KeyCode> keycodes, std::uint64_t& mark) const {
  std::uint16_t state = 0;
  for (KeyCode code : keycodes) state |= state_after(keys_[code], mark);
  mark = presses_;
  return state;
}

std::uint16_t XInputRawKeys::button_state(unsigned int button, std::uint64_t& mark) const {
  const std::uint16_t state = button < buttons_.size() ? state_after(buttons_[button], mark) : 0;
  mark = presses_;
  return state;
}

}  // namespace zelk::platform
