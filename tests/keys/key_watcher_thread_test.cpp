#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/keys/key_watcher_thread.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;

// Keys go up and down on their own rhythm, pass by pass; used by the watcher thread only, but its
// pass count is read by the test thread.
struct RhythmProbe final : platform::KeyProbe {
  std::atomic<int> passes{0};
  int pass = 0;

  void begin_pass() override { pass = passes.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::uint16_t key_state(std::uint8_t code) override {
    const bool down = (pass / (code % 4 + 1)) % 2 == 1;
    const bool tap = code == 18 && pass % 5 == 0;
    return static_cast<std::uint16_t>((down ? platform::key_down_now : 0) |
                                      (tap ? platform::key_pressed_since_last_query : 0));
  }
  std::string foreground_class_name() override { return pass % 2 == 0 ? "grcWindow" : "Notepad"; }
};

void wait_for_passes(const RhythmProbe& probe, int more) {
  const int target = probe.passes.load() + more;
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (probe.passes.load() < target && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  ASSERT_GE(probe.passes.load(), target) << "the watcher thread stopped passing";
}

// The real loop, clock and sender on their own thread while this thread plays the page: it swaps the
// watched keys and flips typing detection. Every press must get exactly one release.
TEST(KeyWatcherThread, ReportsConsistentlyWhileThePageChangesTheState) {
  auto queue = std::make_shared<EventQueue>();
  KeyWatchState state;
  RhythmProbe probe;
  KeyWatcher watcher(probe, system_key_watch_calls(EventLoopProxy(queue)));
  std::jthread thread([&](std::stop_token stop) { run_key_watcher_until(watcher, state, stop); });

  const std::vector<std::vector<std::uint8_t>> lists = {{17, 18}, {18, 65, 17, 17}, {}, {16, 17, 18, 19, 20, 65, 66},
                                                        {65},     {19, 16}};
  for (int round = 0; round < 30; ++round) {
    state.replace_watched_keys(lists[static_cast<std::size_t>(round) % lists.size()]);
    state.set_typing_detection(round % 3 != 0);
    std::this_thread::sleep_for(round % 2 == 0 ? 3ms : 11ms);
  }
  state.replace_watched_keys({});
  wait_for_passes(probe, 2);
  thread.request_stop();
  thread.join();

  std::map<std::uint8_t, std::vector<std::uint8_t>> downs;
  int typing = 0;
  while (auto event = queue->pop()) {
    if (event->is<AppEvent::Typing>()) ++typing;
    if (event->is<AppEvent::Key>()) downs[event->as<AppEvent::Key>().key].push_back(event->as<AppEvent::Key>().down);
  }
  EXPECT_GT(typing, 0);
  EXPECT_FALSE(downs.empty());
  for (const auto& [code, sequence] : downs) {
    SCOPED_TRACE("key " + std::to_string(code));
    ASSERT_EQ(sequence.size() % 2, 0u) << "a press without its release, or the other way round";
    for (std::size_t i = 0; i < sequence.size(); ++i) EXPECT_EQ(sequence[i], i % 2 == 0 ? 1 : 0) << "event " << i;
  }
}

// Counts passes and pauses; every key reads up.
struct CountingProbe final : platform::KeyProbe {
  std::atomic<int> passes{0};
  std::atomic<int> pauses{0};
  void begin_pass() override { passes.fetch_add(1, std::memory_order_relaxed); }
  void pause() override { pauses.fetch_add(1, std::memory_order_relaxed); }
  std::uint16_t key_state(std::uint8_t) override { return 0; }
  std::string foreground_class_name() override { return {}; }
};

bool within_10s(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// With no key watched and typing detection off the thread makes no pass at all: it pauses the probe
// and waits until the page gives it something to watch, then passes again; a stop ends the wait.
TEST(KeyWatcherThread, WaitsWhileNothingIsWatched) {
  auto queue = std::make_shared<EventQueue>();
  KeyWatchState state;
  CountingProbe probe;
  KeyWatcher watcher(probe, system_key_watch_calls(EventLoopProxy(queue)));
  std::jthread thread([&](std::stop_token stop) { run_key_watcher_until(watcher, state, stop); });

  auto waits_without_passing = [&](int pauses) {
    if (!within_10s([&] { return probe.pauses.load() == pauses; })) return false;
    const int passes = probe.passes.load();
    std::this_thread::sleep_for(50ms);  // several pass intervals
    return probe.passes.load() == passes && probe.pauses.load() == pauses;
  };
  ASSERT_TRUE(waits_without_passing(1)) << "the first pass found nothing to watch";
  EXPECT_EQ(probe.passes.load(), 1);

  struct Row {
    const char* name;
    std::function<void()> change, undo;
    bool wakes;
  };
  const Row rows[] = {
      {"a key list", [&] { state.replace_watched_keys({17}); }, [&] { state.replace_watched_keys({}); }, true},
      {"typing switched on", [&] { state.set_typing_detection(true); }, [&] { state.set_typing_detection(false); }, true},
      {"an empty key list", [&] { state.replace_watched_keys({}); }, [] {}, false},
      {"typing switched off", [&] { state.set_typing_detection(false); }, [] {}, false},
  };
  int pauses = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int passes = probe.passes.load();
    row.change();
    if (row.wakes) {
      EXPECT_TRUE(within_10s([&] { return probe.passes.load() >= passes + 3; })) << "still waiting";
      row.undo();
      EXPECT_TRUE(waits_without_passing(++pauses)) << "passes on with nothing to watch";
    } else {
      EXPECT_TRUE(waits_without_passing(pauses));
      EXPECT_EQ(probe.passes.load(), passes);
    }
  }
  thread.request_stop();
  thread.join();  // a wait that the stop does not end hangs here until the test's time-out
}

// A probe that can tell when input came, as the X raw-event probe can: its wait blocks until the test
// moves key 65 or something wakes it.
struct WaitingProbe final : platform::KeyProbe {
  std::atomic<int> passes{0};
  std::atomic<int> waits{0};
  std::atomic<std::uint16_t> key_65{0};
  std::mutex lock;
  std::condition_variable woken_up;
  bool woken = false;

  void begin_pass() override { passes.fetch_add(1, std::memory_order_relaxed); }
  std::uint16_t key_state(std::uint8_t code) override { return code == 65 ? key_65.load() : 0; }
  std::string foreground_class_name() override { return {}; }
  void wait_for_input() override {
    waits.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock<std::mutex> guard(lock);
    woken_up.wait(guard, [this] { return woken; });
    woken = false;
  }
  void wake() override {
    {
      std::lock_guard<std::mutex> guard(lock);
      woken = true;
    }
    woken_up.notify_all();
  }
  void move_key(bool down) {
    key_65.store(down ? platform::key_down_now : 0);
    wake();
  }
};

// Where the probe can tell, the watcher makes a pass only after input or a change by the page, and
// a stop ends that wait too.
TEST(KeyWatcherThread, WaitsForInputBetweenPassesWhereTheProbeCanTell) {
  auto queue = std::make_shared<EventQueue>();
  KeyWatchState state;
  state.replace_watched_keys({65});
  WaitingProbe probe;
  KeyWatcher watcher(probe, system_key_watch_calls(EventLoopProxy(queue)));
  std::jthread thread([&](std::stop_token stop) { run_key_watcher_until(watcher, state, stop); });

  auto waits_for_input = [&] {
    // Every pass so far is followed by its wait.
    if (!within_10s([&] { return probe.passes.load() > 0 && probe.waits.load() == probe.passes.load(); })) return false;
    const int passes = probe.passes.load();
    std::this_thread::sleep_for(50ms);
    return probe.passes.load() == passes;
  };
  ASSERT_TRUE(waits_for_input());

  struct Row {
    const char* name;
    std::function<void()> change;
    std::vector<AppEvent> posts;
  };
  const Row rows[] = {
      {"key 65 goes down", [&] { probe.move_key(true); }, {AppEvent::Key{65, 1, 0}}},
      {"key 65 goes up", [&] { probe.move_key(false); }, {AppEvent::Key{65, 0, 0}}},
      {"a new key list", [&] { state.replace_watched_keys({66, 65}); }, {}},
      {"typing switched on", [&] { state.set_typing_detection(true); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int passes = probe.passes.load();
    row.change();
    EXPECT_TRUE(within_10s([&] { return probe.passes.load() > passes; })) << "no pass after it";
    EXPECT_TRUE(waits_for_input());
    std::vector<AppEvent> posted;
    while (auto event = queue->pop()) posted.push_back(std::move(*event));
    EXPECT_EQ(posted, row.posts);
  }
  thread.request_stop();
  thread.join();  // a wait that the stop does not end hangs here until the test's time-out
}

}  // namespace
}  // namespace zelk
