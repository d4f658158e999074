// The double's guarding events: permissions, downloads, logins, certificate errors, script
// dialogs, external schemes and failed processes, each logged with what the handlers decided.
#include "contract_fixture.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

// Runs one row per permission kind and rebuilds the log line by line. The fixture's handler
// decides on the kind alone: it allows the microphone, denies the camera and leaves the rest
// undecided, which the double logs as "default".
TEST_F(FakeWebView2EventsTest, PermissionRequestsLogTheStateOfEachKind) {
  struct Case {
    const char* kind;
    const char* state;
    // The kind's number in the ICoreWebView2 enumeration. It also stands in for the state in the
    // put_State line, see below.
    int kind_value;
    const char* saves_in_profile;  // what the outcome says, true unless the handler said otherwise
  };
  const Case cases[] = {{"microphone", "allow", 1, "false"}, {"camera", "deny", 2, "true"},
                        {"geolocation", "default", 3, "true"}, {"other", "default", 0, "true"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string outcome = std::string(R"({"event":"PermissionRequested","state":")") + c.state +
                                R"(","saves_in_profile":)" + c.saves_in_profile + "}";
    // Expected lines are pushed in the order the handler makes its calls, as the comparison is
    // exact: reading the kind comes first, then any decision, then the outcome.
    Lines expected{R"({"call":"ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind","args":[]})"};
    // One number serves for both kind and state because they happen to agree here: microphone is
    // kind 1 and allow is state 1, camera is kind 2 and deny is state 2. A row for another decided
    // kind would need a separate state number. Geolocation and "other" get no put_State line, so
    // their state stays "default".
    if (c.kind_value == 1 || c.kind_value == 2) {
      expected.push_back(R"({"call":"ICoreWebView2PermissionRequestedEventArgs.put_State","args":[)" +
                         std::to_string(c.kind_value) + "]}");
    }
    // The microphone's grant is the one decision that is not to be kept in the profile, so its
    // outcome ends in "saves_in_profile":false. Where the handler does not call the setter, the
    // value stays true.
    if (c.kind_value == 1) {
      expected.push_back(R"({"call":"ICoreWebView2PermissionRequestedEventArgs.put_SavesInProfile","args":[false]})");
    }
    expected.push_back(outcome);
    EXPECT_EQ(play(std::string(R"({"event":"PermissionRequested","uri":"https://service.test/","kind":")") + c.kind +
                       "\"}",
                   outcome),
              expected);
  }
}

// The fixture's handler answers a notifications request by taking a deferral and keeping it in
// held_deferral, which lets the test choose the moment of completion and look at the log on both
// sides of it.
TEST_F(FakeWebView2EventsTest, APermissionUnderADeferralIsLoggedWhenTheDeferralCompletes) {
  // Marked before the event is written, so that lines_since covers all that the event causes and
  // nothing from the setup.
  const size_t before = mark();
  write_event(R"({"event":"PermissionRequested","uri":"https://service.test/","kind":"notifications"})");
  ASSERT_TRUE(pump_until([&] { return static_cast<bool>(held_deferral); }));
  // Time for an outcome that is logged too early to show up. Without this pause the next
  // comparison could pass before the wrong line had arrived.
  pump_for(100ms);
  // The state is already set to 2, deny, yet no outcome line may follow: with a deferral open,
  // neither the handler's return nor put_State ends the event.
  const Lines asked{R"({"call":"ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind","args":[]})",
                    R"({"call":"ICoreWebView2PermissionRequestedEventArgs.GetDeferral","args":[]})",
                    R"({"call":"ICoreWebView2PermissionRequestedEventArgs.put_State","args":[2]})"};
  EXPECT_EQ(lines_since(before), asked);
  EXPECT_EQ(held_deferral->Complete(), S_OK);
  // The second call must fail, but it still reaches the double and is logged as a call. That is
  // why the expected lines below end with another Complete.
  EXPECT_NE(held_deferral->Complete(), S_OK) << "a deferral completes once";
  Lines expected = asked;
  // The outcome stands between the two Complete lines. The test does not pump between the two
  // calls, so the first Complete itself has to write the outcome.
  expected.push_back(R"({"call":"ICoreWebView2Deferral.Complete","args":[]})");
  expected.push_back(R"({"event":"PermissionRequested","state":"deny","saves_in_profile":true})");
  expected.push_back(R"({"call":"ICoreWebView2Deferral.Complete","args":[]})");
  EXPECT_EQ(lines_since(before), expected);
}

// The events of the newer web view interfaces and their handlers' decisions, each logged once the
// handler returned (or its deferral completed).
TEST_F(FakeWebView2EventsTest, GuardingEventsLogWhatTheHandlersDecided) {
  // Shared by all the registrations below. Each add call overwrites it, which does no harm as the
  // test removes no handler.
  EventRegistrationToken token{};
  auto view4 = web_view_.as<ICoreWebView2_4>(IID_ICoreWebView2_4);
  auto view10 = web_view_.as<ICoreWebView2_10>(IID_ICoreWebView2_10);
  auto view14 = web_view_.as<ICoreWebView2_14>(IID_ICoreWebView2_14);
  auto view18 = web_view_.as<ICoreWebView2_18>(IID_ICoreWebView2_18);
  // Each later event lives on a newer interface that has to be queried for. Stopping here keeps a
  // failed query from turning into a call through a null pointer.
  ASSERT_TRUE(view4 && view10 && view14 && view18);
  // A host that draws the page's dialogs itself, as the engine raises ScriptDialogOpening then only.
  Com<ICoreWebView2Settings> settings;
  ASSERT_EQ(web_view_->get_Settings(settings.put()), S_OK);
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  // Each handler decides on whether the address names "foreign".
  const auto foreign = [](LPWSTR uri) { return take_string(uri).find(L"foreign") != std::wstring::npos; };
  auto* on_download = new Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                  ICoreWebView2DownloadStartingEventArgs*>(
      IID_ICoreWebView2DownloadStartingEventHandler, [&](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        // The event's arguments carry no address of their own; it is read from the download
        // operation they hand out.
        Com<ICoreWebView2DownloadOperation> download;
        args->get_DownloadOperation(download.put());
        LPWSTR uri = nullptr;
        download->get_Uri(&uri);
        // Cancel is written for both answers and Handled is set to TRUE regardless, so the two
        // rows for downloads differ in "cancel" and agree on "handled":true.
        args->put_Cancel(foreign(uri) ? TRUE : FALSE);
        args->put_Handled(TRUE);
        return S_OK;
      });
  view4->add_DownloadStarting(on_download, &token);
  // A new handler starts with the test's own reference. The registration takes another, so the
  // test's is given up after the add call; released before it, the handler would be gone when it
  // is registered. The same order holds for each handler below.
  on_download->Release();
  auto* on_login = new Handler<ICoreWebView2BasicAuthenticationRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2BasicAuthenticationRequestedEventArgs*>(
      IID_ICoreWebView2BasicAuthenticationRequestedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        // Nothing is set for the service's own address, so that row checks that an untouched login
        // request is logged with "cancel":false.
        if (foreign(uri)) args->put_Cancel(TRUE);
        return S_OK;
      });
  view10->add_BasicAuthenticationRequested(on_login, &token);
  on_login->Release();
  // Under a deferral completed on another thread.
  auto* on_certificate = new Handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler, ICoreWebView2*,
                                     ICoreWebView2ServerCertificateErrorDetectedEventArgs*>(
      IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_RequestUri(&uri);
        // Decided while the handler still runs and then copied into the thread, which therefore
        // needs neither the uri nor the captured helper.
        const bool cancel = foreign(uri);
        ICoreWebView2Deferral* deferral = nullptr;
        args->GetDeferral(&deferral);
        // The thread uses the arguments after the handler has returned, so it needs a reference of
        // its own. It gives that back at its end, together with the deferral's reference that
        // GetDeferral handed out.
        args->AddRef();
        std::thread([args, deferral, cancel] {
          // Long enough for the handler to return first, so that the outcome really depends on the
          // deferral and not on the return.
          std::this_thread::sleep_for(50ms);
          // Has to come before Complete, since completing the deferral is what settles and logs
          // the action. Without a call the action is logged as "default", as the row for
          // service.test expects.
          if (cancel) args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
          deferral->Complete();
          deferral->Release();
          args->Release();
        }).detach();
        return S_OK;
      });
  view14->add_ServerCertificateErrorDetected(on_certificate, &token);
  on_certificate->Release();
  auto* on_dialog = new Handler<ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                                ICoreWebView2ScriptDialogOpeningEventArgs*>(
      IID_ICoreWebView2ScriptDialogOpeningEventHandler,
      [&](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
        args->get_Kind(&kind);
        // Kept so that the end of the test can check two things: that the kind named in the
        // event's text arrives as the right enumeration value, and that unreadable lines add no
        // entry.
        dialog_kinds.push_back(kind);
        // A dialog that is not accepted counts as dismissed: the foreign prompt is logged with
        // "accepted":false although the handler calls nothing to refuse it.
        if (!foreign(uri)) args->Accept();
        return S_OK;
      });
  web_view_->add_ScriptDialogOpening(on_dialog, &token);
  on_dialog->Release();
  auto* on_scheme = new Handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler, ICoreWebView2*,
                                ICoreWebView2LaunchingExternalUriSchemeEventArgs*>(
      IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler,
      [&](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        if (foreign(uri)) args->put_Cancel(TRUE);
        return S_OK;
      });
  view18->add_LaunchingExternalUriScheme(on_scheme, &token);
  on_scheme->Release();
  auto* on_failed = new Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                ICoreWebView2ProcessFailedEventArgs*>(
      IID_ICoreWebView2ProcessFailedEventHandler, [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        args->get_ProcessFailedKind(&kind);
        failed_kinds.push_back(kind);
        return S_OK;
      });
  web_view_->add_ProcessFailed(on_failed, &token);
  on_failed->Release();

  // Pairs of the event written and the last line awaited for it. The order matters for the
  // dialogs, as the kinds are compared as a sequence afterwards: prompt, then beforeunload.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"event":"DownloadStarting","uri":"https://foreign.test/a.exe"})",
       R"({"event":"DownloadStarting","uri":"https://foreign.test/a.exe","cancel":true,"handled":true})"},
      {R"({"event":"DownloadStarting","uri":"https://service.test/a.zip"})",
       R"({"event":"DownloadStarting","uri":"https://service.test/a.zip","cancel":false,"handled":true})"},
      {R"({"event":"BasicAuthenticationRequested","uri":"https://foreign.test/"})",
       R"({"event":"BasicAuthenticationRequested","uri":"https://foreign.test/","cancel":true})"},
      {R"({"event":"BasicAuthenticationRequested","uri":"https://service.test/"})",
       R"({"event":"BasicAuthenticationRequested","uri":"https://service.test/","cancel":false})"},
      {R"({"event":"ServerCertificateErrorDetected","uri":"https://foreign.test/"})",
       R"({"event":"ServerCertificateErrorDetected","uri":"https://foreign.test/","action":"cancel"})"},
      {R"({"event":"ServerCertificateErrorDetected","uri":"https://service.test/"})",
       R"({"event":"ServerCertificateErrorDetected","uri":"https://service.test/","action":"default"})"},
      {R"({"event":"ScriptDialogOpening","uri":"https://foreign.test/","kind":"prompt"})",
       R"({"event":"ScriptDialogOpening","uri":"https://foreign.test/","accepted":false})"},
      {R"({"event":"ScriptDialogOpening","uri":"https://service.test/","kind":"beforeunload"})",
       R"({"event":"ScriptDialogOpening","uri":"https://service.test/","accepted":true})"},
      {R"({"event":"LaunchingExternalUriScheme","uri":"foreign-app:run"})",
       R"({"event":"LaunchingExternalUriScheme","uri":"foreign-app:run","cancel":true})"},
      {R"({"event":"ProcessFailed","kind":"render_process_exited"})", R"({"event":"ProcessFailed","done":true})"},
  };
  for (const auto& [event, outcome] : cases) {
    const Lines lines = play(event, outcome);
    // The handlers' own calls are logged ahead of the outcome and are not of interest here, so
    // just the last line is compared. The check for an empty list keeps back() from being called
    // when nothing was logged.
    EXPECT_EQ(lines.empty() ? "" : lines.back(), outcome) << event;
  }
  EXPECT_EQ(dialog_kinds, (std::vector<COREWEBVIEW2_SCRIPT_DIALOG_KIND>{COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT,
                                                                       COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD}));
  // The outcome line of a failed process says no more than "done", so the recorded kind is the
  // proof that the handler was given the right one.
  EXPECT_EQ(failed_kinds,
            (std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND>{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED}));
  // Lines that lack what the event needs are not played.
  for (const std::string unreadable : {R"({"event":"ScriptDialogOpening","uri":"https://x/","kind":"toast"})",
                                       R"({"event":"ProcessFailed","kind":"gpu_process_exited"})",
                                       R"({"event":"NewWindowRequested","uri":"https://x/","user_initiated":"yes"})",
                                       R"({"event":"DownloadStarting"})",
                                       R"({"event":"DownloadStarting","uri":"https://x/","navigation":"yes"})"}) {
    // The double logs the refused line as a JSON string, so its quotes are escaped: {"event"
    // becomes {\"event\". Escaping quotes is enough because these lines contain no backslash or
    // control character.
    std::string quoted;
    for (const char c : unreadable) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    const std::string logged = R"({"event":"unreadable","line":")" + quoted + R"("})";
    // The log must hold this one line and nothing else. A getter call before it would show that a
    // handler had been reached in spite of the unknown kind, the missing uri or the flag given as
    // text instead of a boolean.
    EXPECT_EQ(play(unreadable, logged), Lines{logged});
  }
  EXPECT_EQ(dialog_kinds.size(), 2u) << "an unreadable dialog line reached the handler";
}

// Counts how often the handler runs while the setting changes from row to row. The rows build on
// each other, since the setting stays as the previous row left it.
TEST_F(FakeWebView2EventsTest, ScriptDialogsAreRaisedOnlyWhileTheDefaultDialogsAreOff) {
  int raised = 0;
  EventRegistrationToken token{};
  auto* on_dialog = new Handler<ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                                ICoreWebView2ScriptDialogOpeningEventArgs*>(
      IID_ICoreWebView2ScriptDialogOpeningEventHandler, [&](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs*) {
        ++raised;
        return S_OK;
      });
  web_view_->add_ScriptDialogOpening(on_dialog, &token);
  on_dialog->Release();
  Com<ICoreWebView2Settings> settings;
  ASSERT_EQ(web_view_->get_Settings(settings.put()), S_OK);
  struct Case {
    const char* name;
    // BOOL is an int, so it has room for a third value besides TRUE and FALSE.
    BOOL set_default_dialogs;  // -1: left as the engine starts
    int raised;
    const char* outcome;
  };
  const Case cases[] = {
      {"the engine's start", -1, 0, R"({"event":"ScriptDialogOpening","uri":"https://service.test/","default_dialog":true})"},
      {"turned off", FALSE, 1, R"({"event":"ScriptDialogOpening","uri":"https://service.test/","accepted":false})"},
      {"turned on again", TRUE, 0, R"({"event":"ScriptDialogOpening","uri":"https://service.test/","default_dialog":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row must not touch the setting at all, or it would test a value written by the
    // host instead of the one the view starts with. It therefore has to stay first.
    if (c.set_default_dialogs != -1) settings->put_AreDefaultScriptDialogsEnabled(c.set_default_dialogs);
    // The handler captures the counter by reference, so it is reset before each event and each row
    // counts its own calls.
    raised = 0;
    const Lines lines = play(R"({"event":"ScriptDialogOpening","uri":"https://service.test/","kind":"alert"})", c.outcome);
    // The two kinds of outcome tell the cases apart: "default_dialog":true when no handler was
    // asked, and "accepted":false when the handler ran and returned without accepting.
    EXPECT_EQ(lines.empty() ? "" : lines.back(), c.outcome);
    EXPECT_EQ(raised, c.raised);
  }
}

// A navigation that turns into a download, or meets a certificate error, completes failed; a
// sub-resource's certificate error or a link's download completes nothing.
TEST_F(FakeWebView2EventsTest, DownloadsAndCertificateErrorsOfANavigationCompleteIt) {
  auto view4 = web_view_.as<ICoreWebView2_4>(IID_ICoreWebView2_4);
  auto view14 = web_view_.as<ICoreWebView2_14>(IID_ICoreWebView2_14);
  ASSERT_TRUE(view4 && view14);
  std::vector<std::string> seen;  // the events in the order the host heard them
  EventRegistrationToken token{};
  auto* on_download = new Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                  ICoreWebView2DownloadStartingEventArgs*>(
      IID_ICoreWebView2DownloadStartingEventHandler, [&](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        seen.push_back("download");
        // Cancels without calling put_Handled, which is why the outcome of the link's download
        // reads "cancel":true and "handled":false.
        return args->put_Cancel(TRUE);
      });
  view4->add_DownloadStarting(on_download, &token);
  on_download->Release();
  auto* on_certificate = new Handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler, ICoreWebView2*,
                                     ICoreWebView2ServerCertificateErrorDetectedEventArgs*>(
      IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs*) {
        // Leaves the action alone, so both certificate rows end in "action":"default". The
        // navigation fails all the same.
        seen.push_back("certificate");
        return S_OK;
      });
  view14->add_ServerCertificateErrorDetected(on_certificate, &token);
  on_certificate->Release();
  auto* on_completed = new Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationCompletedEventArgs*>(
      IID_ICoreWebView2NavigationCompletedEventHandler, [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        COREWEBVIEW2_WEB_ERROR_STATUS status{};
        args->get_WebErrorStatus(&status);
        // The status goes into the text as a number, so that one list can show which events came,
        // in what order and with what status.
        seen.push_back("completed " + std::to_string(static_cast<int>(status)));
        return S_OK;
      });
  web_view_->add_NavigationCompleted(on_completed, &token);
  on_completed->Release();

  struct Case {
    const char* event;
    const char* outcome;
    std::vector<std::string> seen;
  };
  // The order differs between the two navigation rows. A download is announced first and the
  // navigation completes after it, so the line to wait for is the completion's. A certificate
  // error completes the navigation first and is announced second, so there the certificate's own
  // outcome comes last. The rows without "navigation":true must show no completion.
  const Case cases[] = {
      {R"({"event":"DownloadStarting","uri":"https://service.test/f.zip","navigation":true})",
       R"({"event":"NavigationCompleted","done":true})", {"download", "completed 9"}},
      {R"({"event":"DownloadStarting","uri":"https://service.test/f.zip"})",
       R"({"event":"DownloadStarting","uri":"https://service.test/f.zip","cancel":true,"handled":false})", {"download"}},
      {R"({"event":"ServerCertificateErrorDetected","uri":"https://service.test/","navigation":true})",
       R"({"event":"ServerCertificateErrorDetected","uri":"https://service.test/","action":"default"})",
       {"completed 5", "certificate"}},
      {R"({"event":"ServerCertificateErrorDetected","uri":"https://cdn.test/a.js"})",
       R"({"event":"ServerCertificateErrorDetected","uri":"https://cdn.test/a.js","action":"default"})",
       {"certificate"}},
  };
  // Gives the view a current navigation, whose id the completions below have to carry.
  play(R"({"event":"NavigationStarting","uri":"https://service.test/"})",
       R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    seen.clear();
    const Lines lines = play(c.event, c.outcome);
    EXPECT_EQ(lines.empty() ? "" : lines.back(), c.outcome);
    EXPECT_EQ(seen, c.seen);
    // Also holds after rows that complete nothing, because the id recorded by the first row is
    // still there. That row has to be one with a completion.
    EXPECT_EQ(completed_id, started_id) << "the completion is the current navigation's";
  }
}

}  // namespace
}  // namespace zelk::testing
