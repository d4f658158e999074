// The bridge server's wire format, in memory: raw bytes in, exact response bytes and posted events out.
#include "app/bridge/bridge_connection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/bridge/request_deadline.h"
#include "tests/bridge/memory_stream.h"

namespace zelk {
namespace {

using platform::ReceiveStatus;
using testing::MemoryStream;

// Handoff lines are compared with this origin: a URL under it is navigated to as it stands, while
// another host falls back to home, as the handoff_other_host case shows.
const ServiceOrigin service = ServiceOrigin::from("https://zelkvoice.app");
const std::string home = "https://zelkvoice.app/";

// Each expected response is one of the two status lines, then the CORS block if the origin is
// allowed, then tail. The order matters because the tests compare whole strings.
const std::string status_204 = "HTTP/1.1 204 No Content\r\n";
const std::string status_403 = "HTTP/1.1 403 Forbidden\r\n";
// Ends with the empty line that closes the headers, so nothing may be appended after it.
const std::string tail = "Content-Length: 0\r\nConnection: close\r\n\r\n";

// The block expected for an allowed origin, which comes back exactly as it was sent. Name, order
// and spacing of the five headers are part of the comparison, so a harmless reordering in the
// server fails these tests too.
std::string cors(const std::string& origin) {
  return "Access-Control-Allow-Origin: " + origin +
         "\r\n"
         "Access-Control-Allow-Methods: POST\r\n"
         "Access-Control-Allow-Headers: x-zelk\r\n"
         "Access-Control-Allow-Private-Network: true\r\n"
         "Vary: Origin\r\n";
}

// Adds the line ends and the closing empty line but checks nothing, so a case can pass bare
// carriage returns, invalid UTF-8 or a header without a colon. With no headers the result is the
// request line followed by two line ends.
std::string request(const std::string& line, const std::vector<std::string>& headers) {
  std::string out = line + "\r\n";
  for (const std::string& header : headers) out += header + "\r\n";
  return out + "\r\n";
}

// For well-formed POST lines; cases that need an odd request line, such as one without a path,
// call request() directly.
std::string post(const std::string& path, const std::vector<std::string>& headers) {
  return request("POST " + path + " HTTP/1.1", headers);
}

std::vector<std::string> lines(std::size_t count, const std::string& text) {
  return std::vector<std::string>(count, text);
}

// Takes the first list by value and extends that copy, so shared constants such as open_headers
// stay unchanged.
std::vector<std::string> join(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// std::string's own fill constructor repeats a single char, which is not enough for a character of
// two bytes in UTF-8.
std::string repeat(std::size_t count, const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// Headers with which a POST to /open succeeds. The origin and the marker are what it takes; cases
// that leave Host out get the same 204.
const std::vector<std::string> open_headers = {"Host: 127.0.0.1:47812", "Origin: nui://zelk-bridge", "x-zelk: 1"};
// Has to name the same origin as open_headers, since the expected answers to requests with those
// headers use it.
const std::string nui_cors = cors("nui://zelk-bridge");
// Counted in scalar values, not bytes: 200 of them in 394 bytes, and one more.
const std::string longest_origin = "nui://" + repeat(194, "\xC3\xA9");
// Six characters of prefix and 195 more make 201 scalar values, one past the limit, in 396 bytes.
const std::string too_long_origin = "nui://" + repeat(195, "\xC3\xA9");

// One connection: what the client sends, how its stream ends, and what the server must write and
// post.
struct Case {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char* name;
  std::string input;
  std::string response;                 // empty: nothing is written back
  // Empty means that no event may be posted at all, which differs from home, where the window is
  // still sent to the start page.
  std::optional<std::string> navigate;  // the one AppEvent::Navigate posted, if any
  // What the stream reports once the input is used up. With the same empty input, end counts as a
  // handoff to home, while timed_out and failed post nothing.
  ReceiveStatus finally = ReceiveStatus::end;
};

// A refused POST still carries the CORS block if its origin is allowed and just the path or marker
// is wrong; OPTIONS from a foreign origin gets 204 without the block. The request line may take
// 8192 bytes including its line feed: 8191 plus the line feed pass, as do 8192 at the end of the
// stream, but 8192 plus a line feed fail. The table uses the constants above, so it must stay
// below them: globals of one file are initialized from top to bottom.
const std::vector<Case> cases = {
    // The routes.
    {"options_from_allowed_origin_any_path",
     request("OPTIONS /what/ever HTTP/1.1", {"Origin: https://cfx-nui-zelk-radio"}),
     status_204 + cors("https://cfx-nui-zelk-radio") + tail, std::nullopt},
    {"options_from_foreign_origin", request("OPTIONS /open HTTP/1.1", {"Origin: https://example.com"}),
     status_204 + tail, std::nullopt},
    {"options_without_origin", request("OPTIONS /open HTTP/1.1", {}), status_204 + tail, std::nullopt},
    {"post_open", post("/open", open_headers), status_204 + nui_cors + tail, home},
    {"post_pair_token_stops_at_query", post("/pair/Ab-9.x@y?from=game", open_headers), status_204 + nui_cors + tail,
     home + "#Ab-9.x@y"},
    {"post_bare_pair", post("/pair/", open_headers), status_204 + nui_cors + tail, home},
    {"post_pair_bad_token_char", post("/pair/_x", open_headers), status_204 + nui_cors + tail, home},
    {"post_open_trailing_slash", post("/open/", open_headers), status_403 + nui_cors + tail, std::nullopt},
    {"post_open_upper_case", post("/OPEN", open_headers), status_403 + nui_cors + tail, std::nullopt},
    {"post_root", post("/", open_headers), status_403 + nui_cors + tail, std::nullopt},
    {"post_without_path", request("POST", open_headers), status_403 + nui_cors + tail, std::nullopt},
    {"post_marker_trimmed", post("/open", {"Origin: nui://zelk-bridge", "x-zelk:   1   "}),
     status_204 + nui_cors + tail, home},
    {"post_marker_other_value", post("/open", {"Origin: nui://zelk-bridge", "x-zelk: 11"}),
     status_403 + nui_cors + tail, std::nullopt},
    {"post_marker_missing", post("/open", {"Origin: nui://zelk-bridge"}), status_403 + nui_cors + tail, std::nullopt},
    {"post_foreign_origin", post("/open", {"Origin: https://example.com", "x-zelk: 1"}), status_403 + tail,
     std::nullopt},
    {"post_without_origin", post("/open", {"x-zelk: 1"}), status_403 + tail, std::nullopt},
    // Header names in any case; values keep theirs.
    {"header_names_in_capitals", post("/open", {"ORIGIN: nui://zelk-bridge", "X-ZELK: 1"}),
     status_204 + nui_cors + tail, home},
    {"origin_in_capitals_is_foreign", post("/open", {"Origin: HTTPS://CFX-NUI-radio", "x-zelk: 1"}), status_403 + tail,
     std::nullopt},
    {"lf_line_ends", "POST /open HTTP/1.1\nOrigin: nui://zelk-bridge\nx-zelk: 1\n\n", status_204 + nui_cors + tail,
     home},
    // At most 40 header lines; lines without a colon count too.
    {"origin_on_40th_header_line",
     post("/open", join(lines(38, "Accept: */*"), {"x-zelk: 1", "Origin: nui://zelk-bridge"})),
     status_204 + nui_cors + tail, home},
    {"origin_on_41st_header_line",
     post("/open", join(lines(39, "no colon here"), {"x-zelk: 1", "Origin: nui://zelk-bridge"})), status_403 + tail,
     std::nullopt},
    // The later of two headers decides.
    {"second_origin_wins", post("/open", {"Origin: https://example.com", "x-zelk: 1", "Origin: nui://zelk-bridge"}),
     status_204 + nui_cors + tail, home},
    {"second_origin_loses", post("/open", {"Origin: nui://zelk-bridge", "x-zelk: 1", "Origin: https://example.com"}),
     status_403 + tail, std::nullopt},
    {"second_marker_wins", post("/open", {"Origin: nui://zelk-bridge", "x-zelk: 1", "x-zelk: 0"}),
     status_403 + nui_cors + tail, std::nullopt},
    // An origin longer than the server keeps is refused whole, never cut and then checked.
    {"origin_of_200_scalar_values_is_echoed_whole", request("OPTIONS / HTTP/1.1", {"Origin: " + longest_origin}),
     status_204 + cors(longest_origin) + tail, std::nullopt},
    {"origin_of_201_scalar_values_is_refused", request("OPTIONS / HTTP/1.1", {"Origin: " + too_long_origin}),
     status_403 + tail, std::nullopt},
    {"in_game_origin_cut_would_pass_the_label_rule",
     post("/open", {"Origin: https://cfx-nui-" + std::string(190, 'a') + ".attacker.example", "x-zelk: 1"}),
     status_403 + tail, std::nullopt},
    {"too_long_origin_replaced_by_a_later_one",
     post("/open", {"Origin: " + too_long_origin, "x-zelk: 1", "Origin: nui://zelk-bridge"}),
     status_204 + nui_cors + tail, home},
    {"too_long_origin_replaces_an_earlier_one",
     post("/open", {"Origin: nui://zelk-bridge", "x-zelk: 1", "Origin: " + too_long_origin}), status_403 + tail,
     std::nullopt},
    // An origin with a control character is never echoed.
    {"origin_with_bare_cr", request("OPTIONS / HTTP/1.1", {"Origin: nui://a\rSet-Cookie: session=1"}),
     status_204 + tail, std::nullopt},
    {"origin_with_tab_posts_nothing", post("/open", {"Origin: nui://a\tb", "x-zelk: 1"}), status_403 + tail,
     std::nullopt},
    {"origin_with_delete", request("OPTIONS / HTTP/1.1", {"Origin: https://cfx-nui-a\x7F"}), status_204 + tail,
     std::nullopt},
    // White space is Unicode white space (NBSP, NEL, ideographic space...), but not the
    // information separators U+001C..U+001F.
    {"request_line_split_at_unicode_white_space",
     request("POST\xC2\xA0/open\xE3\x80\x80HTTP/1.1", {"Origin: nui://zelk-bridge", "x-zelk: 1"}),
     status_204 + nui_cors + tail, home},
    {"values_trimmed_of_unicode_white_space",
     post("/open", {"Origin:\xE2\x80\x83nui://zelk-bridge\xC2\xA0", "x-zelk:\xC2\x85\x31\xE3\x80\x80"}),
     status_204 + nui_cors + tail, home},
    {"unicode_white_space_line_ends_the_headers",
     post("/open", {"Origin: nui://zelk-bridge", "\xE3\x80\x80", "x-zelk: 1"}), status_403 + nui_cors + tail,
     std::nullopt},
    {"separator_is_no_white_space", post("/open", {"Origin: nui://zelk-bridge", "x-zelk: 1\x1F"}),
     status_403 + nui_cors + tail, std::nullopt},
    {"handoff_trimmed_of_unicode_white_space", "\xE3\x80\x80" + home + "#Ab-9\xC2\xA0\n", "", home + "#Ab-9"},
    // Any other HTTP request is refused and posts nothing, so no web page raises the window.
    {"lower_case_post_is_refused", post("/open", open_headers).replace(0, 4, "post"), status_403 + nui_cors + tail,
     std::nullopt},
    {"get_is_refused", request("GET /open HTTP/1.1", open_headers), status_403 + nui_cors + tail, std::nullopt},
    {"get_from_a_website_is_refused", request("GET / HTTP/1.1", {"Host: 127.0.0.1:47812"}), status_403 + tail,
     std::nullopt},
    {"head_http_1_0_is_refused", request("HEAD / HTTP/1.0", {"Origin: https://cfx-nui-zelk"}),
     status_403 + cors("https://cfx-nui-zelk") + tail, std::nullopt},
    {"options_in_lower_case_is_refused", request("options /open HTTP/1.1", {"Origin: nui://zelk-bridge"}),
     status_403 + nui_cors + tail, std::nullopt},
    // Handoff lines: no HTTP version at the end.
    {"get_without_version_is_handoff", "GET /open\n", "", home},
    {"other_version_is_handoff", "GET / HTTP/2\n", "", home},
    {"empty_connection", "", "", home},
    {"handoff_pairing_url", home + "#Ab-9\n", "", home + "#Ab-9"},
    {"handoff_trimmed", " \t" + home + "#Ab-9 \r\n", "", home + "#Ab-9"},
    {"handoff_without_line_feed", home + "#Ab-9", "", home + "#Ab-9"},
    {"handoff_other_host", "https://zelkvoice.app.example/#Ab-9\n", "", home},
    {"handoff_longest_line", home + std::string(8192 - 1 - home.size(), 'a') + "\n", "",
     home + std::string(8192 - 1 - home.size(), 'a')},
    {"handoff_longest_line_without_line_feed", home + std::string(8192 - home.size(), 'a'), "",
     home + std::string(8192 - home.size(), 'a')},
    // Read failures: no answer, no event.
    {"request_line_invalid_utf8", "POST /open\xFF HTTP/1.1\r\n\r\n", "", std::nullopt},
    {"handoff_invalid_utf8", home + "#\xC3\x28\n", "", std::nullopt},
    {"request_line_too_long", home + std::string(8192 - home.size(), 'a') + "\n", "", std::nullopt},
    {"request_line_too_long_without_line_feed", home + std::string(8193 - home.size(), 'a'), "", std::nullopt},
    {"request_line_time_out", "POST /op", "", std::nullopt, ReceiveStatus::timed_out},
    {"silent_client", "", "", std::nullopt, ReceiveStatus::timed_out},
    {"connection_error", "", "", std::nullopt, ReceiveStatus::failed},
    // A header line that cannot be read ends the headers; what was read decides.
    {"header_invalid_utf8", post("/open", {"Origin: nui://zelk-bridge", "User-Agent: \xFF", "x-zelk: 1"}),
     status_403 + nui_cors + tail, std::nullopt},
    {"header_too_long", post("/open", {"Origin: nui://zelk-bridge", "Cookie: " + std::string(9000, 'c'), "x-zelk: 1"}),
     status_403 + nui_cors + tail, std::nullopt},
    // Headers that do not arrive within the request's deadline are not answered.
    {"header_time_out", "OPTIONS / HTTP/1.1\r\nOrigin: nui://zelk-bridge\r\n", "", std::nullopt,
     ReceiveStatus::timed_out},
    {"headers_end_with_stream", "POST /open HTTP/1.1\r\nOrigin: nui://zelk-bridge\r\nx-zelk: 1",
     status_204 + nui_cors + tail, home},
};

// Holds copies, so it can be checked after the queue of the connection is gone.
struct Outcome {
  std::string written;
  std::vector<AppEvent> events;
};

// Empties the queue in posting order and stops at the first empty result. A second call sees just
// what was posted after the first one.
std::vector<AppEvent> drain(EventQueue& queue) {
  std::vector<AppEvent> out;
  while (auto event = queue.pop()) out.push_back(std::move(*event));
  return out;
}

// Serves one connection to its end on the calling thread, so nothing has to be waited for. The
// queue is new for each call, so the events belong to this connection; the stream stays with the
// caller, who can then ask it about writes, time-outs and consumed bytes.
Outcome serve(MemoryStream& stream) {
  auto queue = std::make_shared<EventQueue>();
  serve_bridge_connection(stream, EventLoopProxy(queue), service);
  return {stream.written(), drain(*queue)};
}

// Gives the optional URL the form of the drained queue, so that a single comparison checks the
// number of events as well as their content.
std::vector<AppEvent> expected_events(const Case& c) {
  if (!c.navigate) return {};
  return {AppEvent::Navigate{*c.navigate}};
}

// Failure messages and test lists name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Keeps no state of its own; both tests below run once for each row of the table.
class BridgeConnection : public ::testing::TestWithParam<Case> {};

// The simplest delivery: the request line, the headers and whatever follows are there at the first
// receive, so the reader must split them itself and keep what it has not used yet.
TEST_P(BridgeConnection, AnswersInOneChunk) {
  const Case& c = GetParam();
  MemoryStream stream({c.input}, c.finally);
  const Outcome outcome = serve(stream);
  EXPECT_EQ(outcome.written, c.response);
  EXPECT_EQ(outcome.events, expected_events(c));
  EXPECT_EQ(stream.writes(), c.response.empty() ? 0 : 1);  // one write of the whole response
}

// The same bytes trickling in one at a time must make no difference to the line reader.
TEST_P(BridgeConnection, AnswersTheSameByteByByte) {
  // Splits the input even inside a line end or a character: the two bytes of \xC3\xA9 arrive in
  // separate receives. UTF-8 validity must therefore be judged on a whole line, not on what one
  // receive returned.
  const Case& c = GetParam();
  std::vector<std::string> chunks;
  for (const char byte : c.input) chunks.emplace_back(1, byte);
  MemoryStream stream(chunks, c.finally);
  const Outcome outcome = serve(stream);
  EXPECT_EQ(outcome.written, c.response);
  EXPECT_EQ(outcome.events, expected_events(c));
}

// Names the tests after their rows, for example
// Requests/BridgeConnection.AnswersInOneChunk/post_open. Without the last argument they would
// carry the row's index, which shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Requests, BridgeConnection, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The queue's callback runs at the moment of posting and notes how much has been written by then.
// Finding the full response size there proves the order, which a look at both results afterwards
// could not.
TEST(BridgeConnectionOrder, WritesTheResponseBeforePostingAndPostsEvenWhenTheWriteFails) {
  for (const bool write_fails : {false, true}) {
    MemoryStream stream({post("/open", open_headers)}, ReceiveStatus::end);
    // Must come before serving. The size expected below is the same in both rounds, so the memory
    // stream has to record the bytes of a failing write too.
    if (write_fails) stream.fail_writes();
    std::vector<std::size_t> written_at_post;
    // The callback refers to the stream and to the vector, so both are declared before the queue
    // and outlive it.
    auto queue = std::make_shared<EventQueue>([&] { written_at_post.push_back(stream.written().size()); });
    serve_bridge_connection(stream, EventLoopProxy(queue), service);
    // Stops the test if there was no post or more than one, which also makes the index on the next
    // line valid.
    ASSERT_EQ(written_at_post.size(), 1u) << "write fails: " << write_fails;
    EXPECT_EQ(written_at_post[0], (status_204 + nui_cors + tail).size());
    EXPECT_TRUE(stream.shut_down());
    EXPECT_EQ(drain(*queue), std::vector<AppEvent>{AppEvent::Navigate{home}});
  }
}

// Each receive waits no longer than what is left of the deadline that holds: the first byte's, then
// the whole request's.
TEST(BridgeConnectionOrder, SetsTheReceiveTimeOutBeforeReading) {
  using std::chrono::milliseconds;
  // Two chunks force two receives: the first runs under the first byte's deadline, the second,
  // after a byte has come, under the whole request's.
  MemoryStream stream({"OPTIONS / HTTP/1.1\r\n", "\r\n"}, ReceiveStatus::end);
  serve(stream);
  // At least two rather than exactly two, because reading on after the answer may set further
  // time-outs.
  ASSERT_GE(stream.timeouts().size(), 2u);
  EXPECT_LE(stream.timeouts()[0], bridge_first_byte_deadline);
  // The server subtracts the time already spent, so the value falls a little short of the full
  // deadline; 250 ms is the allowance for a slow machine.
  EXPECT_GT(stream.timeouts()[0], bridge_first_byte_deadline - milliseconds(250));
  EXPECT_LE(stream.timeouts()[1], bridge_receive_timeout);
  // Together with the line above, this can hold only while bridge_receive_timeout is greater than
  // the request deadline less 500 ms. Keep that in mind when changing either constant.
  EXPECT_GT(stream.timeouts()[1], bridge_request_deadline - milliseconds(500));
}

// The same bounds for every origin length, both allowed forms, both methods: up to 200 scalar
// values the origin is echoed whole, beyond it the request is refused with no CORS block and posts
// nothing.
TEST(BridgeOriginLength, LongerThanKeptIsRefusedNotCut) {
  // The name is used in failure messages only; the prefix is what makes the origin an allowed one.
  struct Form {
    const char* name;
    std::string prefix;
  };
  const Form forms[] = {{"in-game", "https://cfx-nui-"}, {"nui", "nui://"}};
  for (const Form& form : forms) {
    // 200 and 201 lie on either side of the limit. 4000 is far beyond it but still short enough
    // for the header line to be read, so it is the origin's length that gets the request refused.
    for (const std::size_t length : {std::size_t(200), std::size_t(201), std::size_t(4000)}) {
      // The prefix counts towards the length: the in-game form has 16 characters, so 200 leaves
      // 184 for the label. The filler is ASCII, so bytes and scalar values agree here.
      const std::string origin = form.prefix + std::string(length - form.prefix.size(), 'z');
      // Follows the constant, but the lengths above do not: if the limit changes, move 200 and 201
      // with it, or they no longer test the boundary.
      const bool kept = length <= bridge_max_origin_length;
      const std::string where = std::string(form.name) + " origin of " + std::to_string(length);
      {
        MemoryStream stream({request("OPTIONS /open HTTP/1.1", {"Origin: " + origin})}, ReceiveStatus::end);
        const Outcome outcome = serve(stream);
        // Too long gives 403 even for OPTIONS, unlike a merely foreign origin, which gets 204
        // without the CORS block.
        EXPECT_EQ(outcome.written, kept ? status_204 + cors(origin) + tail : status_403 + tail) << where;
        EXPECT_TRUE(outcome.events.empty()) << where;
      }
      {
        // The same origin on a request that would post an event, to show that a refusal also keeps
        // the pairing token from being navigated to.
        MemoryStream stream({post("/pair/Ab-9", {"Origin: " + origin, "x-zelk: 1"})}, ReceiveStatus::end);
        const Outcome outcome = serve(stream);
        EXPECT_EQ(outcome.written, kept ? status_204 + cors(origin) + tail : status_403 + tail) << where;
        EXPECT_EQ(outcome.events,
                  kept ? std::vector<AppEvent>{AppEvent::Navigate{home + "#Ab-9"}} : std::vector<AppEvent>{})
            << where;
      }
    }
  }
}

// Two receives of one byte each: the first waits for the first byte, the second for the rest.
TEST(RequestDeadline, BoundsEachReceiveAndRefusesToWaitPastIt) {
  using std::chrono::milliseconds;
  // Read once and shared by the rows, so time spent on earlier rows comes off the 300 ms
  // deadlines. That is why the checks set upper bounds and no exact values.
  const auto now = DeadlineStream::Clock::now();
  const auto far = now + std::chrono::hours(1);
  // What one receive must do: its result, whether the wrapped stream is asked at all, and the
  // longest time-out that may be set for it.
  struct Receive {
    ReceiveStatus status;     // of the receive
    bool reaches_the_socket;  // or is refused before it
    milliseconds longest_timeout;
  };
  struct Row {
    const char* name;
    // Holds until a byte has arrived; after that whole_request alone limits the waiting, together
    // with the time-out per receive.
    DeadlineStream::Clock::time_point first_byte;
    DeadlineStream::Clock::time_point whole_request;
    Receive first;
    Receive second;
  };
  // The 2000 ms must equal the per-receive limit given to DeadlineStream below.
  const Receive per_receive{ReceiveStatus::data, true, milliseconds(2000)};
  // The expected time-out is the smallest bound in force. With the first byte due in 300 ms and
  // the rest far off, the first receive may wait 300 ms and the second the full 2000 ms. Once a
  // deadline has passed without a byte, the second receive is refused as well.
  const Row rows[] = {
      {"both far off: the per-receive time-out", far, far, per_receive, per_receive},
      {"first byte near: what is left of it, then the whole request's bound",
       now + milliseconds(300),
       far,
       {ReceiveStatus::data, true, milliseconds(300)},
       per_receive},
      {"whole request near: it bounds the first byte too",
       far,
       now + milliseconds(300),
       {ReceiveStatus::data, true, milliseconds(300)},
       {ReceiveStatus::data, true, milliseconds(300)}},
      {"first byte passed: no wait at all",
       now - milliseconds(1),
       far,
       {ReceiveStatus::timed_out, false, milliseconds(0)},
       {ReceiveStatus::timed_out, false, milliseconds(0)}},
      {"whole request passed",
       far,
       now - milliseconds(1),
       {ReceiveStatus::timed_out, false, milliseconds(0)},
       {ReceiveStatus::timed_out, false, milliseconds(0)}},
  };
  for (const Row& row : rows) {
    // One byte per chunk, so that each of the two receives has one to fetch.
    MemoryStream stream({"x", "y"}, ReceiveStatus::end);
    DeadlineStream request(stream, row.first_byte, row.whole_request, milliseconds(2000));
    int receives = 0;
    for (const Receive& expected : {row.first, row.second}) {
      // The stream's list of time-outs keeps growing; remembering its length limits the checks
      // below to those set by this receive.
      const std::size_t timeouts_before = stream.timeouts().size();
      char byte = 0;
      EXPECT_EQ(request.receive(&byte, 1).status, expected.status) << row.name;
      // The stream counts its receives over the whole row, so the expected number is a running
      // total: 2 at the end of a row with data, 0 where a deadline had passed.
      if (expected.reaches_the_socket) ++receives;
      EXPECT_EQ(stream.receives(), receives) << row.name;
      // For a refused receive longest_timeout is 0, and no value is both above 0 and at most 0, so
      // the loop also proves that no time-out was set.
      for (std::size_t i = timeouts_before; i < stream.timeouts().size(); ++i) {
        EXPECT_GT(stream.timeouts()[i].count(), 0) << row.name << ": zero would mean no time-out";
        EXPECT_LE(stream.timeouts()[i], expected.longest_timeout) << row.name;
      }
    }
    EXPECT_EQ(request.timed_out(), row.second.status == ReceiveStatus::timed_out) << row.name;
  }
  // A time-out from the socket itself also counts as the deadline.
  MemoryStream silent({}, ReceiveStatus::timed_out);
  // Both deadlines are an hour away, so the time-out can come from the stream alone.
  DeadlineStream request(silent, far, far, milliseconds(2000));
  char byte = 0;
  (void)request.receive(&byte, 1);
  EXPECT_TRUE(request.timed_out());
}

// A socket that refuses the receive time-out is still served, only without it.
TEST(BridgeConnectionOrder, ServesTheRequestWhenTheTimeOutCannotBeSet) {
  // The URL is not optional here, as both requests must lead to an event.
  struct Row {
    std::string input;
    std::string response;
    std::string navigate;
  };
  // One row for each way through the server: an HTTP request that is answered and a handoff line
  // that is not.
  const Row rows[] = {{post("/open", open_headers), status_204 + nui_cors + tail, home},
                      {home + "#Ab-9\n", "", home + "#Ab-9"}};
  for (const Row& row : rows) {
    MemoryStream stream({row.input}, ReceiveStatus::end);
    stream.fail_timeouts();
    const Outcome outcome = serve(stream);
    EXPECT_EQ(outcome.written, row.response);
    EXPECT_EQ(outcome.events, std::vector<AppEvent>{AppEvent::Navigate{row.navigate}});
  }
}

// Unread input at close turns into a reset; after answering, the server reads the rest away.
TEST(BridgeLingeringClose, ReadsABodyAwayAfterShuttingDownTheSendingSide) {
  // Has to stay within the byte budget tested below, or the body would not be read to its end and
  // the last check would fail.
  const std::string body(20000, 'b');
  const std::string input =
      post("/open", join(open_headers, {"Content-Length: " + std::to_string(body.size())})) + body;
  MemoryStream stream({input}, ReceiveStatus::end);
  const Outcome outcome = serve(stream);
  EXPECT_EQ(outcome.written, status_204 + nui_cors + tail);
  EXPECT_TRUE(stream.shut_down());
  // Counts the headers and the body, so not a byte is left unread when the connection closes.
  EXPECT_EQ(stream.consumed(), input.size());
}

TEST(BridgeLingeringClose, StopsAfterItsByteBudget) {
  // The first chunk is the request itself; its size is taken into account in the upper bound
  // below.
  std::vector<std::string> chunks{post("/open", open_headers)};
  for (int i = 0; i < 100; ++i) chunks.push_back(std::string(4096, 'b'));  // 400 KiB of body
  MemoryStream stream(chunks, ReceiveStatus::end);
  serve(stream);
  EXPECT_GE(stream.consumed(), bridge_lingering_bytes);
  // The budget may be overrun by the last read, and some of the body may have come in along with
  // the headers; 8192 bytes are allowed for that.
  EXPECT_LT(stream.consumed(), chunks[0].size() + bridge_lingering_bytes + 8192);
}

// The second input breaks off at invalid UTF-8 in the request line. Both leave text behind that
// line, and the sending side must still not be shut down first, as that belongs to answering.
TEST(BridgeLingeringClose, HandoffAndFailuresAreNotAnsweredOrDrained) {
  for (const std::string& input : {home + "#Ab\nmore", std::string("POST /open\xFF\r\n\r\nmore")}) {
    MemoryStream stream({input}, ReceiveStatus::end);
    serve(stream);
    EXPECT_FALSE(stream.shut_down());
    EXPECT_EQ(stream.writes(), 0);
  }
}

// Calls the rule directly, without a connection, so the origins are taken exactly as written: a
// leading space, which a header value would lose by trimming, makes the origin foreign here.
TEST(AllowedBridgeOrigin, PrefixesLabelsAndControlCharacters) {
  struct Row {
    std::string origin;
    bool allowed;
  };
  const std::vector<Row> rows = {
      {"nui://zelk", true},
      {"https://cfx-nui-zelk", true},
      {"nui://", true},
      {"https://cfx-nui-", false},
      {"nui:/zelk", false},
      {"http://cfx-nui-zelk", false},
      {"NUI://zelk", false},
      {" nui://zelk", false},
      {"", false},
      {"nui://a\nb", false},
      {"nui://a\x1F", false},
      {std::string("nui://a\0b", 9), false},
      {"nui://a b\xC2\x85", true},  // U+0085 is no C0 control; only C0 and DEL are refused
      // After the in-game prefix: one host label, nothing a public name can be.
      {"https://cfx-nui-zelk-Radio_2", true},
      {"https://cfx-nui-attacker.example.com", false},
      {"https://cfx-nui-zelk.", false},
      {"https://cfx-nui-zelk:443", false},
      {"https://cfx-nui-zelk/", false},
      {"https://cfx-nui-zelk@example.com", false},
      {"https://cfx-nui-zelk radio", false},
      {"https://cfx-nui-z\xC3\xA9lk", false},
      // The other prefix keeps its old rule.
      {"nui://zelk.example.com:80/x", true},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the ones after it; the origin
  // itself serves as the row's name.
  for (const Row& row : rows) EXPECT_EQ(is_allowed_bridge_origin(row.origin), row.allowed) << row.origin;
}

}  // namespace
}  // namespace zelk
