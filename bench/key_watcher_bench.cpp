// One key watcher pass with 64 watched keys and typing detection on, over a probe that costs
// nothing: time per pass and heap allocations per pass (counted by replacing operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/keys/key_watcher.h"

namespace {

std::atomic<std::size_t> allocations{0};
// Called through a pointer so that the compiler does not pair a visible new with free.
void (*volatile release)(void*) = std::free;

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }

namespace zelk {
namespace {

// Reads a table; `flip` turns every key over at each pass, so that every watched key reports.
struct TableProbe final : platform::KeyProbe {
  std::array<std::uint16_t, 256> states{};
  bool flip = false;

  void begin_pass() override {
    if (!flip) return;
    for (std::uint16_t& state : states) state ^= platform::key_down_now;
  }
  std::uint16_t key_state(std::uint8_t code) override { return states[code]; }
  std::string foreground_class_name() override { return std::string(game_window_class); }
};

// Moved on by one interval a pass by the loop.
struct PassClock {
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
};

struct CountingSender {
  std::size_t events = 0;
};

// Every fourth code from 1: a mix of mouse buttons, modifiers, letters, digits, keypad and F keys.
std::vector<std::uint8_t> sixty_four_keys() {
  std::vector<std::uint8_t> keys;
  for (int code = 1; keys.size() < 64; code += 4) keys.push_back(static_cast<std::uint8_t>(code));
  return keys;
}

void run_passes(benchmark::State& bench, bool flip) {
  TableProbe probe;
  probe.flip = flip;
  PassClock clock;
  CountingSender sender;
  KeyWatchState state;
  state.replace_watched_keys(sixty_four_keys());
  state.set_typing_detection(true);
  KeyWatcher watcher(probe, {.now = [&clock] { return clock.at; }, .send = [&sender](AppEvent) { ++sender.events; }});
  watcher.pass(state);  // first sight of every key
  watcher.pass(state);

  sender.events = 0;
  const std::size_t allocations_before = allocations.load(std::memory_order_relaxed);
  for (auto _ : bench) {
    clock.at += key_watch_interval;
    watcher.pass(state);
  }
  const std::size_t allocated = allocations.load(std::memory_order_relaxed) - allocations_before;

  // The figure means something only if this binary's operator new is the one counted.
  const std::size_t probe_before = allocations.load(std::memory_order_relaxed);
  auto* sample = new std::array<char, 16>;
  benchmark::DoNotOptimize(sample);
  delete sample;
  if (allocations.load(std::memory_order_relaxed) == probe_before) bench.SkipWithError("operator new is not counted");

  const double passes = static_cast<double>(bench.iterations());
  bench.counters["allocations_per_pass"] = static_cast<double>(allocated) / passes;
  bench.counters["events_per_pass"] = static_cast<double>(sender.events) / passes;
}

// Nothing changes: the common case, 69 + 64 queries and no event.
void BM_PassQuiet(benchmark::State& bench) { run_passes(bench, false); }
// Every key changes at every pass: 64 key events and one game check; typing at every fourth pass.
void BM_PassEveryKeyChanges(benchmark::State& bench) { run_passes(bench, true); }

BENCHMARK(BM_PassQuiet);
BENCHMARK(BM_PassEveryKeyChanges);

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
