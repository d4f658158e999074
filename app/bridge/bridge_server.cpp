#include "app/bridge/bridge_server.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/bridge/bridge_connection.h"

namespace zelk {

namespace {

// Workers that share the listening socket: the system hands each connection to exactly one waiting
// accept. A worker that takes a connection while no other one waits starts another, up to the cap,
// so the next client is served at once. Workers stay once started: an idle program that never had
// more than one client at a time keeps only the first (a thread costs about a MiB under Wine).
class WorkerPool {
 public:
  WorkerPool(platform::Listener& listener, const EventLoopProxy& proxy, const ServiceOrigin& origin,
             std::size_t cap, const std::atomic<bool>& stop)
      : listener_(listener), proxy_(proxy), origin_(origin), cap_(cap), stop_(stop) {}

  void run() {
    work();
    join_all();
  }

 private:
  void work() {
    while (!stop_.load()) {
      waiting_.fetch_add(1);
      std::optional<platform::Stream> stream = listener_.accept();
      const bool none_left_waiting = waiting_.fetch_sub(1) == 1;
      if (!stream) {
        // A lasting failure (no file descriptors left) must not keep the workers spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (none_left_waiting && !stop_.load()) add_worker();
      serve_bridge_connection(*stream, proxy_, origin_);
    }
  }

  void add_worker() {
    const std::lock_guard lock(mutex_);
    if (started_ >= cap_) return;
    try {
      others_.emplace_back([this] { work(); });
      ++started_;
    } catch (const std::system_error&) {
      // The workers there are still serve, only fewer at once.
    }
  }

  // A worker being joined may still start one more; it is in the list before that worker ends.
  void join_all() {
    for (;;) {
      std::thread next;
      {
        const std::lock_guard lock(mutex_);
        if (others_.empty()) return;
        next = std::move(others_.back());
        others_.pop_back();
      }
      next.join();
    }
  }

  platform::Listener& listener_;
  const EventLoopProxy& proxy_;
  const ServiceOrigin& origin_;
  const std::size_t cap_;
  const std::atomic<bool>& stop_;
  std::atomic<std::size_t> waiting_{0};
  std::mutex mutex_;
  std::size_t started_ = 1;  // the calling thread
  std::vector<std::thread> others_;
};

}  // namespace

void serve_bridge_connections(platform::Listener& listener, const EventLoopProxy& proxy, const ServiceOrigin& origin,
                              std::size_t workers, const std::atomic<bool>& stop) {
  WorkerPool(listener, proxy, origin, workers, stop).run();
}

void run_bridge_server(EventLoopProxy proxy, platform::Listener listener, ServiceOrigin origin) {
  const std::atomic<bool> never{false};
  for (;;) serve_bridge_connections(listener, proxy, origin, bridge_connection_cap, never);
}

}  // namespace zelk
