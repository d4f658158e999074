#include "app/bridge/connection_step.h"

#include <algorithm>

namespace zelk {

using platform::ReceiveStatus;

ConnectionWants BridgeConnection::on_readable(platform::ByteStream& stream, const EventLoopProxy& proxy,
                                              Clock::time_point now) {
  if (phase_ == Phase::lingering) return read_away(stream);
  if (phase_ != Phase::reading) return phase_ == Phase::writing ? ConnectionWants::write : ConnectionWants::close;
  for (;;) {
    const platform::Received got = stream.receive(request_.room(), request_.room_size());
    RequestOutcome outcome = RequestOutcome::incomplete;
    switch (got.status) {
      case ReceiveStatus::data:
        outcome = request_.received(got.size);
        break;
      case ReceiveStatus::end:
        outcome = request_.ended();
        break;
      case ReceiveStatus::failed:
        outcome = request_.failed();
        break;
      case ReceiveStatus::would_block:
      case ReceiveStatus::timed_out:
        return ConnectionWants::read;  // nothing more for now; the deadline watches the rest
    }
    if (outcome != RequestOutcome::incomplete) return act_on(outcome, stream, proxy, now);
  }
}

ConnectionWants BridgeConnection::on_writable(platform::ByteStream& stream, const EventLoopProxy& proxy,
                                              Clock::time_point now) {
  if (phase_ == Phase::writing) return write_response(stream, proxy, now);
  return phase_ == Phase::closed ? ConnectionWants::close : ConnectionWants::read;
}

ConnectionWants BridgeConnection::on_deadline(const EventLoopProxy& proxy) {
  if (phase_ == Phase::reading) (void)request_.timed_out();
  // A response the client did not take in time: the request was complete, so what it asked for
  // still happens, as after a failed write.
  if (phase_ == Phase::writing) post_navigation(proxy);
  return close();
}

BridgeConnection::Clock::time_point BridgeConnection::deadline() const {
  if (phase_ != Phase::reading) return phase_ends_;
  return accepted_ + (request_.heard_from_client() ? bridge_request_deadline : bridge_first_byte_deadline);
}

ConnectionWants BridgeConnection::act_on(RequestOutcome outcome, platform::ByteStream& stream,
                                         const EventLoopProxy& proxy, Clock::time_point now) {
  switch (outcome) {
    case RequestOutcome::handoff:
      post_navigation(proxy);
      return close();
    case RequestOutcome::answer:
      phase_ = Phase::writing;
      phase_ends_ = now + bridge_lingering_time;
      return write_response(stream, proxy, now);
    case RequestOutcome::drop:
    case RequestOutcome::incomplete:
      break;
  }
  return close();
}

// The response goes out before its navigation is posted; a failed write still posts it.
ConnectionWants BridgeConnection::write_response(platform::ByteStream& stream, const EventLoopProxy& proxy,
                                                 Clock::time_point now) {
  const std::string& response = request_.response();
  while (written_ < response.size()) {
    const platform::Sent sent = stream.send_now(std::string_view(response).substr(written_));
    if (sent.status == platform::SendStatus::failed) {
      post_navigation(proxy);
      return close();
    }
    if (sent.status == platform::SendStatus::would_block || sent.size == 0) return ConnectionWants::write;
    written_ += sent.size;
  }
  if (!request_.more_may_come()) {
    post_navigation(proxy);
    return close();
  }
  stream.shutdown_send();
  post_navigation(proxy);
  phase_ = Phase::lingering;
  phase_ends_ = now + bridge_lingering_time;
  return read_away(stream);
}

// Reads what the client still sends and throws it away, within the lingering bounds.
ConnectionWants BridgeConnection::read_away(platform::ByteStream& stream) {
  char sink[4096];
  while (drained_ < bridge_lingering_bytes) {
    const platform::Received got = stream.receive(sink, sizeof(sink));
    if (got.status == ReceiveStatus::would_block || got.status == ReceiveStatus::timed_out) {
      return ConnectionWants::read;
    }
    if (got.status != ReceiveStatus::data) return close();
    drained_ += got.size;
  }
  return close();
}

ConnectionWants BridgeConnection::close() {
  phase_ = Phase::closed;
  return ConnectionWants::close;
}

void BridgeConnection::post_navigation(const EventLoopProxy& proxy) {
  if (posted_ || !request_.navigation()) return;
  posted_ = true;
  (void)proxy.send(AppEvent::Navigate{*request_.navigation()});
}

}  // namespace zelk
