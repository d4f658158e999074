// The handoff line as both ends see it: what a second start writes, and which first lines of a
// connection the running instance takes for one (the bridge's HTTP requests share the port).
#include "app/core/handoff_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelk {
namespace {

// Keeps what is written; refuses every write when told to.
class WrittenStream final : public platform::ByteStream {
 public:
  explicit WrittenStream(bool accepts) : accepts_(accepts) {}
  platform::Received receive(char*, std::size_t) override { return {platform::ReceiveStatus::end, 0}; }
  // With accepts_ false nothing is kept and the call reports failure, the result that
  // write_handoff_line must pass on to its caller.
  bool write_all(std::string_view bytes) override {
    if (accepts_) written += bytes;
    return accepts_;
  }
  void shutdown_send() override {}
  bool set_receive_timeout(std::chrono::milliseconds) override { return true; }
  std::string written;

 private:
  bool accepts_;
};

// The line read back as the running instance reads it: up to and with its line feed.
std::string first_line_of(const std::string& bytes) { return bytes.substr(0, bytes.find('\n') + 1); }

TEST(HandoffLine, WhatASecondStartWritesIsReadBackAsItsStartUrl) {
  // Fragments, percent escapes and a port must come back byte for byte: nothing on the way may
  // decode or normalise the URL.
  for (const std::string start_url : {"https://zelkvoice.app/", "https://zelkvoice.app/#Ab-9",
                                      "http://127.0.0.1:8765/#pair=x%20y", "https://zelkvoice.app/?q=Gr%C3%BC%C3%9Fe"}) {
    WrittenStream stream(true);
    ASSERT_TRUE(write_handoff_line(stream, start_url));
    EXPECT_EQ(stream.written, handoff_line(start_url)) << "one line, nothing else";
    EXPECT_EQ(stream.written.back(), '\n') << start_url;
    // Holds only if the sole line feed is the last byte. An earlier one would cut the first line
    // short, and with none at all npos + 1 wraps to 0 and gives an empty line.
    EXPECT_EQ(first_line_of(stream.written), stream.written) << start_url;
    // The result is a string_view, so it is compared within the same expression, while the
    // temporary line is still alive.
    EXPECT_EQ(handed_over_start_url(first_line_of(stream.written)), start_url);
  }
}

TEST(HandoffLine, AFailedWriteIsSaid) {
  WrittenStream stream(false);
  EXPECT_FALSE(write_handoff_line(stream, "https://zelkvoice.app/"));
}

// The rows fix where the border lies. GET and HEAD count as a request only when the line ends in
// HTTP/1.0 or HTTP/1.1, apart from white space; POST and OPTIONS count as soon as they are the
// whole first word. Matching is case-sensitive, so "post /open" is handed over as text.
TEST(HandoffLine, OnlyALineThatIsNoHttpRequestHandsAStartUrlOver) {
  const struct {
    const char* name;
    std::string line;
    // nullopt means the line was taken for an HTTP request. An empty string is a different answer:
    // a handoff with an empty start URL, as for a bare line feed.
    std::optional<std::string> start_url;
  } cases[] = {
      {"a start URL", "https://zelkvoice.app/#Ab-9\n", "https://zelkvoice.app/#Ab-9"},
      {"without its line feed", "https://zelkvoice.app/#Ab-9", "https://zelkvoice.app/#Ab-9"},
      {"trimmed of blanks and CR", " \thttps://zelkvoice.app/ \r\n", "https://zelkvoice.app/"},
      {"trimmed of Unicode white space", "\xE3\x80\x80https://zelkvoice.app/\xC2\xA0\n", "https://zelkvoice.app/"},
      {"any text that is no request", "hello there\n", "hello there"},
      {"an empty line", "\n", ""},
      {"GET without a version", "GET /open\n", "GET /open"},
      {"another HTTP version", "GET / HTTP/2\n", "GET / HTTP/2"},
      {"a lower-case version", "GET / http/1.1\n", "GET / http/1.1"},
      {"GET with HTTP/1.1", "GET /open HTTP/1.1\r\n", std::nullopt},
      {"HEAD with HTTP/1.0", "HEAD / HTTP/1.0\n", std::nullopt},
      {"a version after white space", "GET / HTTP/1.1 \xC2\xA0\n", std::nullopt},
      {"POST with a version", "POST /open HTTP/1.1\r\n", std::nullopt},
      {"POST without a version", "POST /open\n", std::nullopt},
      {"OPTIONS alone", "OPTIONS\n", std::nullopt},
      {"POST after white space", "  POST /pair/x\n", std::nullopt},
      {"post in lower case", "post /open\n", "post /open"},
      {"POST as part of a word", "POSTED /open\n", "POSTED /open"},
  };
  for (const auto& row : cases) {
    const std::optional<std::string_view> got = handed_over_start_url(row.line);
    // The view is copied into a string so that both sides have the same optional type and a
    // failure prints readable text.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, row.start_url) << row.name;
  }
}

}  // namespace
}  // namespace zelk
