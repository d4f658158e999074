#pragma once
// The bridge server: the game's in-game pages and later starts of the app reach the running instance
// through the single-instance listener. One thread serves every connection on one event loop over
// non-blocking sockets, so clients that stay idle or send slowly cannot keep a game's request or a
// pairing link waiting behind them, however many of them there are.
#include <atomic>
#include <cstddef>
#include <optional>

#include "app/core/event_queue.h"
#include "app/webview/service_url.h"
#include "platform/net.h"

namespace zelk {

// Connections open at once. At the cap a new connection closes the oldest one whose request is
// still incomplete, so a complete request is always read and answered.
inline constexpr std::size_t bridge_connection_cap = 512;

// The cap for a process that may hold `file_limit` files: half of them at most, so the rest of the
// program always has files left.
std::size_t bridge_connection_cap_below(std::optional<std::size_t> file_limit);

// Serves connections on the calling thread, at most `cap` open at once, each posting its events as
// soon as its request is complete (and answered): the event queue sees them in that order. Accepts
// every waiting connection on each wake, so the listen backlog never fills. Returns when `stop` is
// set and the loop wakes (a connection, or a deadline), or when the system refuses an event loop.
void serve_bridge_connections(platform::Listener& listener, const EventLoopProxy& proxy, const ServiceOrigin& origin,
                              std::size_t cap, const std::atomic<bool>& stop);

// Thread body: serves connections for `origin`'s pages until the process ends.
[[noreturn]] void run_bridge_server(EventLoopProxy proxy, platform::Listener listener, ServiceOrigin origin);

}  // namespace zelk
