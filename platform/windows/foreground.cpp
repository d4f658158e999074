#include "platform/foreground.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/windows/listener_owner.h"

namespace zelk::platform {
namespace {

// Windows reads its TCP table in well under a millisecond; Wine 8 reads every process's open files
// for it (some 25 ms, and then it knows no owner). The handoff waits this long for it, no longer.
constexpr std::chrono::milliseconds owner_lookup_wait{5};

struct OwnerLookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

}  // namespace

void let_listener_take_the_foreground(std::uint16_t port) {
  // On a thread of its own, so that a slow table holds the line back only briefly; a right that
  // comes later is still granted, and a later foreground request of the holder may use it.
  const auto lookup = std::make_shared<OwnerLookup>();
  try {
    std::thread([lookup, port] {
      if (const std::optional<unsigned long> owner = loopback_listener_owner(listening_sockets(), port)) {
        (void)AllowSetForegroundWindow(*owner);
      }
      {
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->done = true;
      }
      lookup->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  (void)lookup->finished.wait_for(lock, owner_lookup_wait, [&lookup] { return lookup->done; });
}

}  // namespace zelk::platform
