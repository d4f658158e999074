#pragma once
// The bridge server thread: the game's in-game pages and later starts of the app reach the running
// instance through the single-instance listener, one connection at a time.
#include "app/core/event_queue.h"
#include "app/webview/service_url.h"
#include "platform/net.h"

namespace zelk {

// Accepts one connection, serves it and closes it. False when accepting failed.
bool serve_next_bridge_connection(platform::Listener& listener, const EventLoopProxy& proxy,
                                  const ServiceOrigin& origin);

// Thread body: serves connections for `origin`'s pages until the process ends.
[[noreturn]] void run_bridge_server(EventLoopProxy proxy, platform::Listener listener, ServiceOrigin origin);

}  // namespace zelk
