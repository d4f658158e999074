#include "app/bridge/bridge_connection.h"

#include <algorithm>
#include <cstring>

#include "app/core/handoff_line.h"
#include "app/core/text.h"

namespace zelk {
namespace {

bool is_host_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Requests are nearly always ASCII, where UTF-8 needs no decoding and the only white space is
// space, tab, LF, VT, FF and CR: the fast path keeps the parse off the server's profile.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trimmed of Unicode white space; `ascii` says the text is ASCII.
std::string_view trim(std::string_view text, bool ascii) {
  if (!ascii) return trim_unicode(text);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_ascii_white_space(text[begin])) ++begin;
  while (end > begin && is_ascii_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// next_word, with the fast path for ASCII text.
std::string_view next_request_word(std::string_view& rest, bool ascii) {
  if (!ascii) return next_word(rest);
  while (!rest.empty() && is_ascii_white_space(rest.front())) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !is_ascii_white_space(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string response_text(std::string_view status, const std::string* cors_origin) {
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
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

RequestForm request_form(std::string_view method, std::string_view request_line) {
  if (handed_over_start_url(request_line)) return RequestForm::handoff;
  return method == "POST" || method == "OPTIONS" ? RequestForm::bridge_request : RequestForm::other_http;
}

RequestOutcome BridgeRequest::received(std::size_t size) {
  if (outcome_ != RequestOutcome::incomplete || size == 0) return outcome_;
  heard_from_client_ = true;
  end_ += size;
  return take_lines();
}

RequestOutcome BridgeRequest::ended() {
  if (outcome_ != RequestOutcome::incomplete) return outcome_;
  heard_from_client_ = true;
  ended_ = true;
  // What is left is the last line, without its line feed; nothing left is an empty request line.
  const std::string_view rest(buffer_.data() + start_, end_ - start_);
  start_ = end_;
  if (!reading_headers_) {
    take_request_line(rest);
    if (outcome_ != RequestOutcome::incomplete) return outcome_;
  } else if (!rest.empty()) {
    take_header_line(rest);
    if (outcome_ != RequestOutcome::incomplete) return outcome_;
  }
  answer();
  return outcome_;
}

RequestOutcome BridgeRequest::failed() {
  if (outcome_ != RequestOutcome::incomplete) return outcome_;
  if (!reading_headers_) return outcome_ = RequestOutcome::drop;
  stopped_early_ = true;
  answer();
  return outcome_;
}

RequestOutcome BridgeRequest::take_lines() {
  while (outcome_ == RequestOutcome::incomplete) {
    const void* found = std::memchr(buffer_.data() + start_, '\n', std::min(end_, platform::line_reader_capacity) - start_);
    if (!found) break;
    const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data()) + 1;
    const std::string_view line(buffer_.data() + start_, stop - start_);
    start_ = stop;
    if (!reading_headers_) {
      take_request_line(line);
    } else {
      take_header_line(line);
    }
  }
  if (outcome_ != RequestOutcome::incomplete) return outcome_;
  if (end_ > platform::line_reader_capacity) return failed();  // a byte beyond a full line
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  return outcome_;
}

void BridgeRequest::take_request_line(std::string_view line) {
  const bool ascii = is_ascii(line);
  if (!ascii && !is_valid_utf8(line)) {
    outcome_ = RequestOutcome::drop;
    return;
  }
  std::string_view words = line;
  method_ = std::string(next_request_word(words, ascii));
  path_ = std::string(next_request_word(words, ascii));
  form_ = request_form(method_, line);
  if (form_ == RequestForm::handoff) {
    const std::string_view url = handed_over_start_url(line).value_or(std::string_view());
    navigation_ = is_service_url(url, origin_) ? std::string(url) : origin_.home_url;
    outcome_ = RequestOutcome::handoff;
    return;
  }
  reading_headers_ = true;
}

void BridgeRequest::take_header_line(std::string_view line) {
  // A line that is no text, or the empty line, ends the headers; what was read decides.
  const bool ascii = is_ascii(line);
  if (!ascii && !is_valid_utf8(line)) {
    stopped_early_ = true;
    return answer();
  }
  if (trim(line, ascii).empty()) return answer();
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    const std::string name = ascii_lower(trim(line.substr(0, colon), ascii));
    const std::string_view value = trim(line.substr(colon + 1), ascii);
    if (name == "origin") {
      // In ASCII a byte is a scalar value.
      origin_too_long_ = ascii ? value.size() > bridge_max_origin_length
                               : first_scalar_values(value, bridge_max_origin_length).size() < value.size();
      origin_header_ = origin_too_long_ ? std::string() : std::string(value);
    } else if (name == "x-zelk") {
      marker_ = value == "1";
    } else if (name == "content-length") {
      declared_body_ = value != "0";
    } else if (name == "transfer-encoding") {
      declared_body_ = true;
    }
  }
  // Lines without a colon count too; after the last counted one the rest stays unread.
  if (++header_lines_ == bridge_max_header_lines) {
    stopped_early_ = true;
    answer();
  }
}

void BridgeRequest::answer() {
  const bool allowed = is_allowed_bridge_origin(origin_header_);
  const bool navigate =
      form_ == RequestForm::bridge_request && method_ == "POST" && allowed && marker_ && is_bridge_route(path_);
  const bool preflight = form_ == RequestForm::bridge_request && method_ == "OPTIONS" && !origin_too_long_;
  const std::string_view status = preflight || navigate ? "204 No Content" : "403 Forbidden";
  response_ = response_text(status, allowed ? &origin_header_ : nullptr);
  if (navigate) navigation_ = deep_link_to_page_url("zelkvoice:/" + path_, origin_);
  outcome_ = RequestOutcome::answer;
}

}  // namespace zelk
