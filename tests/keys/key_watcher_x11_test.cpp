// The X11 key probe against a real X server: keys pressed with xdotool, windows of our own put in
// front through _NET_ACTIVE_WINDOW (there is no window manager to do it). Run twice: with XInput2 raw
// events, and with ZELK_KEY_PROBE=keymap for the XQueryKeymap fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/event_queue.h"
#include "app/keys/key_watcher.h"
#include "app/keys/key_watcher_thread.h"
#include "platform/keyboard.h"
#include "tests/support/key_probe_checks.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace zelk {
namespace {

using testing::eventually;
using testing::reads_down;

using namespace std::chrono_literals;

bool keymap_probe_forced() {
  const char* forced = std::getenv("ZELK_KEY_PROBE");
  return forced != nullptr && std::strcmp(forced, "keymap") == 0;
}

void xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class X11Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') GTEST_SKIP() << "DISPLAY is not set: this test needs an X server";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "cannot open DISPLAY " << name;
    root_ = DefaultRootWindow(display_);
    active_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    ::testing::internal::CaptureStderr();
    probe_ = platform::open_key_probe();
    start_line_ = ::testing::internal::GetCapturedStderr();
    raw_events_ = start_line_.find("XInput2 raw events") != std::string::npos;
  }
  void TearDown() override {
    probe_.reset();
    if (display_ == nullptr) return;
    XDeleteProperty(display_, root_, active_);
    XCloseDisplay(display_);
  }

  // res_class nullptr: a window without WM_CLASS.
  Window make_window(const char* res_class) {
    const Window window = XCreateSimpleWindow(display_, root_, 0, 0, 100, 100, 0, 0, 0);
    if (res_class != nullptr) {
      XClassHint hint;
      std::string name = "zelk-test";
      std::string klass = res_class;
      hint.res_name = name.data();
      hint.res_class = klass.data();
      XSetClassHint(display_, window, &hint);
    }
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
  }
  void put_in_front(Window window) {
    const unsigned long value = window;
    XChangeProperty(display_, root_, active_, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display_, False);
  }

  Display* display_ = nullptr;
  Window root_ = None;
  Atom active_ = None;
  std::unique_ptr<platform::KeyProbe> probe_;
  std::string start_line_;
  // Taps and the side buttons are seen only with raw events.
  bool raw_events_ = false;
};

// Xvfb has XInput2, so the fallback runs only when forced.
TEST_F(X11Probe, StartLineNamesTheProbe) {
  EXPECT_EQ(start_line_, keymap_probe_forced() ? "ZelkVoice: keys: XQueryKeymap polls (ZELK_KEY_PROBE=keymap)\n"
                                               : "ZelkVoice: keys: XInput2 raw events\n");
}

TEST_F(X11Probe, ForegroundClassIsTheClassPartOfWmClass) {
  const Window game = make_window("grcWindow");
  const Window other_case = make_window("GrcWindow");
  const Window nameless = make_window(nullptr);
  const Window gone = make_window("grcWindow");
  XDestroyWindow(display_, gone);
  XSync(display_, False);

  struct Row {
    const char* name;
    Window front;
    std::string expected;
  };
  const Row rows[] = {
      {"game window", game, "grcWindow"}, {"other letter case", other_case, "GrcWindow"},
      {"no WM_CLASS", nameless, ""},      {"a window that no longer exists", gone, ""},
      {"no active window", None, ""},     {"game window again", game, "grcWindow"},
  };
  for (const Row& row : rows) {
    put_in_front(row.front);
    EXPECT_EQ(probe_->foreground_class_name(), row.expected) << row.name;
  }
  XDeleteProperty(display_, root_, active_);
  XSync(display_, False);
  EXPECT_EQ(probe_->foreground_class_name(), "") << "no _NET_ACTIVE_WINDOW at all";
}

TEST_F(X11Probe, KeysReadDownByTheirWindowsCodes) {
  struct Row {
    const char* key;
    std::vector<std::uint8_t> down;
    std::vector<std::uint8_t> up;
  };
  const Row rows[] = {
      {"a", {0x41}, {0x42, 0x10}},
      {"z", {0x5A}, {0x59}},
      {"5", {0x35}, {0x65}},
      {"space", {0x20}, {}},
      {"Return", {0x0D}, {}},
      {"KP_Enter", {0x0D}, {}},
      {"BackSpace", {0x08}, {}},
      {"Tab", {0x09}, {}},
      {"Delete", {0x2E}, {0x6E}},
      {"Left", {0x25}, {0x64}},
      {"Shift_L", {0x10, 0xA0}, {0xA1, 0x11}},
      {"Shift_R", {0x10, 0xA1}, {0xA0}},
      {"Control_L", {0x11, 0xA2}, {0xA3, 0x12}},
      {"Control_R", {0x11, 0xA3}, {0xA2}},
      {"Alt_L", {0x12, 0xA4}, {0xA5}},
      {"Super_L", {0x5B}, {0x5C}},
      {"F1", {0x70}, {0x71}},
      {"F12", {0x7B}, {}},
      {"KP_Add", {0x6B}, {0xBB}},
      {"KP_Divide", {0x6F}, {0xBF}},
      {"semicolon", {0xBA}, {}},
      {"equal", {0xBB}, {}},
      {"comma", {0xBC}, {}},
      {"minus", {0xBD}, {0x6D}},
      {"slash", {0xBF}, {}},
      {"grave", {0xC0}, {}},
      {"bracketleft", {0xDB}, {}},
      {"backslash", {0xDC}, {}},
      {"apostrophe", {0xDE}, {}},
      {"Escape", {0x1B}, {}},
      {"KP_4", {0x64}, {0x25}},
      {"KP_Decimal", {0x6E}, {0x2E}},
      {"less", {0xE2}, {0xBC}},
      {"Pause", {0x13}, {0x03}},
      {"Home", {0x24}, {0x67}},
      {"Menu", {0x5D}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // By keycode where it can be told from a key symbol: by name xdotool presses Shift_L with Shift_R.
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(row.key));
    ASSERT_NE(code, 0) << "not in the test keymap";
    const std::string key = code >= 10 ? std::to_string(code) : std::string(row.key);
    xdotool("keydown " + key);
    for (std::uint8_t code : row.down) {
      EXPECT_TRUE(eventually([&] { return reads_down(*probe_, code); })) << "code " << int(code) << " not down";
    }
    for (std::uint8_t code : row.up) EXPECT_FALSE(reads_down(*probe_, code)) << "code " << int(code) << " down";
    xdotool("keyup " + key);
    for (std::uint8_t code : row.down) {
      EXPECT_TRUE(eventually([&] { return !reads_down(*probe_, code); })) << "code " << int(code) << " stuck";
    }
  }
}

// The core pointer state has no bit for the side buttons 8 and 9, so the fallback never sees them.
TEST_F(X11Probe, PointerButtonsReadAsMouseCodes) {
  struct Row {
    int button;
    std::uint8_t code;
    bool side;
  };
  const Row rows[] = {{1, 0x01, false}, {3, 0x02, false}, {2, 0x04, false}, {8, 0x05, true}, {9, 0x06, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE("button " + std::to_string(row.button));
    xdotool("mousedown " + std::to_string(row.button));
    if (row.side && !raw_events_) {
      std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(reads_down(*probe_, row.code));
    } else {
      EXPECT_TRUE(eventually([&] { return reads_down(*probe_, row.code); }));
    }
    for (const Row& other : rows) {
      if (other.code != row.code) {
        EXPECT_FALSE(reads_down(*probe_, other.code)) << "code " << int(other.code);
      }
    }
    xdotool("mouseup " + std::to_string(row.button));
    EXPECT_TRUE(eventually([&] { return !reads_down(*probe_, row.code); }));
  }
}

// A key symbol that the keymap lacks at start is found once a key is bound to it.
TEST_F(X11Probe, FollowsKeyboardMappingChanges) {
  int min_code = 0, max_code = 0, per_code = 0;
  XDisplayKeycodes(display_, &min_code, &max_code);
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
  ASSERT_NE(map, nullptr);
  int spare = 0;
  bool has_f20 = false;
  for (int code = max_code; code >= min_code; --code) {
    bool empty = true;
    for (int level = 0; level < per_code; ++level) {
      const KeySym symbol = map[(code - min_code) * per_code + level];
      if (symbol != NoSymbol) empty = false;
      if (symbol == XK_F20) has_f20 = true;
    }
    if (empty && spare == 0) spare = code;
  }
  XFree(map);
  ASSERT_FALSE(has_f20) << "the test keymap already has F20";
  ASSERT_NE(spare, 0) << "no free keycode to bind";

  EXPECT_FALSE(reads_down(*probe_, 0x83));
  KeySym f20 = XK_F20;
  XChangeKeyboardMapping(display_, spare, 1, &f20, 1);
  XSync(display_, False);
  xdotool("keydown F20");
  EXPECT_TRUE(eventually([&] { return reads_down(*probe_, 0x83); }));
  xdotool("keyup F20");
  EXPECT_TRUE(eventually([&] { return !reads_down(*probe_, 0x83); }));
  KeySym none = NoSymbol;
  XChangeKeyboardMapping(display_, spare, 1, &none, 1);
  XSync(display_, False);
}

// Bit 0 as GetAsyncKeyState gives it: pressed since this code's last read, whether still down or
// not, and cleared by the read. X keeps no press history, so the fallback never sets it.
TEST_F(X11Probe, PressedSinceTheLastReadBit) {
  const std::uint16_t down = platform::key_down_now;
  const std::uint16_t pressed = raw_events_ ? platform::key_pressed_since_last_query : 0;
  auto read = [&](std::uint8_t code) {
    probe_->begin_pass();
    return probe_->key_state(code);
  };
  struct Row {
    const char* name;
    const char* input;  // for xdotool
    std::uint8_t code;
    std::uint16_t first_read, second_read;
  };
  const Row rows[] = {
      {"a tap with no delay", "key --delay 0 a", 0x41, pressed, 0},
      {"a side-button click", "mousedown 8 mouseup 8", 0x05, pressed, 0},
      {"a tap of either Shift key, by the shared code", "key --delay 0 Shift_R", 0x10, pressed, 0},
      {"a key pressed and held", "keydown b", 0x42, static_cast<std::uint16_t>(down | pressed), down},
      {"the held key let go", "keyup b", 0x42, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    (void)read(row.code);
    xdotool(row.input);
    if (row.first_read != 0) {
      EXPECT_TRUE(eventually([&] { return read(row.code) == row.first_read; }));
    } else {
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(read(row.code), row.first_read);
    }
    EXPECT_EQ(read(row.code), row.second_read);
  }
}

// While paused the probe hears nothing; at the next pass it reads the keyboard anew, so a key let go
// meanwhile is not left down and one pressed meanwhile reads down.
TEST_F(X11Probe, ReadsTheKeyboardAnewAfterAPause) {
  xdotool("keydown c");
  EXPECT_TRUE(eventually([&] { return reads_down(*probe_, 0x43); }));
  probe_->pause();
  xdotool("keyup c keydown d");
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(reads_down(*probe_, 0x43));
  EXPECT_TRUE(reads_down(*probe_, 0x44));
  xdotool("keyup d");
  EXPECT_TRUE(eventually([&] { return !reads_down(*probe_, 0x44); }));
}

// Keeps what a pass posts; the clock is the steady one.
struct Recorder {
  std::vector<AppEvent> events;
  KeyWatchCalls calls() {
    return {.now = [] { return std::chrono::steady_clock::now(); },
            .send = [this](AppEvent event) { events.push_back(std::move(event)); }};
  }
};

// The pass over the real probe: push-to-talk with the game in front and with another window.
TEST_F(X11Probe, WatcherReportsKeysWithTheGameFlag) {
  const Window game = make_window("grcWindow");
  const Window other = make_window("GRCWINDOW");
  Recorder recorder;
  KeyWatcher watcher(*probe_, recorder.calls());
  const std::vector<std::uint8_t> watched = {0x41, 0x11};
  auto posts = [&](const AppEvent& expected) {
    return eventually([&] {
             recorder.events.clear();
             watcher.step(watched, false);
             return !recorder.events.empty();
           }) &&
           recorder.events == std::vector<AppEvent>{expected};
  };
  watcher.step(watched, false);

  put_in_front(game);
  xdotool("keydown a");
  EXPECT_TRUE(posts(AppEvent::Key{0x41, 1, 1}));
  xdotool("keyup a");
  EXPECT_TRUE(posts(AppEvent::Key{0x41, 0, 1}));

  put_in_front(other);
  xdotool("keydown Control_R");
  EXPECT_TRUE(posts(AppEvent::Key{0x11, 1, 0}));
  xdotool("keyup Control_R");
  EXPECT_TRUE(posts(AppEvent::Key{0x11, 0, 0}));
}

// A press and release between two passes: both in the one pass, with one game flag. The fallback
// sees nothing of it.
TEST_F(X11Probe, WatcherReportsATapInOnePass) {
  const Window game = make_window("grcWindow");
  put_in_front(game);
  Recorder recorder;
  KeyWatcher watcher(*probe_, recorder.calls());
  const std::vector<std::uint8_t> watched = {0x41, 0x05, 0x06};
  watcher.step(watched, false);
  struct Row {
    const char* input;
    std::uint8_t code;
  };
  const Row rows[] = {{"key --delay 0 a", 0x41}, {"mousedown 8 mouseup 8", 0x05}, {"mousedown 9 mouseup 9", 0x06}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    recorder.events.clear();
    xdotool(row.input);
    if (!raw_events_) {
      std::this_thread::sleep_for(50ms);
      watcher.step(watched, false);
      EXPECT_TRUE(recorder.events.empty());
      continue;
    }
    EXPECT_TRUE(eventually([&] {
      watcher.step(watched, false);
      return !recorder.events.empty();
    }));
    EXPECT_EQ(recorder.events, (std::vector<AppEvent>{AppEvent::Key{row.code, 1, 1}, AppEvent::Key{row.code, 0, 1}}));
  }
}

// The real loop over the real probe on a thread of its own while this thread plays the page: between
// passes the watcher waits for input (raw events), with the probe paused while nothing is watched,
// and the page's changes end either wait.
TEST_F(X11Probe, WatcherThreadWaitsAndResumes) {
  auto queue = std::make_shared<EventQueue>();
  KeyWatchState state;
  KeyWatcher watcher(*probe_, system_key_watch_calls(EventLoopProxy(queue)));
  std::jthread thread([&](std::stop_token stop) { run_key_watcher_until(watcher, state, stop); });
  // Long enough for the watcher to take up a change.
  auto settle = [] { std::this_thread::sleep_for(150ms); };
  auto posted = [&] {
    std::vector<AppEvent> events;
    while (auto event = queue->pop()) events.push_back(std::move(*event));
    return events;
  };
  auto posts = [&](const std::vector<AppEvent>& expected) {
    std::vector<AppEvent> events;
    eventually([&] {
      for (AppEvent& event : posted()) events.push_back(std::move(event));
      return events.size() >= expected.size();
    });
    settle();
    for (AppEvent& event : posted()) events.push_back(std::move(event));
    return events == expected;
  };
  using Key = AppEvent::Key;

  state.replace_watched_keys({0x41});
  settle();
  xdotool("keydown a");
  EXPECT_TRUE(posts({Key{0x41, 1, 0}}));
  xdotool("keyup a");
  EXPECT_TRUE(posts({Key{0x41, 0, 0}}));
  if (raw_events_) {
    xdotool("key --delay 0 a");
    EXPECT_TRUE(posts({Key{0x41, 1, 0}, Key{0x41, 0, 0}}));
  }
  // The watcher waits for input now; a new list must end that wait, or b would first be seen down.
  state.replace_watched_keys({0x41, 0x42});
  settle();
  xdotool("keydown b");
  EXPECT_TRUE(posts({Key{0x42, 1, 0}}));
  xdotool("keyup b");
  EXPECT_TRUE(posts({Key{0x42, 0, 0}}));

  state.replace_watched_keys({});
  settle();
  xdotool("key --delay 0 a keydown b");
  settle();
  EXPECT_TRUE(posted().empty());
  // b went down while the probe was paused: held when it becomes watched, so it owes nothing.
  state.replace_watched_keys({0x41, 0x42});
  settle();
  xdotool("keyup b");
  settle();
  EXPECT_TRUE(posted().empty());
  xdotool("keydown b");
  EXPECT_TRUE(posts({Key{0x42, 1, 0}}));
  state.replace_watched_keys({});
  EXPECT_TRUE(posts({Key{0x42, 0, 0}})) << "the owed release";
  xdotool("keyup b");

  state.set_typing_detection(true);
  settle();
  xdotool("type --delay 40 xy");
  EXPECT_TRUE(eventually([&] {
    const std::vector<AppEvent> events = posted();
    return !events.empty() && events.front().is<AppEvent::Typing>();
  }));
  thread.request_stop();
}

TEST(X11ProbeWithoutServer, ReadsEveryKeyUpAndNoForegroundWindow) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("DISPLAY", ":65000", 1);
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();
  if (saved != nullptr) {
    setenv("DISPLAY", previous.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  probe->begin_pass();
  for (int code = 0; code < 256; ++code) EXPECT_EQ(probe->key_state(static_cast<std::uint8_t>(code)), 0) << code;
  EXPECT_EQ(probe->foreground_class_name(), "");
}

}  // namespace
}  // namespace zelk
