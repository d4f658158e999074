#pragma once
// Deadlines counted from the accept: the first byte must arrive soon, and the request line and the
// header lines together within a longer bound, so a client that stays silent or drips one byte now
// and then holds its connection slot only briefly.
#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/net.h"

namespace zelk {

// Passes every call on to the connection; each receive waits at most until the deadline that holds
// (the first-byte one until a byte or the end has arrived, then the whole request's) and at most
// `per_receive`, and a receive at or after it reports a time-out without waiting.
class DeadlineStream final : public platform::ByteStream {
 public:
  using Clock = std::chrono::steady_clock;
  DeadlineStream(platform::ByteStream& stream, Clock::time_point first_byte, Clock::time_point whole_request,
                 std::chrono::milliseconds per_receive)
      : stream_(stream), first_byte_(first_byte), whole_request_(whole_request), per_receive_(per_receive) {}

  platform::Received receive(char* buffer, std::size_t capacity) override;
  bool write_all(std::string_view bytes) override { return stream_.write_all(bytes); }
  void shutdown_send() override { stream_.shutdown_send(); }
  bool set_receive_timeout(std::chrono::milliseconds timeout) override { return stream_.set_receive_timeout(timeout); }

  // A receive ended in a time-out: the request did not arrive in time.
  bool timed_out() const { return timed_out_; }

 private:
  platform::ByteStream& stream_;
  Clock::time_point first_byte_;
  Clock::time_point whole_request_;
  std::chrono::milliseconds per_receive_;
  bool heard_from_client_ = false;
  bool timed_out_ = false;
};

}  // namespace zelk
