// The double's events file: the lines it plays, their JSON escapes, and the lines it cannot play.
#include "contract_fixture.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(FakeWebView2EventsTest, EventLinesDecodeTheirJsonEscapes) {
  const std::string outcome = utf8(L"{\"event\":\"NavigationStarting\",\"uri\":\"https://service.test/\u00fc\\\"q\\\"\",\"cancel\":false}");
  play(R"({"event":"NavigationStarting","uri":"https://service.test/\u00fc\"q\""})", outcome);
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  EXPECT_EQ(take_string(source), L"https://service.test/\u00fc\"q\"");
}

TEST_F(FakeWebView2EventsTest, OnlyCompleteLinesArePlayedAndUnreadableOnesAreLogged) {
  const size_t before = mark();
  // No line end yet, so the double must hold back what it has read and log nothing.
  std::ofstream(events_path_, std::ios::binary | std::ios::app) << R"({"event":"NavigationCompleted",)";
  pump_for(100ms);
  EXPECT_EQ(lines_since(before), Lines{});
  const std::string done = R"({"event":"NavigationCompleted","done":true})";
  // The rest of the same line; its line end is what lets the event play.
  std::ofstream(events_path_, std::ios::binary | std::ios::app) << R"("success":true,"status":0})" << "\n";
  ASSERT_TRUE(wait_for_line(done));

  struct Case {
    const char* line;
    const char* logged;
  };
  // A line that is not JSON, an event name that is not known, and a known event with an unknown
  // kind: each is logged as a string, with its own quotes escaped.
  const Case cases[] = {
      {"not json", R"({"event":"unreadable","line":"not json"})"},
      {R"({"event":"Teleport"})", R"({"event":"unreadable","line":"{\"event\":\"Teleport\"}"})"},
      {R"({"event":"PermissionRequested","uri":"https://x/","kind":"smell"})",
       R"({"event":"unreadable","line":"{\"event\":\"PermissionRequested\",\"uri\":\"https://x/\",\"kind\":\"smell\"}"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t start = mark();
    write_event(c.line);
    ASSERT_TRUE(wait_for_line(c.logged, start));
    EXPECT_EQ(lines_since(start), Lines{c.logged});
  }
}

}  // namespace
}  // namespace zelk::testing
