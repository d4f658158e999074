#pragma once
// The bridge's wire format: one request (or a handoff line) read from the bytes as they arrive,
// through one fixed line buffer, and what to answer and post for it. Nothing here waits or touches
// a socket, so the event loop, the tests and the fuzzer feed it alike.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/webview/service_url.h"
#include "platform/net.h"

namespace zelk {

// Both counted from the accept: the first byte of the request, and the request line and the header
// lines together.
inline constexpr std::chrono::milliseconds bridge_first_byte_deadline{500};
inline constexpr std::chrono::milliseconds bridge_request_deadline{2000};
inline constexpr std::size_t bridge_max_header_lines = 40;
// Unicode scalar values. A longer origin is refused, not cut: the cut text could pass the check
// that the whole one fails.
inline constexpr std::size_t bridge_max_origin_length = 200;
// After the response to a client that may still be sending: how long and how much the server still
// reads (and throws away) before it closes, so that unread input does not turn the close into a
// reset that can cost the client our response. The same time bounds a response the client does not
// take.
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

enum class RequestOutcome {
  incomplete,  // more bytes are needed
  answer,      // write response(), then post navigation() if there is one
  handoff,     // post navigation(); nothing is written back
  drop,        // close: no response, no event
};

// One connection's request, read from what arrives. A line (its line feed included) must fit in
// the 8 KiB buffer; a longer one is a failed read, so no client makes us hold more.
class BridgeRequest {
 public:
  explicit BridgeRequest(const ServiceOrigin& origin) : origin_(origin) {}
  BridgeRequest(const BridgeRequest&) = delete;
  BridgeRequest& operator=(const BridgeRequest&) = delete;

  // Where the next receive stores its bytes: the free end of the line buffer, or, when a line fills
  // it, one byte beyond (whose arrival makes that line too long).
  char* room() { return buffer_.data() + end_; }
  std::size_t room_size() const { return end_ < platform::line_reader_capacity ? platform::line_reader_capacity - end_ : 1; }

  // `size` bytes were stored at room().
  RequestOutcome received(std::size_t size);
  // The client has finished sending.
  RequestOutcome ended();
  // Receiving failed: a request line is lost, headers end with what was read.
  RequestOutcome failed();
  // The deadline passed before the request was complete: it is not answered.
  RequestOutcome timed_out() { return outcome_ = RequestOutcome::drop; }

  RequestOutcome outcome() const { return outcome_; }
  // A byte or the end of the stream has arrived.
  bool heard_from_client() const { return heard_from_client_; }
  // With `answer`: the whole response.
  const std::string& response() const { return response_; }
  // With `answer` or `handoff`: the page to navigate to, if any.
  const std::optional<std::string>& navigation() const { return navigation_; }
  // With `answer`: the client may still be sending (a body it declared or sent along, header lines
  // left unread), so closing at once could turn into a reset that costs it the response.
  bool more_may_come() const { return !ended_ && (start_ < end_ || declared_body_ || stopped_early_); }

 private:
  RequestOutcome take_lines();
  void take_request_line(std::string_view line);
  void take_header_line(std::string_view line);
  void answer();

  const ServiceOrigin& origin_;
  std::array<char, platform::line_reader_capacity + 1> buffer_;
  std::size_t start_ = 0;  // the unread part is [start_, end_)
  std::size_t end_ = 0;
  bool heard_from_client_ = false;
  bool reading_headers_ = false;
  bool ended_ = false;
  bool declared_body_ = false;  // a Content-Length other than 0, or a Transfer-Encoding
  bool stopped_early_ = false;  // at the header line limit or a line that could not be read
  RequestOutcome outcome_ = RequestOutcome::incomplete;

  RequestForm form_ = RequestForm::handoff;
  std::string method_;
  std::string path_;
  std::size_t header_lines_ = 0;
  std::string origin_header_;
  bool origin_too_long_ = false;  // then `origin_header_` is empty
  bool marker_ = false;

  std::string response_;
  std::optional<std::string> navigation_;
};

}  // namespace zelk
