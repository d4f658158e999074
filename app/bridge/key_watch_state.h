#pragma once
// What the page asked the key watcher to watch, shared between the UI thread and the watcher.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zelk {

struct KeyWatchState {
  // Read or replaced only as a whole, under `watched_keys_lock`.
  std::vector<std::uint8_t> watched_keys;
  std::mutex watched_keys_lock;
  // Relaxed loads and stores; nothing else is ordered by it.
  std::atomic<bool> typing_detection{false};

  void replace_watched_keys(std::vector<std::uint8_t> keys) {
    std::lock_guard<std::mutex> guard(watched_keys_lock);
    watched_keys.swap(keys);
  }
  // Copies into `out`, reusing its capacity, so a pass of the watcher need not allocate.
  void copy_watched_keys(std::vector<std::uint8_t>& out) {
    std::lock_guard<std::mutex> guard(watched_keys_lock);
    out.assign(watched_keys.begin(), watched_keys.end());
  }
  void set_typing_detection(bool on) { typing_detection.store(on, std::memory_order_relaxed); }
  bool typing_detection_on() const { return typing_detection.load(std::memory_order_relaxed); }
};

}  // namespace zelk
