// The bridge server on a port of the caller's choice, for the load benchmark and the flood. The
// events it posts are drained on a side thread, as the UI loop would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/bridge/bridge_server.h"
#include "app/core/single_instance.h"
#include "product/build_facts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  std::optional<zelk::platform::Listener> listener = zelk::claim_single_instance(false, port);
  if (!listener) {
    std::fprintf(stderr, "port %u is taken\n", unsigned(port));
    return 1;
  }
  auto queue = std::make_shared<zelk::EventQueue>();
  std::thread([queue] {
    for (;;) {
      while (queue->pop()) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }).detach();
  std::printf("listening on %u\n", unsigned(port));
  std::fflush(stdout);
  zelk::run_bridge_server(zelk::EventLoopProxy(queue), std::move(*listener), zelk::ServiceOrigin::from(zelk::build_facts::service_origin));
}
