// The double's build and objects, driven like the app drives the real runtime: the exports, the
// environment, the controller and the web view as created and logged, the interfaces each object
// answers, and the failures a test asks for.
#include <functional>

#include "contract_fixture.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

// The log is compared whole at the end, not searched, so a call added, dropped or moved in this
// test must be matched in that list. Completion callbacks write no line of their own: the two
// script registrations appear there only as calls.
TEST_F(FakeWebView2Test, LogsAHostBuildInTheOrderOfItsCalls) {
  auto* options = new EnvironmentOptions(L"--autoplay-policy=no-user-gesture-required --disable-features=A,B", L"de");
  ASSERT_EQ(create_environment(L"C:\\users\\me\\ZelkVoice\\webview", options), S_OK);
  // create_environment pumps until the completion has run, so the test gives up its own reference
  // only once creation is over.
  options->Release();
  ASSERT_EQ(create_controller(), S_OK);
  ASSERT_TRUE(web_view_);

  Com<ICoreWebView2Settings> settings;
  ASSERT_EQ(web_view_->get_Settings(settings.put()), S_OK);
  settings->put_IsScriptEnabled(TRUE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  // The later settings interfaces are queried from the same object. The queries leave no line in
  // the log, and calls made through them are logged under the plain name ICoreWebView2Settings.
  auto settings3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3);
  auto settings5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5);
  auto settings6 = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6);
  ASSERT_TRUE(settings3 && settings5 && settings6);
  settings3->put_AreBrowserAcceleratorKeysEnabled(TRUE);
  settings5->put_IsPinchZoomEnabled(FALSE);
  settings6->put_IsSwipeNavigationEnabled(FALSE);
  // Starts as TRUE, so the check below also fails if the getter leaves it untouched.
  BOOL swipe = TRUE;
  settings6->get_IsSwipeNavigationEnabled(&swipe);
  EXPECT_FALSE(swipe);

  // A RECT is logged as an array of left, top, right and bottom, here [0,0,1280,820], a BOOL as
  // true or false, and the focus reason as its number, 0.
  controller_->put_Bounds(RECT{0, 0, 1280, 820});
  controller_->put_IsVisible(TRUE);
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

  EventRegistrationToken starting{}, new_window{}, message{}, permission{};
  // The test owns one reference from new and gives it back right after registering. From then on
  // the handler lives by the reference the web view holds, as COM asks of anyone who keeps a
  // pointer.
  auto* on_starting = new Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) { return S_OK; });
  web_view_->add_NavigationStarting(on_starting, &starting);
  on_starting->Release();
  auto* on_new_window = new Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*) { return S_OK; });
  web_view_->add_NewWindowRequested(on_new_window, &new_window);
  on_new_window->Release();

  std::wstring script_id;
  // One handler serves both script registrations, so it is released only after the second
  // completion. It writes to script_id by reference, which is why each registration is waited for
  // before the test goes on.
  auto* on_added = new Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [&](HRESULT result, LPCWSTR id) {
        EXPECT_EQ(result, S_OK);
        // Copied, since the id is the caller's memory and is only good during the callback.
        script_id = id;
        return S_OK;
      });
  web_view_->AddScriptToExecuteOnDocumentCreated(L"window.ipc = Object.freeze({});", on_added);
  ASSERT_TRUE(pump_until([&] { return !script_id.empty(); }));
  auto* on_message = new Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) { return S_OK; });
  web_view_->add_WebMessageReceived(on_message, &message);
  on_message->Release();
  const std::wstring first_id = script_id;
  // Emptied first, or the next wait would end at once on the old id and the two ids would compare
  // equal.
  script_id.clear();
  web_view_->AddScriptToExecuteOnDocumentCreated(L"window.ZELK_APP = \"1.0.9\";", on_added);
  ASSERT_TRUE(pump_until([&] { return !script_id.empty(); }));
  on_added->Release();
  EXPECT_NE(first_id, script_id);

  web_view_->Navigate(L"https://service.test/");
  // This line is written from the message loop. Waiting for it here fixes its place in the log;
  // without the wait the add_PermissionRequested call could be logged ahead of it. The handler
  // leaves the arguments alone, hence "cancel":false.
  ASSERT_TRUE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})"));
  auto* on_permission = new Handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2PermissionRequestedEventArgs*>(
      IID_ICoreWebView2PermissionRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*) { return S_OK; });
  web_view_->add_PermissionRequested(on_permission, &permission);
  on_permission->Release();
  // The token does not show in the log: the expected line has empty args.
  web_view_->remove_NewWindowRequested(new_window);
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  EXPECT_EQ(take_string(source), L"https://service.test/");

  // The parentheses around Lines{...} are needed because the macro would split its argument at the
  // commas between the braces. Handlers are logged as null whether or not one was passed. The
  // window handle differs from run to run, so its number is spliced in.
  EXPECT_EQ(log_lines(), (Lines{
      R"({"call":"CreateCoreWebView2EnvironmentWithOptions","args":[null,"C:\\users\\me\\ZelkVoice\\webview","--autoplay-policy=no-user-gesture-required --disable-features=A,B","de"]})",
      R"({"call":"ICoreWebView2Environment.CreateCoreWebView2Controller","args":[)" + window_number() + R"(,null]})",
      R"({"call":"ICoreWebView2Controller.get_CoreWebView2","args":[]})",
      R"({"call":"ICoreWebView2.get_Settings","args":[]})",
      R"({"call":"ICoreWebView2Settings.put_IsScriptEnabled","args":[true]})",
      R"({"call":"ICoreWebView2Settings.put_AreDevToolsEnabled","args":[false]})",
      R"({"call":"ICoreWebView2Settings.put_IsZoomControlEnabled","args":[false]})",
      R"({"call":"ICoreWebView2Settings.put_IsStatusBarEnabled","args":[false]})",
      R"({"call":"ICoreWebView2Settings.put_AreBrowserAcceleratorKeysEnabled","args":[true]})",
      R"({"call":"ICoreWebView2Settings.put_IsPinchZoomEnabled","args":[false]})",
      R"({"call":"ICoreWebView2Settings.put_IsSwipeNavigationEnabled","args":[false]})",
      R"({"call":"ICoreWebView2Settings.get_IsSwipeNavigationEnabled","args":[]})",
      R"({"call":"ICoreWebView2Controller.put_Bounds","args":[[0,0,1280,820]]})",
      R"({"call":"ICoreWebView2Controller.put_IsVisible","args":[true]})",
      R"({"call":"ICoreWebView2Controller.MoveFocus","args":[0]})",
      R"({"call":"ICoreWebView2.add_NavigationStarting","args":[null]})",
      R"({"call":"ICoreWebView2.add_NewWindowRequested","args":[null]})",
      R"({"call":"ICoreWebView2.AddScriptToExecuteOnDocumentCreated","args":["window.ipc = Object.freeze({});",null]})",
      R"({"call":"ICoreWebView2.add_WebMessageReceived","args":[null]})",
      R"({"call":"ICoreWebView2.AddScriptToExecuteOnDocumentCreated","args":["window.ZELK_APP = \"1.0.9\";",null]})",
      R"({"call":"ICoreWebView2.Navigate","args":["https://service.test/"]})",
      R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})",
      R"({"call":"ICoreWebView2.add_PermissionRequested","args":[null]})",
      R"({"call":"ICoreWebView2.remove_NewWindowRequested","args":[]})",
      R"({"call":"ICoreWebView2.get_Source","args":[]})",
  }));
}

// The variable changes between creations within one process, so the double has to look at it when
// it creates an object, not just once at load.
TEST_F(FakeWebView2Test, CreationFailsWhereTheTestAsksItTo) {
  struct Case {
    const wchar_t* fail;
    // The results the two creation helpers should return. E_PENDING in the controller column is a
    // filler: with no environment the controller is not tried and the value is not compared.
    HRESULT environment, controller;
  };
  // With "access_denied" the environment call gives E_ACCESSDENIED and environment_ stays empty,
  // which ends the case. With "controller" the environment is made with S_OK, and only then does
  // create_controller return E_FAIL.
  for (const Case& c : {Case{L"environment", E_FAIL, E_PENDING}, Case{L"access_denied", E_ACCESSDENIED, E_PENDING},
                        Case{L"controller", S_OK, E_FAIL}}) {
    SCOPED_TRACE(utf8(c.fail));
    // The helpers store a pointer only when they are handed an object, so one left from an earlier
    // case would survive a failure and spoil the checks below.
    environment_ = {};
    controller_ = {};
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", c.fail);
    EXPECT_EQ(create_environment(L"C:\\data\\webview", nullptr), c.environment);
    EXPECT_EQ(static_cast<bool>(environment_), c.environment == S_OK);
    if (environment_) {
      EXPECT_EQ(create_controller(), c.controller);
      EXPECT_FALSE(controller_);
    }
  }
  SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", nullptr);
}

// As the real loader without a runtime: both exports fail at once, and no handler is ever called.
TEST_F(FakeWebView2Test, WithoutARuntimeBothExportsFailAtOnce) {
  SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", L"no_runtime");
  // A start value other than null tells a version that was set to null from one that was never
  // written.
  wchar_t unset[] = L"unset";
  LPWSTR version = unset;
  EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(version, nullptr);
  bool called = false;
  // The export is called directly here, not through create_environment, so that the test can go on
  // pumping after the failure and see whether the handler is still called.
  auto* handler = new Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                              ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, [&](HRESULT, ICoreWebView2Environment*) {
        called = true;
        return S_OK;
      });
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\x", nullptr, handler),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  handler->Release();
  // Completions arrive through the message loop, so one posted by mistake would only show while
  // messages are pumped.
  pump_for(200ms);
  EXPECT_FALSE(called);
  SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", nullptr);
}

// After the browser process has ended, every call on the old objects fails and says so in the
// log; a new environment works as the first did, and the events file goes on where it stopped.
TEST_F(FakeWebView2Test, AnEndedBrowserProcessClosesItsObjectsAndANewEnvironmentWorks) {
  build();
  int failures = 0;
  EventRegistrationToken token{};
  auto* on_failed = new Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                ICoreWebView2ProcessFailedEventArgs*>(
      IID_ICoreWebView2ProcessFailedEventHandler, [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
        ++failures;
        return S_OK;
      });
  web_view_->add_ProcessFailed(on_failed, &token);
  on_failed->Release();
  // Both lines at once: the second waits for the next web view.
  write_event(R"({"event":"ProcessFailed","kind":"browser_process_exited"})" "\n"
              R"({"event":"NavigationStarting","uri":"https://service.test/after"})");
  // The "done" line has to come after the host's handler has run, since the count is checked right
  // behind it.
  ASSERT_TRUE(wait_for_line(R"({"event":"ProcessFailed","done":true})"));
  EXPECT_EQ(failures, 1);
  // ERROR_INVALID_STATE is 5023, or 0x139F, so the expected result is 0x8007139F.
  const HRESULT closed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Pairs a call on a closed object with the one line it must leave in the log.
  struct Case {
    const char* line;
    std::function<HRESULT()> call;
  };
  // References of the test's own: they keep the closed objects alive after the members are cleared
  // below, so the new environment is built while the old one still exists.
  Com<ICoreWebView2Controller> old_controller = controller_;
  Com<ICoreWebView2Environment> old_environment = environment_;
  Com<ICoreWebView2> old_view = web_view_;
  // A refused call is logged with empty args even where it was given some, as with the address
  // passed to Navigate, and with the reason under "result".
  const Case cases[] = {
      {R"({"call":"ICoreWebView2.Navigate","args":[],"result":"ERROR_INVALID_STATE"})",
       [&] { return old_view->Navigate(L"https://service.test/"); }},
      {R"({"call":"ICoreWebView2.Reload","args":[],"result":"ERROR_INVALID_STATE"})", [&] { return old_view->Reload(); }},
      {R"({"call":"ICoreWebView2Controller.put_Bounds","args":[],"result":"ERROR_INVALID_STATE"})",
       [&] { return old_controller->put_Bounds(RECT{0, 0, 10, 10}); }},
      {R"({"call":"ICoreWebView2Environment.CreateCoreWebView2Controller","args":[],"result":"ERROR_INVALID_STATE"})",
       [&] { return old_environment->CreateCoreWebView2Controller(window_, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t before = mark();
    EXPECT_EQ(c.call(), closed);
    // Exactly one line per call: a refused Navigate must not be followed by a NavigationStarting
    // event.
    EXPECT_EQ(lines_since(before), Lines{c.line});
  }
  // Searches the log from its start, so the line would also be found if it had been played during
  // the calls above.
  EXPECT_FALSE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/after","cancel":false})",
                             0, 300ms))
      << "a closed web view plays nothing";

  // Cleared so that the check on web_view_ below can only be met by the new web view.
  environment_ = {};
  controller_ = {};
  web_view_ = {};
  auto* options = new EnvironmentOptions(L"", L"");
  ASSERT_EQ(create_environment(L"C:\\data\\webview", options), S_OK);
  options->Release();
  ASSERT_EQ(create_controller(), S_OK);
  ASSERT_TRUE(web_view_);
  // Nothing is written to the events file here: this is the second line from above, still waiting.
  // The new web view has no handlers, so the event is logged even when nobody listens.
  EXPECT_TRUE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/after","cancel":false})"));
  const size_t before = mark();
  EXPECT_EQ(web_view_->Navigate(L"https://service.test/again"), S_OK);
  EXPECT_TRUE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/again","cancel":false})",
                            before));
  // Counted over the whole log, old and new controller together. Two would mean that the new one
  // had read the file from its start again.
  const Lines all = log_lines();
  EXPECT_EQ(std::count(all.begin(), all.end(),
                       R"({"event":"NavigationStarting","uri":"https://service.test/after","cancel":false})"),
            1)
      << "the new controller goes on where the old one stopped, without playing a line twice";
}

// Each export must log its call even when it refuses it. The null handler gives E_POINTER, yet the
// call has its line, without a "result". Null options are logged as two nulls, in the places of
// the browser arguments and the language.
TEST_F(FakeWebView2Test, ExportsAnswerTheirCallsAndLogThem) {
  LPWSTR version = nullptr;
  ASSERT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), S_OK);
  EXPECT_FALSE(take_string(version).empty());
  ASSERT_EQ(GetAvailableCoreWebView2BrowserVersionString(L"C:\\Edge Runtime", &version), S_OK);
  // Taken only to free it; the first call has already checked that a version is given.
  take_string(version);
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\x", nullptr, nullptr), E_POINTER);
  EXPECT_EQ(log_lines(), (Lines{
      R"({"call":"GetAvailableCoreWebView2BrowserVersionString","args":[null]})",
      R"({"call":"GetAvailableCoreWebView2BrowserVersionString","args":["C:\\Edge Runtime"]})",
      R"({"call":"CreateCoreWebView2EnvironmentWithOptions","args":[null,"C:\\x",null,null]})",
  }));
}

TEST_F(FakeWebView2Test, EscapesStringsAsUtf8Json) {
  build();
  const size_t before = mark();
  const std::wstring uri = L"https://service.test/?q=\"a\\b\"&t=Gr\u00fc\u00dfe \U0001F600\t\x01";
  web_view_->Navigate(uri.c_str());
  // Two lines are due: the call itself, and the event that follows from the message loop.
  ASSERT_TRUE(pump_until([&] { return lines_since(before).size() == 2; }));
  // Built from a wide literal through utf8, so the expected bytes do not hang on the character set
  // the compiler uses for narrow literals.
  const std::string escaped = utf8(L"https://service.test/?q=\\\"a\\\\b\\\"&t=Gr\u00fc\u00dfe \U0001F600\\t\\u0001");
  EXPECT_EQ(lines_since(before), (Lines{
      R"({"call":"ICoreWebView2.Navigate","args":[")" + escaped + R"("]})",
      R"({"event":"NavigationStarting","uri":")" + escaped + R"(","cancel":false})",
  }));
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  // The escapes belong to the log alone: the address comes back as it was passed in.
  EXPECT_EQ(take_string(source), uri);
}

TEST_F(FakeWebView2Test, ControllerCallsLogTheirArgumentsAndKeepTheirValues) {
  build();
  auto controller2 = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
  ASSERT_TRUE(controller2);
  // Marked after the interface query, so that only the calls below are compared.
  const size_t before = mark();
  controller_->put_ZoomFactor(1.25);
  // Negative edges must keep their sign, and 0.1 must be logged in its short form, not as
  // 0.10000000000000001. This call also replaces the zoom of 1.25 set just before, so the getter
  // below has to give 0.1.
  controller_->SetBoundsAndZoomFactor(RECT{-8, 10, 1920, 1230}, 0.1);
  controller_->put_ParentWindow(window_);
  // The fields are alpha, red, green and blue, and are logged in that order.
  controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 255, 128, 1});
  controller_->put_IsVisible(FALSE);
  controller_->NotifyParentWindowPositionChanged();
  // The start values differ from what the getters must deliver, so a getter that writes nothing is
  // noticed.
  RECT bounds{};
  double zoom = 0;
  BOOL visible = TRUE;
  controller_->get_Bounds(&bounds);
  controller_->get_ZoomFactor(&zoom);
  controller_->get_IsVisible(&visible);
  EXPECT_EQ(lines_since(before), (Lines{
      R"({"call":"ICoreWebView2Controller.put_ZoomFactor","args":[1.25]})",
      R"({"call":"ICoreWebView2Controller.SetBoundsAndZoomFactor","args":[[-8,10,1920,1230],0.1]})",
      R"({"call":"ICoreWebView2Controller.put_ParentWindow","args":[)" + window_number() + "]}",
      R"({"call":"ICoreWebView2Controller.put_DefaultBackgroundColor","args":[[0,255,128,1]]})",
      R"({"call":"ICoreWebView2Controller.put_IsVisible","args":[false]})",
      R"({"call":"ICoreWebView2Controller.NotifyParentWindowPositionChanged","args":[]})",
      R"({"call":"ICoreWebView2Controller.get_Bounds","args":[]})",
      R"({"call":"ICoreWebView2Controller.get_ZoomFactor","args":[]})",
      R"({"call":"ICoreWebView2Controller.get_IsVisible","args":[]})",
  }));
  EXPECT_EQ(bounds.right, 1920);
  EXPECT_EQ(bounds.bottom, 1230);
  // An exact comparison is right here: the value is only stored and handed back, not computed.
  EXPECT_EQ(zoom, 0.1);
  EXPECT_FALSE(visible);
}

TEST_F(FakeWebView2Test, AnOldRuntimeLacksTheNewerWebViewInterfaces) {
  build();
  // The flag says whether the interface is still offered while the old runtime is asked for: those
  // up to ICoreWebView2_3 are, those from ICoreWebView2_4 on are not.
  const std::pair<const IID*, bool> cases[] = {
      {&IID_ICoreWebView2, true},     {&IID_ICoreWebView2_3, true},   {&IID_ICoreWebView2_4, false},
      {&IID_ICoreWebView2_10, false}, {&IID_ICoreWebView2_14, false}, {&IID_ICoreWebView2_27, false},
  };
  // The same web view is asked in both rounds, so the double must look at the variable on each
  // query. False comes last to leave the variable unset, since SetUp does not clear this one.
  for (const bool old : {true, false}) {
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_OLD", old ? L"1" : nullptr);
    for (const auto& [iid, offered_when_old] : cases) {
      Com<IUnknown> found;
      const HRESULT result = web_view_->QueryInterface(*iid, reinterpret_cast<void**>(found.put()));
      // For ICoreWebView2_4 the old round gives !true || false, so the query must fail; in the new
      // round !old is true and each query must succeed.
      EXPECT_EQ(SUCCEEDED(result), !old || offered_when_old) << (old ? "old" : "new");
    }
  }
}

TEST_F(FakeWebView2Test, ObjectsAnswerTheirInterfacesAndLogWhatTheyLack) {
  build();
  auto newest = web_view_.as<ICoreWebView2_27>(IID_ICoreWebView2_27);
  auto controller4 = controller_.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4);
  auto environment14 = environment_.as<ICoreWebView2Environment14>(IID_ICoreWebView2Environment14);
  ASSERT_TRUE(newest && controller4 && environment14);
  // The numbered interfaces derive from one another in a single line, so one object serves them
  // all at the same address.
  EXPECT_EQ(static_cast<void*>(newest.get()), static_cast<void*>(web_view_.get()));
  // The web view and its controller are separate objects, so a query from one for the other has to
  // come back empty.
  auto not_offered = web_view_.as<ICoreWebView2Controller>(IID_ICoreWebView2Controller);
  EXPECT_FALSE(not_offered);

  // Each interface handed out holds a reference of its own, and gives it back.
  const auto references = [&] {
    web_view_->AddRef();
    return web_view_->Release();
  };
  // AddRef followed by Release leaves the count as it was and returns it. Only differences are
  // compared, as the number itself depends on what else holds the web view.
  const ULONG before_query = references();
  {
    // The braces end the life of this pointer, so the count can be taken once with it and once
    // after it is gone.
    auto older = web_view_.as<ICoreWebView2_5>(IID_ICoreWebView2_5);
    ASSERT_TRUE(older);
    EXPECT_EQ(references(), before_query + 1);
  }
  EXPECT_EQ(references(), before_query);

  const size_t before = mark();
  // Calls the double does not carry out still leave a line, under the base interface's name and
  // with E_NOTIMPL as the result.
  Com<ICoreWebView2CookieManager> cookies;
  EXPECT_EQ(newest->get_CookieManager(cookies.put()), E_NOTIMPL);
  EXPECT_EQ(lines_since(before),
            Lines{R"({"call":"ICoreWebView2.get_CookieManager","args":[],"result":"E_NOTIMPL"})"});
}

}  // namespace
}  // namespace zelk::testing
