#pragma once
// What the page asked the key watcher to watch, shared between the UI thread and the watcher.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace zelk {

struct KeyWatchState {
  // Read or replaced only as a whole, under `watched_keys_lock`.
  std::vector<std::uint8_t> watched_keys;
  std::mutex watched_keys_lock;
  // Relaxed loads and stores; nothing else is ordered by it.
  std::atomic<bool> typing_detection{false};
  // Wakes a watcher that waits while there is nothing to watch.
  std::condition_variable_any watch_changed;
  // Called under the lock after each change, by the thread that made it; it must not block.
  std::function<void()> on_change;

  void replace_watched_keys(std::vector<std::uint8_t> keys) {
    {
      std::lock_guard<std::mutex> guard(watched_keys_lock);
      watched_keys.swap(keys);
      if (on_change) on_change();
    }
    watch_changed.notify_all();
  }
  // Copies into `out`, reusing its capacity, so a pass of the watcher need not allocate.
  void copy_watched_keys(std::vector<std::uint8_t>& out) {
    std::lock_guard<std::mutex> guard(watched_keys_lock);
    out.assign(watched_keys.begin(), watched_keys.end());
  }
  void set_typing_detection(bool on) {
    typing_detection.store(on, std::memory_order_relaxed);
    {
      // Taking the lock orders the store before or after a waiter's check, so the wake is not lost.
      std::lock_guard<std::mutex> guard(watched_keys_lock);
      if (on_change) on_change();
    }
    watch_changed.notify_all();
  }
  bool typing_detection_on() const { return typing_detection.load(std::memory_order_relaxed); }
  void set_on_change(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(watched_keys_lock);
    on_change = std::move(hook);
  }

  // Returns once a key is watched or typing detection is on, or `stop` is requested.
  void wait_until_watching(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(watched_keys_lock);
    watch_changed.wait(lock, stop, [this] { return !watched_keys.empty() || typing_detection_on(); });
  }
};

}  // namespace zelk
