#pragma once
// The bridge server: the game's in-game pages and later starts of the app reach the running instance
// through the single-instance listener. A few connections are served at once, so clients that stay
// idle or send slowly cannot keep a game's request or a pairing link waiting behind them.
#include <atomic>
#include <cstddef>

#include "app/core/event_queue.h"
#include "app/webview/service_url.h"
#include "platform/net.h"

namespace zelk {

// Connections served at once; later ones wait in the listen backlog.
inline constexpr std::size_t bridge_connection_cap = 16;

// Serves connections on up to `workers` threads, the calling one among them; the others are started
// as connections come in while every worker is busy. Each worker accepts a connection, serves it to
// its end and accepts the next, so no more than `workers` are served at once, and each connection
// posts its events as soon as its request is complete: the event queue sees them in the order the
// requests completed. Returns when every worker has seen `stop`; a worker waiting in accept sees it
// only after taking one more connection.
void serve_bridge_connections(platform::Listener& listener, const EventLoopProxy& proxy, const ServiceOrigin& origin,
                              std::size_t workers, const std::atomic<bool>& stop);

// Thread body: serves connections for `origin`'s pages, `bridge_connection_cap` at once, until the
// process ends.
[[noreturn]] void run_bridge_server(EventLoopProxy proxy, platform::Listener listener, ServiceOrigin origin);

}  // namespace zelk
