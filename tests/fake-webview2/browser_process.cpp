/*
 * Keeps a mutex-guarded list of objects and their close callbacks, which exit() empties before
 * running them.
 */
#include "browser_process.h"

#include <algorithm>

namespace fake_webview2 {

void BrowserProcess::add(const void* object, std::function<void()> close) {
  const std::lock_guard<std::mutex> guard(lock_);
  objects_.emplace_back(object, std::move(close));
}

void BrowserProcess::remove(const void* object) {
  const std::lock_guard<std::mutex> guard(lock_);
  std::erase_if(objects_, [object](const auto& entry) { return entry.first == object; });
}

void BrowserProcess::exit() {
  std::vector<std::pair<const void*, std::function<void()>>> closing;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    closing.swap(objects_);
  }
  // Runs in the order of adding and outside the lock, so a callback can call add() or remove()
  // without locking the non-recursive mutex twice.
  for (const auto& entry : closing) entry.second();
}

}  // namespace fake_webview2
