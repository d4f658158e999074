#pragma once
// One connection of the bridge server: read one request (or a handoff line), answer it, post what
// it asked for. Works on any byte stream, so tests drive it in memory and over real sockets alike.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/core/event_queue.h"
#include "app/webview/service_url.h"
#include "platform/net.h"

namespace zelk {

inline constexpr std::chrono::milliseconds bridge_receive_timeout{2000};
inline constexpr std::size_t bridge_max_header_lines = 40;
inline constexpr std::size_t bridge_max_origin_length = 200;  // Unicode scalar values
// After the response: how long and how much the server still reads (and throws away) before it
// closes, so that unread input does not turn the close into a reset that can cost the client our
// response.
inline constexpr std::chrono::milliseconds bridge_lingering_time{500};
inline constexpr std::size_t bridge_lingering_bytes = 64 * 1024;

// Begins with "nui://" or "https://cfx-nui-", and holds no control character: it is echoed into
// a response header, where a CR or LF would start a header of the client's choosing.
bool is_allowed_bridge_origin(std::string_view origin);

// Serves one connection to the end. The caller closes the stream afterwards.
void serve_bridge_connection(platform::ByteStream& stream, const EventLoopProxy& proxy, const ServiceOrigin& origin);

// Reads and discards what the client still sends, within the lingering bounds, after the sending
// side has been shut down.
void drain_before_close(platform::ByteStream& stream);

}  // namespace zelk
