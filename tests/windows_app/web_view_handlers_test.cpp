// The decisions of ZelkVoice.exe's web view handlers, played as engine events by the test-double
// runtime: navigations, new windows, permissions and messages.
#include <gtest/gtest.h>

#include "tests/windows_app/app_under_test.h"

namespace zelk::testing {
namespace {

// One app for the whole group: the handlers keep no state between events.
class WebViewHandlers : public ::testing::Test {
 protected:
  // Runs once before the first test of the group, so the tests share one started app and the
  // records it has gathered, instead of starting a process for each.
  static void SetUpTestSuite() {
    app_ = new AppUnderTest();
    ASSERT_TRUE(app_->start_main());
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  // Stops a test before its body can dereference a null app_.
  void SetUp() override { ASSERT_NE(app_, nullptr); }

  // Static because GoogleTest builds a new fixture object for each test, while the app has to
  // outlive them all.
  static AppUnderTest* app_;
};
AppUnderTest* WebViewHandlers::app_ = nullptr;

// The line that closes a played navigation: the tests use it both as the mark to play up to and as
// the last line expected. json() supplies the quotes around the address, so none are added here.
std::string navigation_outcome(const std::string& uri, bool cancel) {
  return "{\"event\":\"NavigationStarting\",\"uri\":" + json(uri) + ",\"cancel\":" + (cancel ? "true" : "false") + "}";
}

TEST_F(WebViewHandlers, TheFilterKeepsThePageOnTheServiceAndHandsOtherLinksToTheBrowser) {
  const std::string service = home_url() + "room/7";
  struct Case {
    std::string uri;
    bool cancel;
    bool opened;  // handed to the explorer stand-in
  };
  // Cancelling and handing over are separate decisions: the mailto address is cancelled yet not
  // opened. For the plain http case, substr(5) drops "https" from the home address and "http" is
  // put before the remaining "://...", so only the scheme differs.
  const Case cases[] = {
      {service, false, false},
      {"about:blank", false, false},
      {"data:text/html,hello", false, false},
      {"https://foreign.test/page", true, true},
      {"http" + home_url().substr(5), true, true},  // the service over plain http is foreign
      {"mailto:someone@foreign.test", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // The record of launches grows over the whole group, so each case counts from what was there
    // before it.
    const size_t opened_before = app_->explorer_arguments().size();
    const std::string outcome = navigation_outcome(c.uri, c.cancel);
    // The lists are compared whole, so an extra, missing or reordered call fails too. The address
    // is read first; then a refused navigation is cancelled, while an allowed one has its id read
    // and put_Cancel is not called at all.
    Lines expected{R"({"call":"ICoreWebView2NavigationStartingEventArgs.get_Uri","args":[]})"};
    expected.push_back(c.cancel ? R"({"call":"ICoreWebView2NavigationStartingEventArgs.put_Cancel","args":[true]})"
                                : R"({"call":"ICoreWebView2NavigationStartingEventArgs.get_NavigationId","args":[]})");
    expected.push_back(outcome);
    EXPECT_EQ(app_->play_until(R"({"event":"NavigationStarting","uri":)" + json(c.uri) + "}", outcome), expected);
    if (c.opened) {
      // The launch is recorded by another process and may lag behind the event. This must be an
      // ASSERT: back() on a list that is still empty would be undefined behaviour.
      ASSERT_TRUE(app_->wait_for_explorer(opened_before + 1));
      EXPECT_EQ(app_->explorer_arguments().back(), json_list(c.uri));
    } else {
      // A launch that must not happen gives no signal to wait for, so a wrong one gets 200 ms to
      // show up in the record.
      Sleep(200);
      EXPECT_EQ(app_->explorer_arguments().size(), opened_before);
    }
  }
}

TEST_F(WebViewHandlers, ANewWindowIsNeverOpenedAndItsAddressGoesToTheBrowser) {
  // The second address belongs to the service itself: unlike a navigation within the page, a new
  // window goes to the browser even then.
  for (const std::string& uri : {std::string("https://foreign.test/popup"), home_url() + "help"}) {
    SCOPED_TRACE(uri);
    const size_t opened_before = app_->explorer_arguments().size();
    const std::string outcome =
        R"({"event":"NewWindowRequested","uri":)" + json(uri) + R"(,"handled":true,"new_window":false})";
    // The request is marked handled before its address is read.
    EXPECT_EQ(app_->play_until(R"({"event":"NewWindowRequested","uri":)" + json(uri) + "}", outcome),
              (Lines{R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.put_Handled","args":[true]})",
                     R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.get_Uri","args":[]})", outcome}));
    ASSERT_TRUE(app_->wait_for_explorer(opened_before + 1));
    EXPECT_EQ(app_->explorer_arguments().back(), json_list(uri));
  }
}

TEST_F(WebViewHandlers, OnlyTheServiceGetsTheMicrophoneWithoutAPrompt) {
  const std::string service = home_url() + "room/7";
  struct Case {
    const char* kind;
    std::string page;
    bool allowed;
  };
  // The first row is the only one allowed. The next two change only the page, the four after them
  // only the kind, and the last one both.
  const Case cases[] = {
      {"microphone", service, true},
      {"microphone", "https://foreign.test/", false},
      {"microphone", "http" + home_url().substr(5), false},
      {"camera", service, false},
      {"geolocation", service, false},
      {"notifications", service, false},
      {"other", service, false},
      {"camera", "https://foreign.test/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " for " + c.page);
    const std::string outcome =
        std::string(R"({"event":"PermissionRequested","state":")") + (c.allowed ? "allow" : "default") + "\"}";
    Lines expected{R"({"call":"ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind","args":[]})",
                   R"({"call":"ICoreWebView2PermissionRequestedEventArgs.get_Uri","args":[]})"};
    // State 1 is "allow". In the other cases no state is set, so the outcome stays "default".
    if (c.allowed) expected.push_back(R"({"call":"ICoreWebView2PermissionRequestedEventArgs.put_State","args":[1]})");
    expected.push_back(outcome);
    EXPECT_EQ(app_->play_until(R"({"event":"PermissionRequested","uri":)" + json(c.page) + R"(,"kind":")" + c.kind +
                                   "\"}",
                               outcome),
              expected);
  }
}

TEST_F(WebViewHandlers, MessagesAreReadAsTextsWithTheirSender) {
  // This line says nothing about the message, so it is the same for each one played.
  const std::string done = R"({"event":"WebMessageReceived","done":true})";
  const Lines text_calls{R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.get_Source","args":[]})",
                         R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.TryGetWebMessageAsString","args":[]})",
                         R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.get_WebMessageAsJson","args":[]})",
                         done};
  EXPECT_EQ(app_->play_until(R"({"event":"WebMessageReceived","source":)" + json(home_url()) +
                                 R"(,"text":"type 0"})",
                             done),
            text_calls);
  // Not a string: nothing more is asked of it.
  EXPECT_EQ(app_->play_until(R"({"event":"WebMessageReceived","source":)" + json(home_url()) +
                                 R"(,"json":{"command":"quit"}})",
                             done),
            (Lines{R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.get_Source","args":[]})",
                   R"({"call":"ICoreWebView2WebMessageReceivedEventArgs.TryGetWebMessageAsString","args":[]})",
                   done}));
}

// "quit" ends the app at once, so a command that was wrongly acted on shows as an ended process.
TEST_F(WebViewHandlers, AQuitThatIsNotAPlainTextFromTheServiceIsIgnored) {
  struct Case {
    const char* what;
    std::string event;
  };
  const std::string service = json(home_url());
  // Each row spoils a valid quit in one respect: the first two send the exact text from a wrong
  // sender, the others come from the service with a wrong content. A C string would end at the
  // U+0000 and look like a plain "quit", whereas the JSON form still shows what follows.
  const Case cases[] = {
      {"a foreign sender", R"({"event":"WebMessageReceived","source":"https://foreign.test/","text":"quit"})"},
      {"a local page", R"({"event":"WebMessageReceived","source":"about:blank","text":"quit"})"},
      {"not a string", R"({"event":"WebMessageReceived","source":)" + service + R"(,"json":["quit"]})"},
      {"a text that goes on after U+0000",
       R"({"event":"WebMessageReceived","source":)" + service + R"(,"text":"quit\u0000x"})"},
      {"another letter case", R"({"event":"WebMessageReceived","source":)" + service + R"(,"text":"Quit"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before playing, because the same "done" line is left by earlier messages and the wait
    // below must not be met by one of those.
    const size_t before = app_->mark();
    app_->play(c.event);
    ASSERT_TRUE(app_->wait_for_line(R"({"event":"WebMessageReceived","done":true})", before));
    // The exit is watched for only after the handler is done, and false after 500 ms means the app
    // is still running. The next cases need it alive, as they play into the same process.
    EXPECT_FALSE(app_->main().wait_for_exit(500ms)) << "the app ended";
  }
}

}  // namespace
}  // namespace zelk::testing
