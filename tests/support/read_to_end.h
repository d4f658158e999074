#pragma once
// Reading a real loopback stream to its end, for the tests that talk over sockets.
#include <optional>
#include <string>

#include "platform/net.h"

namespace zelk::testing {

// Everything the peer sends until it closes; nothing when the stream ends in a reset, an error or
// a time-out instead of a clean end.
inline std::optional<std::string> read_to_end(platform::Stream& stream) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const platform::Received got = stream.receive(buffer, sizeof(buffer));
    if (got.status == platform::ReceiveStatus::end) return out;
    if (got.status != platform::ReceiveStatus::data) return std::nullopt;
    out.append(buffer, got.size);
  }
}

}  // namespace zelk::testing
