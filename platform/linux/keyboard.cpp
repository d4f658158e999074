#include "platform/keyboard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>

#include "platform/linux/x11_key_symbols.h"
#include "platform/linux/xinput_raw_keys.h"
#include "platform/unicode.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToError
#include <X11/Xutil.h>
// Xlibint.h defines these as macros.
#undef min
#undef max

// Keys come from XInput2 raw events where the server has them (see xinput_raw_keys.h), which give
// bit 0 of GetAsyncKeyState and the side buttons too. Otherwise, or when ZELK_KEY_PROBE=keymap (for
// the tests: Xvfb cannot switch XInput off), from XQueryKeymap and XQueryPointer once per pass: the
// server keeps the state of every key but no history, so a key that goes down and up between two
// polls is not seen, and the core pointer state has no bit for the side buttons.

namespace zelk::platform {
namespace {

// Left, right, middle and the side buttons; the side buttons have no bit in the core pointer state.
struct PointerButton {
  std::uint8_t virtual_key;
  unsigned int button;
  unsigned int mask;
};
constexpr PointerButton pointer_buttons[] = {
    {0x01, 1, Button1Mask}, {0x02, 3, Button3Mask}, {0x04, 2, Button2Mask}, {0x05, 8, 0}, {0x06, 9, 0}};

enum class KeySource { raw_events, keymap_polls };

// A key symbol may sit on more than one key (the modifier keys often do).
constexpr std::size_t max_keycodes = 4;
using Keycodes = std::array<KeyCode, max_keycodes>;  // 0 ends the list: X keycodes start at 8

// Errors of our own connection (a window that closed while we read it) are expected and swallowed
// here, so that the process-wide error handler, which the window shell owns, never sees them.
Bool swallow_error(Display*, XErrorEvent*, xError*) { return False; }

class X11KeyProbe final : public KeyProbe {
 public:
  explicit X11KeyProbe(KeySource wanted) : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    for (int code = BadRequest; code <= BadImplementation; ++code) XESetWireToError(display_, code, swallow_error);
    root_ = DefaultRootWindow(display_);
    net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    for (const PointerButton& button : pointer_buttons) {
      button_masks_[button.virtual_key] = button.mask;
      buttons_[button.virtual_key] = button.button;
    }
    // With XKB the server tells of keymap changes only to those who ask; without it, by MappingNotify.
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display_, &opcode, &xkb_event_base_, &error_base, &major, &minor)) {
      constexpr unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(display_, XkbUseCoreKbd, changes, changes);
    } else {
      xkb_event_base_ = -1;
    }
    if (wanted == KeySource::raw_events) {
      raw_keys_ = XInputRawKeys::listen(display_);
    }
    resolve_keycodes();
  }
  ~X11KeyProbe() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  X11KeyProbe(const X11KeyProbe&) = delete;
  X11KeyProbe& operator=(const X11KeyProbe&) = delete;

  bool connected() const { return display_ != nullptr; }
  bool has_raw_events() const { return raw_keys_ != nullptr; }

  void begin_pass() override {
    keymap_read_ = false;
    pointer_read_ = false;
    events_read_ = false;
  }

  void pause() override {
    if (raw_keys_ != nullptr) raw_keys_->pause();
  }
  void wait_for_input() override {
    if (raw_keys_ != nullptr) raw_keys_->wait();
  }
  void wake() override {
    if (raw_keys_ != nullptr) raw_keys_->wake();
  }

  std::uint16_t key_state(std::uint8_t virtual_key) override {
    if (display_ == nullptr) return 0;
    if (raw_keys_ != nullptr) return raw_key_state(virtual_key);
    if (const unsigned int mask = button_masks_[virtual_key]) return (read_pointer() & mask) != 0 ? key_down_now : 0;
    // Read first: a mapping change that came with it may give this code its keys.
    const char* keymap = read_keymap();
    const Keycodes& codes = keycodes_[virtual_key];
    for (KeyCode code : codes) {
      if (code == 0) break;
      if ((keymap[code >> 3] >> (code & 7)) & 1) return key_down_now;
    }
    return 0;
  }

  std::string foreground_class_name() override {
    if (display_ == nullptr) return {};
    const Window active = active_window();
    if (active == None) return {};
    XClassHint hint{};
    if (XGetClassHint(display_, active, &hint) == 0) return {};
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    // WM_CLASS is meant to be Latin-1 but is whatever the client wrote; hand on valid UTF-8 only.
    if (!is_valid_utf8(name)) name = utf16_to_utf8(utf8_to_utf16(name));
    return name;
  }

 private:
  Window active_window() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, root_, net_active_window_, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &remaining, &data) != Success) {
      return None;
    }
    Window window = None;
    // Format 32 comes as an array of long, whatever the size of long.
    if (data != nullptr && type == XA_WINDOW && format == 32 && count == 1) {
      window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return window;
  }

  const char* read_keymap() {
    if (!keymap_read_) {
      XQueryKeymap(display_, keymap_);
      keymap_read_ = true;
      follow_events();
    }
    return keymap_;
  }

  std::uint16_t raw_key_state(std::uint8_t virtual_key) {
    if (!events_read_) {
      if (raw_keys_->paused()) raw_keys_->resume();
      follow_events();
      events_read_ = true;
    }
    std::uint64_t& mark = read_marks_[virtual_key];
    if (const unsigned int button = buttons_[virtual_key]) return raw_keys_->button_state(button, mark);
    const Keycodes& codes = keycodes_[virtual_key];
    const auto end = std::find(codes.begin(), codes.end(), KeyCode{0});
    return raw_keys_->keys_state(std::span<const KeyCode>(codes.begin(), end), mark);
  }

  unsigned int read_pointer() {
    if (!pointer_read_) {
      Window root = None, child = None;
      int root_x = 0, root_y = 0, x = 0, y = 0;
      pointer_mask_ = 0;
      if (!XQueryPointer(display_, root_, &root, &child, &root_x, &root_y, &x, &y, &pointer_mask_)) pointer_mask_ = 0;
      pointer_read_ = true;
    }
    return pointer_mask_;
  }

  // Raw key events, and keymap changes: the table is rebuilt only when the server reports one.
  void follow_events() {
    bool changed = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (raw_keys_ != nullptr && raw_keys_->take(event)) continue;
      if (event.type == MappingNotify && event.xmapping.request != MappingPointer) {
        XRefreshKeyboardMapping(&event.xmapping);
        changed = true;
      } else if (xkb_event_base_ >= 0 && event.type == xkb_event_base_) {
        const int kind = reinterpret_cast<const XkbAnyEvent*>(&event)->xkb_type;
        if (kind == XkbMapNotify || kind == XkbNewKeyboardNotify) changed = true;
      }
    }
    if (changed) resolve_keycodes();
  }

  // For each symbol the keys that give it unshifted, or else shifted (the keypad digits).
  void resolve_keycodes() {
    for (Keycodes& codes : keycodes_) codes.fill(0);
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(display_, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (map == nullptr) return;
    for (const x11::KeySymbols& entry : x11::key_symbols) {
      Keycodes& codes = keycodes_[entry.virtual_key];
      std::size_t used = 0;
      for (KeySym symbol : entry.symbols) {
        if (symbol == NoSymbol) continue;
        for (int level = 0; level < 2 && level < per_code; ++level) {
          bool found = false;
          for (int code = min_code; code <= max_code && used < max_keycodes; ++code) {
            if (map[(code - min_code) * per_code + level] != symbol) continue;
            found = true;
            if (std::find(codes.begin(), codes.begin() + used, code) == codes.begin() + used) {
              codes[used++] = static_cast<KeyCode>(code);
            }
          }
          if (found) break;
        }
      }
    }
    XFree(map);
  }

  Display* display_;
  std::unique_ptr<XInputRawKeys> raw_keys_;
  Window root_ = None;
  Atom net_active_window_ = None;
  int xkb_event_base_ = -1;
  std::array<Keycodes, 256> keycodes_{};
  std::array<unsigned int, 256> button_masks_{};
  // The X button of each mouse code, 0 for a key.
  std::array<unsigned int, 256> buttons_{};
  // Per code, the press count of the raw events at its last read: bit 0 is "pressed since then".
  std::array<std::uint64_t, 256> read_marks_{};
  char keymap_[32] = {};
  unsigned int pointer_mask_ = 0;
  bool keymap_read_ = false;
  bool pointer_read_ = false;
  bool events_read_ = false;
};

// One line at start, so a user's report tells which probe ran.
void say_which_probe(const X11KeyProbe& probe, KeySource wanted) {
  const char* line = "ZelkVoice: keys: no X display, every key reads as up\n";
  if (probe.connected() && probe.has_raw_events()) {
    line = "ZelkVoice: keys: XInput2 raw events\n";
  } else if (probe.connected() && wanted == KeySource::keymap_polls) {
    line = "ZelkVoice: keys: XQueryKeymap polls (ZELK_KEY_PROBE=keymap)\n";
  } else if (probe.connected()) {
    line = "ZelkVoice: keys: XQueryKeymap polls (the X server has no XInput 2.1)\n";
  }
  std::fputs(line, stderr);
}

}  // namespace

std::unique_ptr<KeyProbe> open_key_probe() {
  const char* forced = std::getenv("ZELK_KEY_PROBE");
  const KeySource wanted =
      forced != nullptr && std::strcmp(forced, "keymap") == 0 ? KeySource::keymap_polls : KeySource::raw_events;
  auto probe = std::make_unique<X11KeyProbe>(wanted);
  say_which_probe(*probe, wanted);
  return probe;
}

void sleep_between_polls(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace zelk::platform
