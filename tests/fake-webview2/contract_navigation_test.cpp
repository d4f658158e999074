// The double's navigation: Navigate and its NavigationStarting, the handlers' decisions,
// NavigationCompleted, new windows and web messages.
#include "contract_fixture.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

// Each target is judged against the address the previous row left behind, so the rows cannot be
// reordered freely. Both the log and the reported source are checked.
TEST_F(FakeWebView2Test, NavigateRaisesNavigationStartingButNotForAFragmentOfTheSameDocument) {
  build();
  web_view_->Navigate(L"https://service.test/");
  // The first document has to be in place before the rows start, and its lines have to be logged
  // before the first mark is taken.
  ASSERT_TRUE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})"));
  struct Case {
    const wchar_t* target;
    bool raises;
  };
  const Case cases[] = {
      {L"https://service.test/#pair-1", false},   // fragment added
      {L"https://service.test/#pair-2", false},   // fragment changed
      {L"https://service.test/", true},           // fragment dropped: a new load
      {L"https://service.test/other#x", true},    // another document
      {L"https://service.test/other#x", false},   // the same URL with its fragment: scrolls only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.target));
    const size_t before = mark();
    web_view_->Navigate(c.target);
    // A fixed wait, since a row that raises nothing has no line to wait for. It gives an unwanted
    // NavigationStarting the time to appear.
    pump_for(100ms);
    // The call itself is logged in both cases; the event line is added where a load is expected.
    Lines expected{R"({"call":"ICoreWebView2.Navigate","args":[")" + utf8(c.target) + R"("]})"};
    if (c.raises) expected.push_back(R"({"event":"NavigationStarting","uri":")" + utf8(c.target) + R"(","cancel":false})");
    EXPECT_EQ(lines_since(before), expected);
    // The source must follow the target even where no event was raised: after the first row it
    // ends in "#pair-1".
    LPWSTR source = nullptr;
    web_view_->get_Source(&source);
    EXPECT_EQ(take_string(source), c.target);
  }
}

// The reads that the fixture's NavigationStarting handler makes for each event, in its order. A
// change to that handler has to be repeated here.
const Lines starting_calls{R"({"call":"ICoreWebView2NavigationStartingEventArgs.get_Uri","args":[]})",
                           R"({"call":"ICoreWebView2NavigationStartingEventArgs.get_NavigationId","args":[]})",
                           R"({"call":"ICoreWebView2NavigationStartingEventArgs.get_IsUserInitiated","args":[]})"};
// The last entry is the outcome, not a call. The tests below use back() as the line to wait for,
// so it has to stay at the end.
const Lines completed_calls{R"({"call":"ICoreWebView2NavigationCompletedEventArgs.get_IsSuccess","args":[]})",
                            R"({"call":"ICoreWebView2NavigationCompletedEventArgs.get_WebErrorStatus","args":[]})",
                            R"({"call":"ICoreWebView2NavigationCompletedEventArgs.get_NavigationId","args":[]})",
                            R"({"event":"NavigationCompleted","done":true})"};

// Puts expected lines together from shared and single pieces, in the order given.
Lines joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A cancelled navigation completes at once, failed with OPERATION_CANCELED and its own id.
TEST_F(FakeWebView2EventsTest, NavigationStartingLogsTheHandlersDecision) {
  const std::string own = R"({"event":"NavigationStarting","uri":"https://service.test/#p","cancel":false})";
  // The allowed case logs the three reads and the decision, with no put_Cancel line between them.
  EXPECT_EQ(play(R"({"event":"NavigationStarting","uri":"https://service.test/#p"})", own),
            joined({starting_calls, {own}}));
  EXPECT_EQ(completions, 0) << "an allowed navigation completes when the test says so";
  const std::string foreign = R"({"event":"NavigationStarting","uri":"https://foreign.test/","cancel":true})";
  // Waits for the end of the completion instead of the decision on the navigation. The completion
  // follows the decision, so stopping at the earlier line would leave its calls out of the
  // comparison.
  EXPECT_EQ(play(R"({"event":"NavigationStarting","uri":"https://foreign.test/"})", completed_calls.back()),
            joined({starting_calls,
                    {R"({"call":"ICoreWebView2NavigationStartingEventArgs.put_Cancel","args":[true]})", foreign},
                    completed_calls}));
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(completed_success);
  EXPECT_EQ(completed_status, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  // The refused navigation is the latest one started, so equal ids show that the failure belongs
  // to it and not to the allowed navigation before it.
  EXPECT_EQ(completed_id, started_id);
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  EXPECT_EQ(take_string(source), L"https://service.test/#p") << "a cancelled navigation keeps the document";
}

TEST_F(FakeWebView2EventsTest, NavigationStartingSaysWhetherTheUserStartedIt) {
  struct Case {
    // A piece of JSON with its leading comma, put in before the closing brace. The empty text
    // leaves the member out, which must count as false.
    const char* flag;
    BOOL user_initiated;
  };
  const Case cases[] = {{"", FALSE}, {R"(,"user_initiated":true)", TRUE}, {R"(,"user_initiated":false)", FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    // Set to the opposite of what is expected, so that a value left over from an earlier row, or a
    // handler that did not run, cannot pass the check.
    started_by_user = !c.user_initiated;
    play(std::string(R"({"event":"NavigationStarting","uri":"https://service.test/")") + c.flag + "}",
         R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})");
    EXPECT_EQ(started_by_user, c.user_initiated);
  }
  // The host's own Navigate counts as the user's, as the reference says of navigations by the API.
  started_by_user = FALSE;
  web_view_->Navigate(L"https://service.test/own");
  ASSERT_TRUE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/own","cancel":false})"));
  EXPECT_TRUE(started_by_user);
  // The flag has to be a JSON boolean. With the number 1 the whole line is refused, and the log
  // holds just the escaped line, without any read by the handler.
  const std::string bad = R"({"event":"NavigationStarting","uri":"https://x/","user_initiated":1})";
  const std::string logged = R"({"event":"unreadable","line":"{\"event\":\"NavigationStarting\",\"uri\":\"https://x/\",\"user_initiated\":1}"})";
  EXPECT_EQ(play(bad, logged), Lines{logged});
}

TEST_F(FakeWebView2EventsTest, NavigationCompletedHandsOverSuccessStatusAndId) {
  // Starts a navigation first, as a completion written without an id takes the one of the latest
  // navigation.
  play(R"({"event":"NavigationStarting","uri":"https://service.test/"})",
       R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})");
  const std::string done = completed_calls.back();
  // The numeric status is handed over as the enumeration value: 12 arrives as CANNOT_CONNECT.
  EXPECT_EQ(play(R"({"event":"NavigationCompleted","success":false,"status":12})", done), completed_calls);
  EXPECT_FALSE(completed_success);
  EXPECT_EQ(completed_status, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  EXPECT_EQ(completed_id, started_id) << "without an id: the latest navigation's";
  // An id in the line takes precedence over the latest navigation's, so 77 arrives although the
  // test started no navigation under that number.
  play(R"({"event":"NavigationCompleted","success":true,"status":0,"id":77})", done);
  EXPECT_TRUE(completed_success);
  EXPECT_EQ(completed_id, 77u);
}

TEST_F(FakeWebView2Test, NavigateToStringIsANavigationToAboutBlank) {
  build();
  // Captured by reference, so each row can change the decision without registering a new handler.
  BOOL cancel = FALSE;
  std::vector<std::pair<BOOL, COREWEBVIEW2_WEB_ERROR_STATUS>> completed;
  EventRegistrationToken token{};
  auto* on_starting = new Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler, [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return args->put_Cancel(cancel);
      });
  web_view_->add_NavigationStarting(on_starting, &token);
  on_starting->Release();
  auto* on_completed = new Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationCompletedEventArgs*>(
      IID_ICoreWebView2NavigationCompletedEventHandler, [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status{};
        args->get_IsSuccess(&success);
        args->get_WebErrorStatus(&status);
        completed.emplace_back(success, status);
        return S_OK;
      });
  web_view_->add_NavigationCompleted(on_completed, &token);
  on_completed->Release();

  struct Case {
    const char* name;
    size_t html_characters;
    BOOL cancel;
    HRESULT result;
    std::vector<std::pair<BOOL, COREWEBVIEW2_WEB_ERROR_STATUS>> completed;
  };
  // Counted in characters of two bytes: 1,048,576 of them make 2,097,152 bytes. The terminating
  // null is not counted, as a text of exactly this length is still accepted.
  const size_t limit = 1024 * 1024;  // 2 MB of UTF-16
  // Success comes with the status UNKNOWN, so the status alone does not tell the two results apart
  // and the rows compare both values. The over-long text is refused by the call and completes
  // nothing.
  const Case cases[] = {
      {"shown", 10, FALSE, S_OK, {{TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN}}},
      {"cancelled", 10, TRUE, S_OK, {{FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED}}},
      {"at the limit", limit, FALSE, S_OK, {{TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN}}},
      {"over the limit", limit + 1, FALSE, E_INVALIDARG, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cancel = c.cancel;
    completed.clear();
    const std::wstring html(c.html_characters, L'x');
    const size_t before = mark();
    EXPECT_EQ(web_view_->NavigateToString(html.c_str()), c.result);
    const std::string starting = std::string(R"({"event":"NavigationStarting","uri":"about:blank","cancel":)") +
                                 (c.cancel ? "true" : "false") + "}";
    if (c.result == S_OK) {
      // Searching from the mark matters here: "shown" and "at the limit" expect the same line, and
      // without the mark the earlier one would satisfy the later row.
      EXPECT_TRUE(wait_for_line(starting, before));
      // The completion arrives after the starting line, so it needs a wait of its own before the
      // list is compared.
      EXPECT_TRUE(pump_until([&] { return !completed.empty(); }));
    } else {
      pump_for(100ms);
      EXPECT_EQ(lines_since(before).size(), 1u) << "only the call: nothing is raised";
    }
    EXPECT_EQ(completed, c.completed);
    LPWSTR source = nullptr;
    web_view_->get_Source(&source);
    // The address is compared just where the text was shown. The other rows still take the string,
    // because get_Source hands it over to the caller.
    if (c.result == S_OK && !c.cancel) EXPECT_EQ(take_string(source), L"about:blank");
    else take_string(source);
  }
}

TEST_F(FakeWebView2EventsTest, WebMessagesAreTextsOrJsonFromTheTopLevelDocumentOnly) {
  // Makes this address the view's document. Messages are accepted by comparing their source with
  // it.
  play(R"({"event":"NavigationStarting","uri":"https://service.test/"})",
       R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})");
  const std::string done = R"({"event":"WebMessageReceived","done":true})";
  const Lines calls{R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.get_Source","args":[]})",
                    R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.TryGetWebMessageAsString","args":[]})",
                    R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.get_WebMessageAsJson","args":[]})", done};
  // A text is available in both forms: as it is, and as JSON, where it gains quotes.
  EXPECT_EQ(play(R"({"event":"WebMessageReceived","source":"https://service.test/","text":"type 1"})", done), calls);
  EXPECT_EQ(message_source, L"https://service.test/");
  EXPECT_EQ(message_result, S_OK);
  EXPECT_EQ(message_text, L"type 1");
  EXPECT_EQ(message_json, L"\"type 1\"");

  // The brace inside the quoted string checks that the nested value is cut out by JSON's rules and
  // not at the first closing brace. Reading it as a text must fail and leave the text empty, while
  // the JSON comes through unchanged.
  EXPECT_EQ(play(R"({"event":"WebMessageReceived","source":"https://service.test/","json":{"a":[1,"}"]}})", done), calls);
  EXPECT_EQ(message_result, E_INVALIDARG);
  EXPECT_EQ(message_text, L"");
  EXPECT_EQ(message_json, L"{\"a\":[1,\"}\"]}");

  // A frame's message, or one from a document the view has left, never reaches the web view.
  const std::string refused = R"({"event":"WebMessageReceived","refused":true})";
  // The second source shares the host with the current document and differs in its path, so the
  // same site alone is not enough.
  for (const char* source : {"https://foreign.test/", "https://service.test/other"}) {
    SCOPED_TRACE(source);
    const int before = messages;
    // The refusal is the only line: no getter is logged, and the message count checked next
    // confirms that the handler did not run.
    EXPECT_EQ(play(std::string(R"({"event":"WebMessageReceived","source":")") + source + R"(","text":"quit"})", refused),
              Lines{refused});
    EXPECT_EQ(messages, before);
  }
}

TEST_F(FakeWebView2EventsTest, ANewWindowIsRefusedUnderADeferralCompletedOnAnotherThread) {
  const std::string outcome =
      R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/","handled":true,"new_window":false})";
  // The outcome must come after Complete and include the put_Handled made before it. "new_window"
  // is false because the handler supplies no window to open the page in.
  EXPECT_EQ(play(R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/"})", outcome), (Lines{
      R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.GetDeferral","args":[]})",
      R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.put_Handled","args":[true]})",
      R"({"call":"ICoreWebView2Deferral.Complete","args":[]})", outcome}));
}

TEST_F(FakeWebView2EventsTest, ANewWindowSaysWhetherTheUserAskedForIt) {
  EventRegistrationToken token{};
  std::vector<BOOL> seen;
  // Added beside the fixture's handler, which still refuses the window. That is why the outcome
  // says "handled":true although this handler just reads the flag.
  auto* on_new_window = new Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler, [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        BOOL user = FALSE;
        args->get_IsUserInitiated(&user);
        seen.push_back(user);
        return S_OK;
      });
  web_view_->add_NewWindowRequested(on_new_window, &token);
  on_new_window->Release();
  for (const char* flag : {"", R"(,"user_initiated":false)", R"(,"user_initiated":true)"}) {
    play(std::string(R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/")") + flag + "}",
         R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/","handled":true,"new_window":false})");
  }
  // A missing flag counts as the user's request here, unlike NavigationStarting, where it counts
  // as false.
  EXPECT_EQ(seen, (std::vector<BOOL>{TRUE, FALSE, TRUE}));
}

}  // namespace
}  // namespace zelk::testing
