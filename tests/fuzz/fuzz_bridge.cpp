// The bridge connection steps over an in-memory stream. Input: one control byte (how the stream
// ends, and the chunk size the client's bytes arrive in), then the client's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/bridge/bridge_connection.h"
#include "tests/bridge/connection_driver.h"

namespace {

using namespace zelk;

const ServiceOrigin service = ServiceOrigin::from("https://zelkvoice.app");

void require(bool condition) {
  if (!condition) std::abort();
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The client sent `echo` as a whole header value: right after it the value ends (at the end of the
// input, a line end, or white space that trimming took off), so it was not cut short.
bool sent_whole(std::string_view input, std::string_view echo) {
  for (std::size_t at = input.find(echo); at != std::string_view::npos; at = input.find(echo, at + 1)) {
    const std::size_t after = at + echo.size();
    if (after == input.size()) return true;
    const unsigned char next = static_cast<unsigned char>(input[after]);
    if (next == '\r' || next == '\n' || next == ' ' || next == '\t' || next == '\v' || next == '\f' || next >= 0x80) {
      return true;
    }
  }
  return false;
}

// Every header line ends in CRLF and holds no other CR or LF: nothing the client sent can split
// or add a header.
void check_response(std::string_view response, std::string_view input) {
  const std::string_view tail = "Content-Length: 0\r\nConnection: close\r\n\r\n";
  require(starts_with(response, "HTTP/1.1 204 No Content\r\n") || starts_with(response, "HTTP/1.1 403 Forbidden\r\n"));
  require(ends_with(response, tail));
  std::size_t lines = 0;
  for (std::size_t i = 0; i < response.size(); ++i) {
    const char c = response[i];
    if (c == '\n') {
      require(i > 0 && response[i - 1] == '\r');
      ++lines;
    } else if (c == '\r') {
      require(i + 1 < response.size() && response[i + 1] == '\n');
    } else {
      require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
  }
  require(lines == 4 || lines == 9);  // status, tail of three lines, with or without the five CORS lines
  // The CORS block names only an allowed origin.
  const std::string_view allow = "Access-Control-Allow-Origin: ";
  const std::size_t at = response.find(allow);
  require((at == std::string_view::npos) == (lines == 4));
  if (at != std::string_view::npos) {
    const std::size_t from = at + allow.size();
    const std::string_view echo = response.substr(from, response.find("\r\n", from) - from);
    require(is_allowed_bridge_origin(echo));
    require(sent_whole(input, echo));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const platform::ReceiveStatus finally = control % 3 == 0   ? platform::ReceiveStatus::end
                                          : control % 3 == 1 ? platform::ReceiveStatus::timed_out
                                                             : platform::ReceiveStatus::failed;
  const std::size_t chunk = 1 + (control >> 2) * 97;
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < input.size(); at += chunk) chunks.emplace_back(input.substr(at, chunk));

  testing::MemoryStream stream(std::move(chunks), finally);
  auto queue = std::make_shared<EventQueue>();
  testing::serve_in_memory(stream, EventLoopProxy(queue), service);

  const std::string& written = stream.written();
  if (!written.empty()) check_response(written, input);
  require(stream.writes() <= 1);
  require(stream.consumed() <= input.size());
  int events = 0;
  while (auto event = queue->pop()) {
    ++events;
    require(event->is<AppEvent::Navigate>());
    require(is_service_url(event->as<AppEvent::Navigate>().url, service));
    // A navigation follows only a handoff (nothing written) or a 204 to a POST.
    require(written.empty() || (starts_with(written, "HTTP/1.1 204") && input.find("POST") != std::string_view::npos));
  }
  require(events <= 1);
  return 0;
}
