// The double's navigation: Navigate and its NavigationStarting, the handlers' decisions,
// NavigationCompleted, new windows and web messages.
#include "contract_fixture.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(FakeWebView2Test, NavigateRaisesNavigationStartingButNotForAFragmentOfTheSameDocument) {
  build();
  web_view_->Navigate(L"https://service.test/");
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
    pump_for(100ms);
    Lines expected{R"({"call":"ICoreWebView2.Navigate","args":[")" + utf8(c.target) + R"("]})"};
    if (c.raises) expected.push_back(R"({"event":"NavigationStarting","uri":")" + utf8(c.target) + R"(","cancel":false})");
    EXPECT_EQ(lines_since(before), expected);
    LPWSTR source = nullptr;
    web_view_->get_Source(&source);
    EXPECT_EQ(take_string(source), c.target);
  }
}

TEST_F(FakeWebView2EventsTest, NavigationStartingLogsTheHandlersDecision) {
  const std::string own = R"({"event":"NavigationStarting","uri":"https://service.test/#p","cancel":false})";
  EXPECT_EQ(play(R"({"event":"NavigationStarting","uri":"https://service.test/#p"})", own), (Lines{
      R"({"call":"ICoreWebView2NavigationStartingEventArgs.get_Uri","args":[]})", own}));
  const std::string foreign = R"({"event":"NavigationStarting","uri":"https://foreign.test/","cancel":true})";
  EXPECT_EQ(play(R"({"event":"NavigationStarting","uri":"https://foreign.test/"})", foreign), (Lines{
      R"({"call":"ICoreWebView2NavigationStartingEventArgs.get_Uri","args":[]})",
      R"({"call":"ICoreWebView2NavigationStartingEventArgs.put_Cancel","args":[true]})", foreign}));
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  EXPECT_EQ(take_string(source), L"https://service.test/#p") << "a cancelled navigation keeps the document";
}

TEST_F(FakeWebView2EventsTest, NavigationCompletedHandsOverSuccessAndStatus) {
  const std::string done = R"({"event":"NavigationCompleted","done":true})";
  EXPECT_EQ(play(R"({"event":"NavigationCompleted","success":false,"status":12})", done), (Lines{
      R"({"call":"ICoreWebView2NavigationCompletedEventArgs.get_IsSuccess","args":[]})",
      R"({"call":"ICoreWebView2NavigationCompletedEventArgs.get_WebErrorStatus","args":[]})", done}));
  EXPECT_FALSE(completed_success);
  EXPECT_EQ(completed_status, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  play(R"({"event":"NavigationCompleted","success":true,"status":0})", done);
  EXPECT_TRUE(completed_success);
}

TEST_F(FakeWebView2EventsTest, WebMessagesAreTextsOrJson) {
  const std::string done = R"({"event":"WebMessageReceived","done":true})";
  const Lines calls{R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.get_Source","args":[]})",
                    R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.TryGetWebMessageAsString","args":[]})",
                    R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.get_WebMessageAsJson","args":[]})", done};
  EXPECT_EQ(play(R"({"event":"WebMessageReceived","source":"https://service.test/","text":"type 1"})", done), calls);
  EXPECT_EQ(message_source, L"https://service.test/");
  EXPECT_EQ(message_result, S_OK);
  EXPECT_EQ(message_text, L"type 1");
  EXPECT_EQ(message_json, L"\"type 1\"");

  EXPECT_EQ(play(R"({"event":"WebMessageReceived","source":"https://foreign.test/","json":{"a":[1,"}"]}})", done), calls);
  EXPECT_EQ(message_source, L"https://foreign.test/");
  EXPECT_EQ(message_result, E_INVALIDARG);
  EXPECT_EQ(message_text, L"");
  EXPECT_EQ(message_json, L"{\"a\":[1,\"}\"]}");
}

TEST_F(FakeWebView2EventsTest, ANewWindowIsRefusedUnderADeferralCompletedOnAnotherThread) {
  const std::string outcome =
      R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/","handled":true,"new_window":false})";
  EXPECT_EQ(play(R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/"})", outcome), (Lines{
      R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.GetDeferral","args":[]})",
      R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.put_Handled","args":[true]})",
      R"({"call":"ICoreWebView2Deferral.Complete","args":[]})", outcome}));
}

TEST_F(FakeWebView2EventsTest, ANewWindowSaysWhetherTheUserAskedForIt) {
  EventRegistrationToken token{};
  std::vector<BOOL> seen;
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
  EXPECT_EQ(seen, (std::vector<BOOL>{TRUE, FALSE, TRUE}));
}

}  // namespace
}  // namespace zelk::testing
