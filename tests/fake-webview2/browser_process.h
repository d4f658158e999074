// The browser process behind one environment. When it ends (a played ProcessFailed of kind
// browser_process_exited) the environment, its controllers and their web views are closed: every
// later call on them fails with ERROR_INVALID_STATE. A new environment starts a new one.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace fake_webview2 {

class BrowserProcess {
 public:
  // `close` runs once, when the process ends; an object that goes first takes itself off.
  void add(const void* object, std::function<void()> close);
  void remove(const void* object);
  void exit();

 private:
  std::mutex lock_;
  std::vector<std::pair<const void*, std::function<void()>>> objects_;
};

}  // namespace fake_webview2
