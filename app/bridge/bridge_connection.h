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
// Both counted from the accept: the first byte of the request, and the request line and the header
// lines together.
inline constexpr std::chrono::milliseconds bridge_first_byte_deadline{500};
inline constexpr std::chrono::milliseconds bridge_request_deadline{2000};
inline constexpr std::size_t bridge_max_header_lines = 40;
// Unicode scalar values. A longer origin is refused, not cut: the cut text could pass the check
// that the whole one fails.
inline constexpr std::size_t bridge_max_origin_length = 200;
// After the response: how long and how much the server still reads (and throws away) before it
// closes, so that unread input does not turn the close into a reset that can cost the client our
// response.
inline constexpr std::chrono::milliseconds bridge_lingering_time{500};
inline constexpr std::size_t bridge_lingering_bytes = 64 * 1024;

// "nui://" and no control character after it (the origin is echoed into a response header, where a
// CR or LF would start a header of the client's choosing), or "https://cfx-nui-" and one host label
// of ASCII letters, digits, "-" and "_": in-game pages are named so, and a public DNS name always
// has a dot, so no website can register an allowed origin.
bool is_allowed_bridge_origin(std::string_view origin);

enum class RequestForm {
  bridge_request,  // POST or OPTIONS: the routes below
  other_http,      // any other HTTP request line (a GET from an <img>, a HEAD...): refused
  handoff,         // a bare line, as a second start writes it
};

// What the first line of a connection is: its first word, and whether it ends in an HTTP version.
RequestForm request_form(std::string_view method, std::string_view request_line);

// Serves one connection to the end. The caller closes the stream afterwards.
void serve_bridge_connection(platform::ByteStream& stream, const EventLoopProxy& proxy, const ServiceOrigin& origin);

// Reads and discards what the client still sends, within the lingering bounds, after the sending
// side has been shut down.
void drain_before_close(platform::ByteStream& stream);

}  // namespace zelk
