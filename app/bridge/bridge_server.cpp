#include "app/bridge/bridge_server.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/bridge/bridge_connection.h"

namespace zelk {

bool serve_next_bridge_connection(platform::Listener& listener, const EventLoopProxy& proxy,
                                  const ServiceOrigin& origin) {
  std::optional<platform::Stream> stream = listener.accept();
  if (!stream) return false;
  serve_bridge_connection(*stream, proxy, origin);
  return true;
}

void serve_bridge_connections(platform::Listener& listener, const EventLoopProxy& proxy, const ServiceOrigin& origin,
                              std::size_t workers, const std::atomic<bool>& stop) {
  // The listening socket is shared: the system hands each connection to exactly one waiting
  // accept. An accept that fails is tried again after a short pause, so that a lasting failure
  // (no file descriptors left) does not keep every worker spinning.
  const auto serve = [&] {
    while (!stop.load()) {
      if (!serve_next_bridge_connection(listener, proxy, origin))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  std::vector<std::thread> others;
  for (std::size_t i = 1; i < workers; ++i) {
    try {
      others.emplace_back(serve);
    } catch (const std::system_error&) {
      break;  // the workers there are still serve, only fewer at once
    }
  }
  serve();
  for (std::thread& other : others) other.join();
}

void run_bridge_server(EventLoopProxy proxy, platform::Listener listener, ServiceOrigin origin) {
  const std::atomic<bool> never{false};
  for (;;) serve_bridge_connections(listener, proxy, origin, bridge_connection_cap, never);
}

}  // namespace zelk
