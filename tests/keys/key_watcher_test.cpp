/*
 * Drives the watcher one pass at a time with a scripted keyboard, foreground window and clock, so
 * no real input or waiting decides a result. Each scenario is a table of passes; the harness loads
 * a pass into the probe and the clock, calls step once, then compares the posted events, the codes
 * queried and how often the foreground window was asked for. One watcher lives through a whole
 * scenario, so what it recorded in one pass shapes the next, and the order of passes matters. The
 * last two tests step outside the tables to look at the kept records and at a pass fed from the
 * shared state.
 */
#include "app/keys/key_watcher.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

using namespace std::chrono_literals;

// The two bits are independent: held | tapped is a key that is down and also went down since the
// last query, tapped alone is one that is already up again.
constexpr std::uint16_t held = platform::key_down_now;
constexpr std::uint16_t tapped = platform::key_pressed_since_last_query;

// The arguments are easy to swap because all three are bytes: key(17, 0, 1) is the release of code
// 17 with the game in front.
AppEvent key(std::uint8_t code, std::uint8_t down, std::uint8_t game) { return AppEvent::Key{code, down, game}; }
const AppEvent typing = AppEvent::Typing{};

// What the keyboard and the screen look like during one pass, and what that pass must post.
struct Pass {
  // Order and repeats matter here: the polled keys must be queried, and their events posted, in
  // this order.
  std::vector<std::uint8_t> watched = {};
  // Every other key reads 0.
  std::map<std::uint8_t, std::uint16_t> keys = {};
  // Compared in full and in order, so leaving it out says that the pass must post nothing.
  std::vector<AppEvent> expected = {};
  // The game flag is expected as 1 just for the exact text grcWindow; the empty default stands for
  // no foreground window and gives 0.
  std::string front = "";
  // Shares its name with the event constant above: in the tables, .typing = true sets this switch,
  // while typing inside .expected is the event.
  bool typing = false;
  // The clock during the pass, after the watcher was made at 0 ms.
  int at_ms = 1000;
  // How often the pass may ask for the foreground window; -1: at most once, and never without a key event.
  int front_asks = -1;
};

struct Scenario {
  const char* name;
  // Run in order on the same watcher, so a pass relies on what the earlier ones left recorded.
  std::vector<Pass> passes;
};

// Answers like GetAsyncKeyState, including that bit 0 is cleared by the query that read it.
struct ScriptedProbe final : platform::KeyProbe {
  // Reading changes this map, since key_state strips bit 0; it has to be loaded again for each
  // pass that wants a tap.
  std::map<std::uint8_t, std::uint16_t> keys;
  std::string front;
  // Each query in call order with repeats, so that a key read twice or out of turn shows up.
  std::vector<std::uint8_t> queried;
  int front_asks = 0;

  void begin_pass() override {}
  std::uint16_t key_state(std::uint8_t code) override {
    queried.push_back(code);
    const auto it = keys.find(code);
    if (it == keys.end()) return 0;
    // Copied before the bit is cleared, so this caller still sees the tap and the next query of
    // the same code does not. With 17 watched twice and tapped, the first read gives the tap and
    // the second gives 0, which is why one tap must come out as one press and one release.
    const std::uint16_t state = it->second;
    // The complement is computed as an int, hence the cast back to 16 bits. The held bit survives,
    // so a key stays down however often it is read.
    it->second &= static_cast<std::uint16_t>(~tapped);
    return state;
  }
  std::string foreground_class_name() override {
    ++front_asks;
    return front;
  }
};

struct ScriptedClock {
  // Starts at the clock's epoch, which is the 0 ms that Pass::at_ms counts from, and stands still
  // until a test moves it.
  std::chrono::steady_clock::time_point at{};
};

struct Recorder {
  std::vector<AppEvent> events;
};

// Serves the failure message only; the comparison itself is made on the events.
std::string describe_all(const std::vector<AppEvent>& events) {
  std::string text;
  for (const AppEvent& event : events) text += describe(event) + "; ";
  return text;
}

// The queries a pass must make: the unwatched typing keys in ascending order while detection is on,
// then every watched code in the page's order.
std::vector<std::uint8_t> expected_queries(const Pass& pass) {
  std::vector<std::uint8_t> codes;
  if (pass.typing) {
    // Counts in an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      // A watched typing key is left out of the scan because a query uses up bit 0: were 65
      // scanned first and then polled, its tap would be lost to the poll. With 65 watched, the
      // scan runs 8, 9, 13 and so on without it, and 65 comes once at the end.
      if (is_typing_key(c) && std::find(pass.watched.begin(), pass.watched.end(), c) == pass.watched.end()) {
        codes.push_back(c);
      }
    }
  }
  // Repeats are kept, so a list of {17, 17} demands two queries although it makes one record.
  codes.insert(codes.end(), pass.watched.begin(), pass.watched.end());
  return codes;
}

// The watcher is declared last so that the probe, clock and recorder exist before it is built and
// outlive it. Its callbacks hold this, so a harness must stay where it was made and not be copied
// or moved.
struct Harness {
  ScriptedProbe probe;
  ScriptedClock clock;
  Recorder recorder;
  KeyWatcher watcher{probe, {.now = [this] { return clock.at; },
                             .send = [this](AppEvent event) { recorder.events.push_back(std::move(event)); }}};

  void run(const Scenario& scenario) {
    for (std::size_t i = 0; i < scenario.passes.size(); ++i) {
      const Pass& pass = scenario.passes[i];
      SCOPED_TRACE(std::string(scenario.name) + ", pass " + std::to_string(i));
      // Replaces the whole keyboard instead of adding to it: a key that the pass does not name is
      // up. A pass with just a watched list after one with 17 held is therefore the release of 17.
      probe.keys = pass.keys;
      probe.front = pass.front;
      probe.queried.clear();
      probe.front_asks = 0;
      // Only the observations are reset between passes. The watcher keeps its records, which is
      // what the scenarios are about.
      recorder.events.clear();
      // Set from the epoch, not added to the last time, so passes without an at_ms all run at 1000
      // ms and no time passes between them.
      clock.at = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(pass.at_ms);

      watcher.step(pass.watched, pass.typing);

      EXPECT_EQ(recorder.events, pass.expected) << "posted: " << describe_all(recorder.events);
      EXPECT_EQ(probe.queried, expected_queries(pass));
      if (pass.front_asks >= 0) {
        EXPECT_EQ(probe.front_asks, pass.front_asks);
      } else {
        // The default limit follows from the expected events: {typing} alone allows no question
        // about the window, while a tap's press and release together allow one. A scenario that
        // needs an exact number sets front_asks, as the release of a removed key does with 0.
        const bool any_key = std::any_of(pass.expected.begin(), pass.expected.end(),
                                         [](const AppEvent& event) { return event.is<AppEvent::Key>(); });
        EXPECT_LE(probe.front_asks, any_key ? 1 : 0);
      }
    }
  }
};

// The first sight of a key is only recorded, so a scenario that expects a press first has a pass
// with that key up. For the first-seen order, the lists {18} and then {17, 18, 16} leave the
// records as 18, 17, 16; changing to {16} must then release 18 before 17, although the page had
// named 17 first.
TEST(KeyWatcher, WatchedKeys) {
  const Scenario scenarios[] = {
      {"press and release with the game in front",
       {{.watched = {17}},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 1)}, .front = "grcWindow", .front_asks = 1},
        {.watched = {17}, .keys = {{17, held}}, .front = "grcWindow", .front_asks = 0},
        {.watched = {17}, .expected = {key(17, 0, 1)}, .front = "grcWindow", .front_asks = 1}}},
      {"press and release with another window in front",
       {{.watched = {17}},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 0)}, .front = "Notepad"},
        {.watched = {17}, .expected = {key(17, 0, 0)}, .front = "Notepad"}}},
      {"no foreground window",
       {{.watched = {17}}, {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 0)}, .front = ""}}},
      {"class name in other letter cases, or with more to it",
       {{.watched = {17}},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 0)}, .front = "grcwindow"},
        {.watched = {17}, .expected = {key(17, 0, 0)}, .front = "GRCWINDOW"},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 0)}, .front = "grcWindow "},
        {.watched = {17}, .expected = {key(17, 0, 0)}, .front = "grcWindow2"}}},
      {"the game flag is read at each change",
       {{.watched = {17}},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 1)}, .front = "grcWindow"},
        {.watched = {17}, .expected = {key(17, 0, 0)}, .front = "Chrome_WidgetWin_1"}}},
      {"a tap between two polls posts press and release in one pass",
       {{.watched = {17}},
        {.watched = {17},
         .keys = {{17, tapped}},
         .expected = {key(17, 1, 1), key(17, 0, 1)},
         .front = "grcWindow",
         .front_asks = 1},
        {.watched = {17}}}},
      {"a tap while held is no tap",
       {{.watched = {17}},
        {.watched = {17}, .keys = {{17, held | tapped}}, .expected = {key(17, 1, 0)}},
        {.watched = {17}, .keys = {{17, held | tapped}}}}},
      {"first sight is only recorded, even a tap",
       {{.watched = {17}, .keys = {{17, tapped}}, .front = "grcWindow", .front_asks = 0}, {.watched = {17}}}},
      {"a key held when it becomes watched posts nothing until pressed again",
       {{.watched = {}, .keys = {{17, held}}},
        {.watched = {17}, .keys = {{17, held}}},
        {.watched = {17}, .keys = {{17, held}}},
        {.watched = {17}, .front_asks = 0},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 0)}},
        {.watched = {17}, .expected = {key(17, 0, 0)}}}},
      {"removing a held, reported key releases it with game 0",
       {{.watched = {17}},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 1)}, .front = "grcWindow"},
        {.watched = {}, .keys = {{17, held}}, .expected = {key(17, 0, 0)}, .front = "grcWindow", .front_asks = 0},
        {.watched = {}, .front = "grcWindow"},
        // Its record is gone: watched again while held, it is first seen again.
        {.watched = {17}, .keys = {{17, held}}, .front = "grcWindow"},
        {.watched = {17}, .front = "grcWindow"}}},
      {"removing a key that was released owes nothing",
       {{.watched = {17}},
        {.watched = {17}, .keys = {{17, held}}, .expected = {key(17, 1, 0)}},
        {.watched = {17}, .expected = {key(17, 0, 0)}},
        {.watched = {}}}},
      {"removing a key held since it was first seen owes nothing",
       {{.watched = {17}, .keys = {{17, held}}}, {.watched = {}, .keys = {{17, held}}}}},
      {"a code twice is one record, queried twice",
       {{.watched = {17, 17}},
        {.watched = {17, 17}, .keys = {{17, held}}, .expected = {key(17, 1, 1)}, .front = "grcWindow"},
        {.watched = {17, 17}, .expected = {key(17, 0, 1)}, .front = "grcWindow"},
        {.watched = {17, 17}, .keys = {{17, tapped}}, .expected = {key(17, 1, 0), key(17, 0, 0)}}}},
      {"the game check runs once for all keys of a pass",
       {{.watched = {17, 18, 16}},
        {.watched = {17, 18, 16},
         .keys = {{16, held}, {17, held}, {18, tapped}},
         .expected = {key(17, 1, 1), key(18, 1, 1), key(18, 0, 1), key(16, 1, 1)},
         .front = "grcWindow",
         .front_asks = 1}}},
      {"owed releases in first-seen order, before the polled keys in the page's order",
       {{.watched = {18}},
        {.watched = {17, 18, 16}},
        {.watched = {17, 18, 16},
         .keys = {{18, held}, {17, held}},
         .expected = {key(17, 1, 1), key(18, 1, 1)},
         .front = "grcWindow"},
        {.watched = {16},
         .keys = {{16, held}},
         .expected = {key(18, 0, 0), key(17, 0, 0), key(16, 1, 1)},
         .front = "grcWindow",
         .front_asks = 1}}},
      {"typing first, then owed releases, then polled keys",
       {{.watched = {17, 18, 16}, .typing = true, .at_ms = 100},
        {.watched = {17, 18, 16},
         .keys = {{17, held}, {18, held}},
         .expected = {key(17, 1, 0), key(18, 1, 0)},
         .typing = true,
         .at_ms = 200},
        {.watched = {16, 18},
         .keys = {{16, held}, {65, held}},
         .expected = {typing, key(17, 0, 0), key(16, 1, 0), key(18, 0, 0)},
         .typing = true,
         .at_ms = 300}}},
  };
  for (const Scenario& scenario : scenarios) {
    // A fresh watcher for each scenario: a record left over from the one before would turn a first
    // sight into a press or a release.
    Harness harness;
    harness.run(scenario);
  }
}

// Unlike a watched key, a typing key found down in the very first pass counts. The limit is 25 ms
// since the last posted event or the start, and a dropped press does not restart it: A at 24 ms
// posts nothing, yet A again at 40 ms posts, only 16 ms later. A dropped press is still seen as
// down, which is why B, dropped at 124 ms, needs a pass with it up before it can post at 125 ms.
TEST(KeyWatcher, Typing) {
  const Scenario scenarios[] = {
      {"a press of A posts typing once; again only 25 ms or more after the last",
       {{.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 100},
        {.typing = true, .at_ms = 110},
        {.keys = {{66, held}}, .typing = true, .at_ms = 124},
        {.typing = true, .at_ms = 125},
        {.keys = {{66, held}}, .expected = {typing}, .typing = true, .at_ms = 125},
        {.typing = true, .at_ms = 130},
        {.keys = {{32, held}}, .expected = {typing}, .typing = true, .at_ms = 400}}},
      {"a press within 25 ms of the start posts nothing",
       {{.keys = {{65, held}}, .typing = true, .at_ms = 24},
        {.typing = true, .at_ms = 30},
        {.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 40}}},
      {"a held letter counts once, again after it was seen up",
       {{.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 100},
        {.keys = {{65, held}}, .typing = true, .at_ms = 200},
        {.keys = {{65, held}}, .typing = true, .at_ms = 300},
        {.typing = true, .at_ms = 400},
        {.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 500}}},
      {"a new press while another key is held counts",
       {{.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 100},
        {.keys = {{65, held}, {66, held}}, .expected = {typing}, .typing = true, .at_ms = 200}}},
      {"several new presses in one pass post one event",
       {{.keys = {{65, held}, {66, held}, {8, held}, {223, held}},
         .expected = {typing},
         .typing = true,
         .at_ms = 100}}},
      {"a watched typing key never counts",
       {{.watched = {65}, .typing = true, .at_ms = 100},
        {.watched = {65}, .keys = {{65, held}}, .expected = {key(65, 1, 0)}, .typing = true, .at_ms = 200},
        {.watched = {65}, .expected = {key(65, 0, 0)}, .typing = true, .at_ms = 300},
        {.watched = {65},
         .keys = {{65, tapped}},
         .expected = {key(65, 1, 0), key(65, 0, 0)},
         .typing = true,
         .at_ms = 400}}},
      {"modifiers, function and cursor keys never count",
       {{.keys = {{16, held},
                  {17, held},
                  {18, held},
                  {160, held},
                  {161, held},
                  {162, held},
                  {163, held},
                  {164, held},
                  {165, held},
                  {91, held},
                  {20, held},
                  {112, held},
                  {123, held},
                  {37, held},
                  {38, held},
                  {39, held},
                  {40, held},
                  {27, held}},
         .typing = true,
         .at_ms = 100}}},
      {"typing is reported whatever window is in front",
       {{.keys = {{65, held}},
         .expected = {typing},
         .front = "grcWindow",
         .typing = true,
         .at_ms = 100,
         .front_asks = 0}}},
      {"with detection off no typing key is queried",
       {{.keys = {{65, held}, {13, held}}, .typing = false, .at_ms = 100},
        {.watched = {17}, .keys = {{65, held}}, .typing = false, .at_ms = 200}}},
      {"switching off freezes what the scan saw: a key seen down stays down",
       {{.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 100},
        {.typing = false, .at_ms = 200},
        {.keys = {{65, held}}, .typing = true, .at_ms = 300},
        {.typing = true, .at_ms = 400},
        {.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 500}}},
      {"switching off freezes what the scan saw: a key seen up counts when found down",
       {{.typing = true, .at_ms = 100},
        {.keys = {{65, held}}, .typing = false, .at_ms = 200},
        {.keys = {{65, held}}, .expected = {typing}, .typing = true, .at_ms = 300}}},
  };
  for (const Scenario& scenario : scenarios) {
    Harness harness;
    harness.run(scenario);
  }
}

TEST(KeyWatcher, TypingKeySet) {
  struct Row {
    std::uint8_t code;
    bool counts;
  };
  // The codes sit mostly at the edges of the accepted ranges, one inside and its neighbour
  // outside: 57 and 58, 90 and 91, 192 and 193, 218 and 219, 223 and 224.
  const Row rows[] = {
      {7, false},   {8, true},    {9, true},    {10, false},  {12, false},  {13, true},   {14, false},  {16, false},
      {17, false},  {18, false},  {20, false},  {27, false},  {31, false},  {32, true},   {33, false},  {37, false},
      {40, false},  {45, false},  {46, true},   {47, false},  {48, true},   {57, true},   {58, false},  {64, false},
      {65, true},   {90, true},   {91, false},  {95, false},  {96, true},   {106, true},  {108, true},  {111, true},
      {112, false}, {135, false}, {144, false}, {160, false}, {165, false}, {185, false}, {186, true},  {192, true},
      {193, false}, {218, false}, {219, true},  {223, true},  {224, false}, {226, false}, {254, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("code " + std::to_string(row.code));
    Harness harness;
    std::vector<AppEvent> expected;
    if (row.counts) expected.push_back(typing);
    // At 100 ms the start is more than 25 ms back, so a missing event can only mean that the code
    // does not count.
    harness.run({"held alone", {{.keys = {{row.code, held}}, .expected = expected, .typing = true, .at_ms = 100}}});
  }
}

TEST(KeyWatcher, KeepsOneRecordPerCodeInFirstSeenOrder) {
  Harness harness;
  // Four entries with two different codes must make two records, 18 before 17, by where each code
  // first appears.
  harness.watcher.step(std::vector<std::uint8_t>{18, 17, 18, 17}, false);
  harness.probe.keys = {{17, held}};
  // The new order of the list must not reorder the records, and the second query of 17 must not
  // add one or count as another change.
  harness.watcher.step(std::vector<std::uint8_t>{17, 18, 17}, false);
  // 17 was recorded up by the first step and found down by the second, so both its flags are 1; 18
  // has not moved.
  const std::vector<KeyState> expected = {{.down = 0, .key = 18, .reported = 0}, {.down = 1, .key = 17, .reported = 1}};
  EXPECT_EQ(harness.watcher.key_states(), expected);
  // Dropping 18 from the list removes its record, while 17 keeps its own with the flags as they
  // were.
  harness.watcher.step(std::vector<std::uint8_t>{17}, false);
  EXPECT_EQ(harness.watcher.key_states(), (std::vector<KeyState>{{.down = 1, .key = 17, .reported = 1}}));
}

TEST(KeyWatcher, PassTakesTheSnapshotAndTheSwitchFromTheSharedState) {
  Harness harness;
  KeyWatchState state;
  state.replace_watched_keys({17});
  // Records 17 as up at 0 ms, with typing detection not yet switched on. Without this pass the
  // held key below would be a first sight and post nothing.
  harness.watcher.pass(state);
  harness.probe.keys = {{17, held}, {65, held}};
  // Changed between two passes on the same state object, so the second pass has to read the switch
  // anew.
  state.set_typing_detection(true);
  // Moves past the 25 ms that must lie between the start and the first typing event; at 0 ms the
  // press of 65 would be dropped.
  harness.clock.at += 100ms;
  harness.watcher.pass(state);
  // Nothing cleared the recorder, so this also shows that the first pass posted nothing. The
  // unwatched 65 gives the typing event, which comes first, and the watched 17 gives the key
  // event, with game 0 because the probe names no window.
  EXPECT_EQ(harness.recorder.events, (std::vector<AppEvent>{typing, key(17, 1, 0)}));
}

}  // namespace
}  // namespace zelk
