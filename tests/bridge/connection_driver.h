#pragma once
// Runs one bridge connection's steps over an in-memory stream as the event loop would: it reads
// while the connection waits to read and bytes are there, writes while it waits to write and the
// stream takes bytes, and lets the deadline come when neither moves.
#include "app/bridge/connection_step.h"
#include "tests/bridge/memory_stream.h"

namespace zelk::testing {

inline void serve_in_memory(MemoryStream& stream, const EventLoopProxy& proxy, const ServiceOrigin& origin) {
  BridgeConnection::Clock::time_point now = BridgeConnection::Clock::now();
  BridgeConnection connection(origin, now);
  ConnectionWants wants = connection.on_readable(stream, proxy, now);
  while (wants != ConnectionWants::close) {
    const bool stuck = wants == ConnectionWants::write ? stream.sends_stalled() : stream.waits_for_deadline();
    if (stuck) {
      now = connection.deadline();
      wants = connection.on_deadline(proxy);
    } else if (wants == ConnectionWants::write) {
      wants = connection.on_writable(stream, proxy, now);
    } else {
      wants = connection.on_readable(stream, proxy, now);
    }
  }
}

}  // namespace zelk::testing
