#pragma once
// Real loopback sockets for the bridge tests: a client that sends and reads to the end, and a
// bridge server serving on a thread of its own.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/bridge_server.h"
#include "platform/net.h"
#include "tests/support/read_to_end.h"

namespace zelk::testing {

// Sends the request and reads the whole answer; nothing when connecting failed or the answer did not
// end cleanly.
inline std::optional<std::string> exchange(std::uint16_t port, const std::string& request) {
  std::optional<platform::Stream> stream = platform::connect_to_loopback(port);
  if (!stream) return std::nullopt;
  (void)stream->set_receive_timeout(std::chrono::seconds(10));  // a hanging server fails the test, not the run
  if (!stream->write_all(request)) return std::nullopt;
  return read_to_end(*stream);
}

// Serves connections on a free loopback port, `workers` at once, until destroyed.
class BridgeServerThread {
 public:
  explicit BridgeServerThread(ServiceOrigin origin, std::size_t workers = bridge_connection_cap)
      : origin_(std::move(origin)),
        listener_(*platform::listen_on_loopback(0)),
        port_(listener_.port()),
        workers_(workers) {
    thread_ = std::thread([this] {
      serve_bridge_connections(listener_, EventLoopProxy(queue_), origin_, workers_, stop_);
      finished_.store(true);
    });
  }
  ~BridgeServerThread() {
    stop_.store(true);
    // Each worker waiting in accept needs a connection to see the stop.
    while (!finished_.load()) {
      (void)platform::connect_to_loopback(port_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }

  std::uint16_t port() const { return port_; }
  EventQueue& queue() { return *queue_; }

  // The events posted so far, waiting up to `patience` for at least `count` of them.
  std::vector<AppEvent> events(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      while (auto event = queue_->pop()) events_.push_back(std::move(*event));
      if (events_.size() >= count || std::chrono::steady_clock::now() > deadline) return events_;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  ServiceOrigin origin_;
  std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>();
  platform::Listener listener_;
  std::uint16_t port_;
  std::size_t workers_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::vector<AppEvent> events_;
  std::thread thread_;
};

}  // namespace zelk::testing
