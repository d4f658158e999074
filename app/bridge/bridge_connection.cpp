#include "app/bridge/bridge_connection.h"

#include <optional>

#include "app/bridge/request_deadline.h"
#include "app/core/handoff_line.h"
#include "app/core/text.h"

namespace zelk {
namespace {

using platform::LineStatus;

bool is_host_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A line that could be read and is valid UTF-8; nothing at a failure or at the end of the stream.
std::optional<std::string_view> read_text_line(platform::LineReader& reader, bool& failed) {
  const platform::Line line = reader.read_line();
  // A plain end of stream is not a failure: the caller then sees an empty request line, which
  // counts as a handoff.
  failed = line.status == LineStatus::failed || (line.status == LineStatus::line && !is_valid_utf8(line.text));
  if (failed || line.status == LineStatus::end) return std::nullopt;
  return line.text;
}

struct Headers {
  std::string origin;
  bool origin_too_long = false;  // then `origin` is empty
  bool marker = false;
};

Headers read_headers(platform::LineReader& reader) {
  Headers headers;
  for (std::size_t count = 0; count < bridge_max_header_lines; ++count) {
    bool failed = false;
    const std::optional<std::string_view> line = read_text_line(reader, failed);
    // A failed read ends the headers just like the blank line does, and what was collected so far
    // stands; the caller has to ask the stream about a time-out itself.
    if (!line || trim_unicode(*line).empty()) break;
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(trim_unicode(line->substr(0, colon)));
    const std::string_view value = trim_unicode(line->substr(colon + 1));
    if (name == "origin") {
      // The prefix is shorter in bytes only if something was cut: 201 ASCII letters give 200 <
      // 201, so the origin is dropped. A repeated header overwrites the earlier one.
      headers.origin_too_long = first_scalar_values(value, bridge_max_origin_length).size() < value.size();
      headers.origin = headers.origin_too_long ? std::string() : std::string(value);
    } else if (name == "x-zelk") {
      headers.marker = value == "1";
    }
  }
  return headers;
}

std::string response(std::string_view status, const std::string* cors_origin) {
  std::string out = "HTTP/1.1 ";
  out += status;
  out += "\r\n";
  if (cors_origin) {
    out += "Access-Control-Allow-Origin: ";
    out += *cors_origin;
    out +=
        "\r\n"
        "Access-Control-Allow-Methods: POST\r\n"
        "Access-Control-Allow-Headers: x-zelk\r\n"
        "Access-Control-Allow-Private-Network: true\r\n"
        "Vary: Origin\r\n";
  }
  out += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  return out;
}

bool is_bridge_route(std::string_view path) { return path == "/open" || path.starts_with("/pair/"); }

}  // namespace

bool is_allowed_bridge_origin(std::string_view origin) {
  constexpr std::string_view in_game_prefix = "https://cfx-nui-";
  if (origin.starts_with(in_game_prefix)) {
    const std::string_view label = origin.substr(in_game_prefix.size());
    for (const char c : label) {
      if (!is_host_label_character(c)) return false;
    }
    return !label.empty();
  }
  if (!origin.starts_with("nui://")) return false;
  for (const char c : origin) {
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and count as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

RequestForm request_form(std::string_view method, std::string_view request_line) {
  if (handed_over_start_url(request_line)) return RequestForm::handoff;
  return method == "POST" || method == "OPTIONS" ? RequestForm::bridge_request : RequestForm::other_http;
}

void drain_before_close(platform::ByteStream& stream) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + bridge_lingering_time;
  char sink[4096];
  std::size_t drained = 0;
  // The bound is checked before each read, so the total can pass it by up to 4095 bytes.
  while (drained < bridge_lingering_bytes) {
    // Recomputed on every pass, so a client that drips bytes cannot stretch the total time.
    // Rounding up turns 0.3 ms into 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    // Zero would mean "no time-out" to the socket.
    if (left.count() <= 0 || !stream.set_receive_timeout(left)) return;
    const platform::Received got = stream.receive(sink, sizeof(sink));
    if (got.status != platform::ReceiveStatus::data) return;
    drained += got.size;
  }
}

void serve_bridge_connection(platform::ByteStream& stream, const EventLoopProxy& proxy, const ServiceOrigin& origin) {
  const DeadlineStream::Clock::time_point accepted = DeadlineStream::Clock::now();
  DeadlineStream request(stream, accepted + bridge_first_byte_deadline, accepted + bridge_request_deadline,
                         bridge_receive_timeout);
  platform::LineReader reader(request);
  bool failed = false;
  const std::string_view request_line = read_text_line(reader, failed).value_or(std::string_view());
  if (failed) return;

  std::string_view words = request_line;
  const std::string method(next_word(words));
  const std::string path(next_word(words));
  const RequestForm form = request_form(method, request_line);

  if (const std::optional<std::string_view> url = handed_over_start_url(request_line)) {
    (void)proxy.send(AppEvent::Navigate{is_service_url(*url, origin) ? std::string(*url) : origin.home_url});
    return;
  }

  const Headers headers = read_headers(reader);
  // Too slow: whatever was read is not answered.
  if (request.timed_out()) return;
  const bool allowed = is_allowed_bridge_origin(headers.origin);
  const bool navigate =
      form == RequestForm::bridge_request && method == "POST" && allowed && headers.marker && is_bridge_route(path);
  const bool preflight = form == RequestForm::bridge_request && method == "OPTIONS" && !headers.origin_too_long;
  const std::string_view status = preflight || navigate ? "204 No Content" : "403 Forbidden";

  (void)stream.write_all(response(status, allowed ? &headers.origin : nullptr));
  stream.shutdown_send();
  if (navigate) (void)proxy.send(AppEvent::Navigate{deep_link_to_page_url("zelkvoice:/" + path, origin)});
  drain_before_close(stream);
}

}  // namespace zelk
