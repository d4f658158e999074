#include "app/bridge/request_deadline.h"

#include <algorithm>

namespace zelk {

platform::Received DeadlineStream::receive(char* buffer, std::size_t capacity) {
  const Clock::time_point deadline = heard_from_client_ ? whole_request_ : std::min(first_byte_, whole_request_);
  // Rounded up: zero would mean "no time-out" to the socket.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) {
    timed_out_ = true;
    return {platform::ReceiveStatus::timed_out, 0};
  }
  // A socket that refuses the time-out is still read, only without the bound.
  (void)stream_.set_receive_timeout(std::min(left, per_receive_));
  const platform::Received got = stream_.receive(buffer, capacity);
  if (got.status == platform::ReceiveStatus::timed_out) timed_out_ = true;
  if (got.status == platform::ReceiveStatus::data || got.status == platform::ReceiveStatus::end) {
    heard_from_client_ = true;
  }
  return got;
}

}  // namespace zelk
