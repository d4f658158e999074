#pragma once
// One connection of the bridge's event loop, from the accept to the close: the request read as it
// arrives within its deadlines, the response written as the socket takes it, the lingering read
// after it. Each step does what can be done now and says what it waits for next, so one thread
// serves every connection and tests drive the steps over an in-memory stream.
#include <chrono>
#include <cstddef>
#include <string>

#include "app/bridge/bridge_connection.h"
#include "app/core/event_queue.h"
#include "platform/net.h"

namespace zelk {

enum class ConnectionWants { read, write, close };

class BridgeConnection {
 public:
  using Clock = std::chrono::steady_clock;
  BridgeConnection(const ServiceOrigin& origin, Clock::time_point accepted) : request_(origin), accepted_(accepted) {}

  // The stream has something to read (or the loop tries at once after the accept).
  ConnectionWants on_readable(platform::ByteStream& stream, const EventLoopProxy& proxy, Clock::time_point now);
  // The stream has room for more of the response.
  ConnectionWants on_writable(platform::ByteStream& stream, const EventLoopProxy& proxy, Clock::time_point now);
  // deadline() has come: an incomplete request is dropped, a response not taken is given up (its
  // navigation still posted), a lingering close ends.
  ConnectionWants on_deadline(const EventLoopProxy& proxy);

  Clock::time_point deadline() const;
  // The request has been read whole: it is being answered or the close is lingering.
  bool request_complete() const { return phase_ != Phase::reading; }
  bool lingering() const { return phase_ == Phase::lingering; }

 private:
  enum class Phase { reading, writing, lingering, closed };

  ConnectionWants act_on(RequestOutcome outcome, platform::ByteStream& stream, const EventLoopProxy& proxy,
                         Clock::time_point now);
  ConnectionWants write_response(platform::ByteStream& stream, const EventLoopProxy& proxy, Clock::time_point now);
  ConnectionWants read_away(platform::ByteStream& stream);
  ConnectionWants close();
  void post_navigation(const EventLoopProxy& proxy);

  BridgeRequest request_;
  Clock::time_point accepted_;
  Phase phase_ = Phase::reading;
  std::size_t written_ = 0;
  Clock::time_point phase_ends_{};  // writing and lingering
  std::size_t drained_ = 0;
  bool posted_ = false;
};

}  // namespace zelk
