#include "app/bridge/bridge_server.h"

#include <optional>

#include "app/bridge/bridge_connection.h"

namespace zelk {

bool serve_next_bridge_connection(platform::Listener& listener, const EventLoopProxy& proxy,
                                  const ServiceOrigin& origin) {
  std::optional<platform::Stream> stream = listener.accept();
  if (!stream) return false;
  serve_bridge_connection(*stream, proxy, origin);
  return true;
}

void run_bridge_server(EventLoopProxy proxy, platform::Listener listener, ServiceOrigin origin) {
  // An accept that fails is simply tried again; the connection stream closes as it goes out of scope.
  for (;;) (void)serve_next_bridge_connection(listener, proxy, origin);
}

}  // namespace zelk
