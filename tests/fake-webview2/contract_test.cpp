// The test-double WebView2 runtime, driven like the app drives the real one: linked at load time,
// a real window, COM apartment-threaded, completions awaited while messages are pumped. Checks the
// log lines it writes exactly, and the events it plays from its events file.
#include <windows.h>

#include <WebView2.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_support.h"
#include "tests/support/temp_folder.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The UTF-8 text of a wide literal, for expected log lines with non-ASCII text.
std::string utf8(const std::wstring& text) {
  // The first call measures and the second writes. Passing the length instead of -1 keeps the
  // terminating null out of the count, so the string has exactly the converted bytes.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Takes over a string the runtime allocated for an out-parameter: copies it, then frees it with
// CoTaskMemFree, which accepts null. A null pointer gives an empty string. The pointer passed in
// is dead afterwards, so each returned string may go through here once.
std::wstring take_string(LPWSTR text) {
  std::wstring copy = text == nullptr ? L"" : text;
  CoTaskMemFree(text);
  return copy;
}

LRESULT CALLBACK plain_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Gives each test its own log and events file, a host window and a COM apartment. Tests create the
// objects through create_environment and create_controller, or through build, and then compare
// what the runtime appended to the log. A position in the log is a line count taken with mark, so
// a test can look at just the lines that its own calls caused.
class FakeWebView2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A single-threaded apartment, matched by CoUninitialize in TearDown. Completions and played
    // events reach this thread through its message loop, which is why the tests pump instead of
    // sleeping.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    log_path_ = folder_.path() / "calls.jsonl";
    events_path_ = folder_.path() / "events.jsonl";
    // The variables belong to the whole process, so they have to point into this test's folder
    // before the first call into the runtime. The log path is looked up again for each line
    // written, and so changes from test to test take effect. Clearing the failure variable keeps a
    // value left by an earlier test from breaking this one.
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_LOG", log_path_.wstring().c_str());
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_EVENTS", events_path_.wstring().c_str());
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = plain_window;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ZelkFakeWebView2Host";
    // The class stays registered for the life of the process. When several tests run in one
    // process, later registrations fail because the name is taken, and CreateWindowExW uses the
    // class already there.
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, L"ZelkFakeWebView2Host", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                              nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
  }

  // Runs even when SetUp or the test stopped at a fatal failure, hence the checks for a missing
  // controller and window. The controller is closed while its window still exists, and the
  // interface pointers are dropped before CoUninitialize ends the apartment they were used in.
  void TearDown() override {
    if (controller_) controller_->Close();
    web_view_ = {};
    controller_ = {};
    environment_ = {};
    pump_for(50ms);  // lets posted completions run before the folder goes
    if (window_ != nullptr) DestroyWindow(window_);
    CoUninitialize();
  }

  // Reads the whole log anew on each call, since the runtime keeps appending to it. Binary mode
  // keeps the bytes as written, so a comparison covers the exact UTF-8 and line ends. A log that
  // does not exist yet gives no lines.
  Lines log_lines() const {
    std::ifstream in(log_path_, std::ios::binary);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  size_t mark() const { return log_lines().size(); }
  // The mark is clamped to the number of lines present, so a mark past the end gives an empty list
  // instead of an iterator outside the vector.
  Lines lines_since(size_t mark) const {
    Lines all = log_lines();
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }
  // Pumps until `line` is in the log after the first `since` lines.
  bool wait_for_line(const std::string& line, size_t since = 0) {
    // The log is read again at each check and a line has to match in full. Passing a mark as
    // `since` matters when the same line may already be there from an earlier event; without it
    // the wait would end at once on the old one.
    return pump_until([&] {
      const Lines after = lines_since(since);
      return std::find(after.begin(), after.end(), line) != after.end();
    });
  }
  // The newline is what completes an event for the runtime. The stream is a temporary, so the file
  // is flushed and closed at the end of this statement, before the caller starts waiting.
  void write_event(const std::string& line) {
    std::ofstream(events_path_, std::ios::binary | std::ios::app) << line << "\n";
  }

  // Turns the asynchronous creation into a plain call. An immediate failure is returned as it is,
  // E_ABORT says that no completion came while pumping, and otherwise the result is the one handed
  // to the completion handler. On success environment_ holds the new environment.
  HRESULT create_environment(const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options) {
    bool done = false;
    HRESULT result = E_PENDING;
    auto* handler = new Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [&](HRESULT created, ICoreWebView2Environment* environment) {
          result = created;
          // The pointer is lent for the duration of the callback, so a reference is taken before
          // it is kept in environment_. It is null when creation failed.
          if (environment != nullptr) {
            environment->AddRef();
            environment_ = Com<ICoreWebView2Environment>(environment);
          }
          done = true;
          return S_OK;
        });
    const HRESULT call = CreateCoreWebView2EnvironmentWithOptions(nullptr, user_data_folder, options, handler);
    // Gives up the reference that came with `new`. The completion is still outstanding at this
    // point, so the runtime has to hold a reference of its own until it has called the handler.
    handler->Release();
    if (FAILED(call)) return call;
    EXPECT_FALSE(done) << "the completion must come later, from the message loop";
    if (!pump_until([&] { return done; })) return E_ABORT;
    return result;
  }

  // Same pattern as create_environment, and it needs environment_ to be set. After success it also
  // fetches the web view, which writes a get_CoreWebView2 line to the log; a test that compares
  // the log from the start has to expect that line after the creation call.
  HRESULT create_controller() {
    bool done = false;
    HRESULT result = E_PENDING;
    auto* handler = new Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                ICoreWebView2Controller*>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [&](HRESULT created, ICoreWebView2Controller* controller) {
          result = created;
          if (controller != nullptr) {
            controller->AddRef();
            controller_ = Com<ICoreWebView2Controller>(controller);
          }
          done = true;
          return S_OK;
        });
    const HRESULT call = environment_->CreateCoreWebView2Controller(window_, handler);
    handler->Release();
    if (FAILED(call)) return call;
    EXPECT_FALSE(done);
    if (!pump_until([&] { return done; })) return E_ABORT;
    if (SUCCEEDED(result)) controller_->get_CoreWebView2(web_view_.put());
    return result;
  }

  // Environment, controller and web view with no options, for the tests of single calls.
  void build() {
    // Tests take a mark after build, because the creation calls made here are already in the log.
    // The options are released once the environment exists, as nothing here needs them afterwards.
    auto* options = new EnvironmentOptions(L"", L"");
    ASSERT_EQ(create_environment(L"C:\\data\\webview", options), S_OK);
    options->Release();
    ASSERT_EQ(create_controller(), S_OK);
    ASSERT_TRUE(web_view_);
  }

  // The log shows a window handle as a decimal number, and its value differs from run to run, so
  // expected lines are put together with this text.
  std::string window_number() const { return std::to_string(reinterpret_cast<INT_PTR>(window_)); }

  // Declared first and therefore destroyed last, after the interface pointers below. The log and
  // events files both live in this folder.
  TempFolder folder_;
  std::filesystem::path log_path_, events_path_;
  HWND window_ = nullptr;
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> web_view_;
};

// Plays through a typical host start-up and compares the complete log at the end. A call added or
// moved anywhere in this test, or in the create helpers, needs the same change in the expected
// list.
TEST_F(FakeWebView2Test, LogsAHostBuildInTheOrderOfItsCalls) {
  auto* options = new EnvironmentOptions(L"--autoplay-policy=no-user-gesture-required --disable-features=A,B", L"de");
  ASSERT_EQ(create_environment(L"C:\\users\\me\\ZelkVoice\\webview", options), S_OK);
  options->Release();
  ASSERT_EQ(create_controller(), S_OK);
  ASSERT_TRUE(web_view_);

  Com<ICoreWebView2Settings> settings;
  ASSERT_EQ(web_view_->get_Settings(settings.put()), S_OK);
  settings->put_IsScriptEnabled(TRUE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  // The newer settings are reached by querying for later interface versions. The queries leave no
  // trace in the log, and the calls made through them appear under the name without version
  // digits: a put on ICoreWebView2Settings3 is logged as ICoreWebView2Settings.
  auto settings3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3);
  auto settings5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5);
  auto settings6 = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6);
  ASSERT_TRUE(settings3 && settings5 && settings6);
  settings3->put_AreBrowserAcceleratorKeysEnabled(TRUE);
  settings5->put_IsPinchZoomEnabled(FALSE);
  settings6->put_IsSwipeNavigationEnabled(FALSE);
  // Starts as TRUE so that the FALSE expected below can come only from the getter, which has to
  // return what put_IsSwipeNavigationEnabled stored.
  BOOL swipe = TRUE;
  settings6->get_IsSwipeNavigationEnabled(&swipe);
  EXPECT_FALSE(swipe);

  controller_->put_Bounds(RECT{0, 0, 1280, 820});
  controller_->put_IsVisible(TRUE);
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

  // Each registration writes its own token, kept apart here because new_window is used further
  // down to remove that one handler. The handlers do nothing; what counts is that adding them is
  // logged. The log shows null in the handler's place although a handler was passed, and leaves
  // the token out.
  EventRegistrationToken starting{}, new_window{}, message{}, permission{};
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
  // One handler serves both script registrations, so it is released after the second completion
  // and not straight after the first call, as the event handlers are.
  auto* on_added = new Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [&](HRESULT result, LPCWSTR id) {
        EXPECT_EQ(result, S_OK);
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
  // The first id is put aside and script_id emptied, since the wait below ends as soon as
  // script_id has text. With the old id still in it, the wait would succeed before the second
  // completion, and comparing the two ids would prove nothing.
  const std::wstring first_id = script_id;
  script_id.clear();
  web_view_->AddScriptToExecuteOnDocumentCreated(L"window.ZELK_APP = \"1.0.9\";", on_added);
  ASSERT_TRUE(pump_until([&] { return !script_id.empty(); }));
  on_added->Release();
  EXPECT_NE(first_id, script_id);

  web_view_->Navigate(L"https://service.test/");
  // Navigate returns before its event is raised, and the event is logged later from the message
  // loop. Waiting here fixes the place of that line; otherwise the calls below could be logged
  // ahead of it and the full comparison would depend on timing.
  ASSERT_TRUE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})"));
  auto* on_permission = new Handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2PermissionRequestedEventArgs*>(
      IID_ICoreWebView2PermissionRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*) { return S_OK; });
  web_view_->add_PermissionRequested(on_permission, &permission);
  on_permission->Release();
  web_view_->remove_NewWindowRequested(new_window);
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  EXPECT_EQ(take_string(source), L"https://service.test/");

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

// Asks for a failure at each of the two creation steps. With "environment" the first step gives
// E_FAIL and no object, so the second is skipped and its E_PENDING is a mere filler. With
// "controller" the environment succeeds and the controller step gives E_FAIL, leaving controller_
// empty.
TEST_F(FakeWebView2Test, CreationFailsWhereTheTestAsksItTo) {
  struct Case {
    const wchar_t* fail;
    HRESULT environment, controller;
  };
  for (const Case& c : {Case{L"environment", E_FAIL, E_PENDING}, Case{L"controller", S_OK, E_FAIL}}) {
    SCOPED_TRACE(utf8(c.fail));
    // Objects from the round before are dropped first, so that the checks for an empty or filled
    // pointer speak about this round.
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

TEST_F(FakeWebView2Test, ExportsAnswerTheirCallsAndLogThem) {
  LPWSTR version = nullptr;
  ASSERT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), S_OK);
  EXPECT_FALSE(take_string(version).empty());
  ASSERT_EQ(GetAvailableCoreWebView2BrowserVersionString(L"C:\\Edge Runtime", &version), S_OK);
  // The text is not looked at, but the call is still needed to free it.
  take_string(version);
  // A missing completion handler is refused with E_POINTER, yet the call is logged all the same.
  // The last two logged arguments come from the options object, its browser arguments and its
  // language, so both are null when no options are given; compare the first line expected in
  // LogsAHostBuildInTheOrderOfItsCalls.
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
  // Two lines are due, the Navigate call and the event it raises. Counting them avoids naming the
  // escaped text here, so a wrong escape shows up as a readable difference below and not as a
  // timeout.
  ASSERT_TRUE(pump_until([&] { return lines_since(before).size() == 2; }));
  const std::string escaped = utf8(L"https://service.test/?q=\\\"a\\\\b\\\"&t=Gr\u00fc\u00dfe \U0001F600\\t\\u0001");
  EXPECT_EQ(lines_since(before), (Lines{
      R"({"call":"ICoreWebView2.Navigate","args":[")" + escaped + R"("]})",
      R"({"event":"NavigationStarting","uri":")" + escaped + R"(","cancel":false})",
  }));
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  // Escaping concerns the log alone: the getter hands back the address exactly as it was passed
  // in.
  EXPECT_EQ(take_string(source), uri);
}

TEST_F(FakeWebView2Test, NavigateRaisesNavigationStartingButNotForAFragmentOfTheSameDocument) {
  build();
  web_view_->Navigate(L"https://service.test/");
  ASSERT_TRUE(wait_for_line(R"({"event":"NavigationStarting","uri":"https://service.test/","cancel":false})"));
  struct Case {
    const wchar_t* target;
    bool raises;
  };
  // The order of the rows matters, as each one starts from the address the row before left behind.
  // No event is raised when the target has a fragment and equals the current address up to the
  // '#'. So going from #pair-2 to the bare address raises one, and going to /other#x raises one
  // the first time but not the second.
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
    // Some rows expect that no event comes, and there is no line to wait for in that case. A fixed
    // time of pumping gives a wrong event the chance to appear.
    pump_for(100ms);
    Lines expected{R"({"call":"ICoreWebView2.Navigate","args":[")" + utf8(c.target) + R"("]})"};
    if (c.raises) expected.push_back(R"({"event":"NavigationStarting","uri":")" + utf8(c.target) + R"(","cancel":false})");
    EXPECT_EQ(lines_since(before), expected);
    // The source follows the target in each row, also where the move stays within the document and
    // raises no event.
    LPWSTR source = nullptr;
    web_view_->get_Source(&source);
    EXPECT_EQ(take_string(source), c.target);
  }
}

// The handlers a host registers, deciding like the app: foreign pages cancelled, new windows
// refused on a thread of their own under a deferral, microphone allowed, camera denied.
class FakeWebView2EventsTest : public FakeWebView2Test {
 protected:
  // Builds the web view and registers five handlers, which stay for the whole test. Their own
  // calls on the event arguments are logged as well, so the lines a test expects depend on what
  // these handlers read and set, and in which order.
  void SetUp() override {
    FakeWebView2Test::SetUp();
    build();
    // One token is enough for all registrations, each overwriting the last, because these handlers
    // are not removed again.
    EventRegistrationToken token{};
    auto* on_starting = new Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationStartingEventArgs*>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR uri = nullptr;
          args->get_Uri(&uri);
          if (take_string(uri).find(L"foreign") != std::wstring::npos) args->put_Cancel(TRUE);
          return S_OK;
        });
    web_view_->add_NavigationStarting(on_starting, &token);
    on_starting->Release();
    auto* on_new_window = new Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          // The arguments and the deferral are used after this handler has returned, so the
          // arguments get an extra reference and the thread releases both when it is done. The
          // decision has to be stored before Complete, since completing the deferral is what lets
          // the outcome be logged.
          ICoreWebView2Deferral* deferral = nullptr;
          args->GetDeferral(&deferral);
          args->AddRef();
          std::thread([args, deferral] {
            std::this_thread::sleep_for(50ms);
            args->put_Handled(TRUE);
            deferral->Complete();
            deferral->Release();
            args->Release();
          }).detach();
          return S_OK;
        });
    web_view_->add_NewWindowRequested(on_new_window, &token);
    on_new_window->Release();
    auto* on_message = new Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          // All three getters are asked for each message, whatever its kind, so the log lines are
          // the same for texts and for JSON. When the message is no text, `text` stays null and
          // take_string turns it into an empty string; message_result keeps the error.
          LPWSTR source = nullptr, text = nullptr, json = nullptr;
          args->get_Source(&source);
          message_source = take_string(source);
          message_result = args->TryGetWebMessageAsString(&text);
          message_text = take_string(text);
          args->get_WebMessageAsJson(&json);
          message_json = take_string(json);
          return S_OK;
        });
    web_view_->add_WebMessageReceived(on_message, &token);
    on_message->Release();
    auto* on_permission = new Handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2PermissionRequestedEventArgs*>(
        IID_ICoreWebView2PermissionRequestedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
          // Kinds without a branch here, such as geolocation, leave the state alone and are logged
          // as "default". For notifications the deferral is kept in held_deferral, which holds
          // back the outcome line until the test completes it.
          COREWEBVIEW2_PERMISSION_KIND kind{};
          args->get_PermissionKind(&kind);
          if (kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE) args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
          if (kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA) args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
          if (kind == COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS) {
            args->GetDeferral(held_deferral.put());  // answered later, by the test
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
          }
          return S_OK;
        });
    web_view_->add_PermissionRequested(on_permission, &token);
    on_permission->Release();
    auto* on_completed = new Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                     ICoreWebView2NavigationCompletedEventArgs*>(
        IID_ICoreWebView2NavigationCompletedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
          args->get_IsSuccess(&completed_success);
          args->get_WebErrorStatus(&completed_status);
          return S_OK;
        });
    web_view_->add_NavigationCompleted(on_completed, &token);
    on_completed->Release();
  }

  // Writes one event and returns the lines it caused, up to and including `last`.
  Lines play(const std::string& event, const std::string& last) {
    // The mark is taken before the event is written, otherwise a quick event could be logged ahead
    // of it and be missed. It also lets the same outcome line be awaited several times in one
    // test. If the line does not come, the check fails but the lines seen so far are still
    // returned for comparison.
    const size_t before = mark();
    write_event(event);
    EXPECT_TRUE(wait_for_line(last, before)) << event;
    return lines_since(before);
  }

  // What the handlers saw in the latest event, for the tests to check once play has returned.
  // message_result starts as E_PENDING, a value that differs from both results the tests expect,
  // so a handler that did not run is noticed.
  std::wstring message_source, message_text, message_json;
  HRESULT message_result = E_PENDING;
  BOOL completed_success = FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS completed_status{};
  Com<ICoreWebView2Deferral> held_deferral;
  // These two lists are filled by handlers that GuardingEventsLogWhatTheHandlersDecided registers
  // itself; SetUp adds none for dialogs or failed processes.
  std::vector<COREWEBVIEW2_SCRIPT_DIALOG_KIND> dialog_kinds;
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failed_kinds;
};

TEST_F(FakeWebView2EventsTest, NavigationStartingLogsTheHandlersDecision) {
  // The outcome line repeats the event with the final value of cancel and comes after the
  // handler's own calls. For the first address the handler just reads the uri; for the one with
  // "foreign" in it, it also sets Cancel, which adds a line.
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

TEST_F(FakeWebView2EventsTest, EventLinesDecodeTheirJsonEscapes) {
  const std::string outcome = utf8(L"{\"event\":\"NavigationStarting\",\"uri\":\"https://service.test/\u00fc\\\"q\\\"\",\"cancel\":false}");
  play(R"({"event":"NavigationStarting","uri":"https://service.test/\u00fc\"q\""})", outcome);
  LPWSTR source = nullptr;
  web_view_->get_Source(&source);
  EXPECT_EQ(take_string(source), L"https://service.test/\u00fc\"q\"");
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
  // A text message read as JSON is the same text as a JSON string, with its quotes.
  EXPECT_EQ(message_json, L"\"type 1\"");

  // The brace inside the string "}" must not be taken for the end of the object. A reader that
  // only counted braces would cut the message short, and the comparison of message_json would
  // fail.
  EXPECT_EQ(play(R"({"event":"WebMessageReceived","source":"https://foreign.test/","json":{"a":[1,"}"]}})", done), calls);
  EXPECT_EQ(message_source, L"https://foreign.test/");
  // A message that is an object has no text form, so asking for one gives E_INVALIDARG and the
  // JSON getter is the way to read it.
  EXPECT_EQ(message_result, E_INVALIDARG);
  EXPECT_EQ(message_text, L"");
  EXPECT_EQ(message_json, L"{\"a\":[1,\"}\"]}");
}

TEST_F(FakeWebView2EventsTest, ANewWindowIsRefusedUnderADeferralCompletedOnAnotherThread) {
  const std::string outcome =
      R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/","handled":true,"new_window":false})";
  // The outcome comes after Complete and not when the handler returns, as the thread sets Handled
  // some 50 ms later. An outcome logged too early would say "handled":false. Taking and releasing
  // references leaves no lines.
  EXPECT_EQ(play(R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/"})", outcome), (Lines{
      R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.GetDeferral","args":[]})",
      R"({"call":"ICoreWebView2NewWindowRequestedEventArgs.put_Handled","args":[true]})",
      R"({"call":"ICoreWebView2Deferral.Complete","args":[]})", outcome}));
}

TEST_F(FakeWebView2EventsTest, PermissionRequestsLogTheStateOfEachKind) {
  struct Case {
    const char* kind;
    const char* state;
    int kind_value;
  };
  const Case cases[] = {{"microphone", "allow", 1}, {"camera", "deny", 2}, {"geolocation", "default", 3},
                        {"other", "default", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string outcome = std::string(R"({"event":"PermissionRequested","state":")") + c.state + "\"}";
    Lines expected{R"({"call":"ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind","args":[]})"};
    // For these two kinds the number of the kind is the same as the number of the state the
    // handler sets: microphone is 1 and allow is 1, camera is 2 and deny is 2. That is why
    // kind_value can stand in the put_State line. The other two rows get no such line, because the
    // handler leaves their state untouched.
    if (c.kind_value == 1 || c.kind_value == 2) {
      expected.push_back(R"({"call":"ICoreWebView2PermissionRequestedEventArgs.put_State","args":[)" +
                         std::to_string(c.kind_value) + "]}");
    }
    expected.push_back(outcome);
    EXPECT_EQ(play(std::string(R"({"event":"PermissionRequested","uri":"https://service.test/","kind":")") + c.kind +
                       "\"}",
                   outcome),
              expected);
  }
}

TEST_F(FakeWebView2EventsTest, APermissionUnderADeferralIsLoggedWhenTheDeferralCompletes) {
  const size_t before = mark();
  write_event(R"({"event":"PermissionRequested","uri":"https://service.test/","kind":"notifications"})");
  // held_deferral is filled by the handler, so once it is set the event has arrived. The extra
  // pumping after it shows that no outcome is logged while the deferral is open.
  ASSERT_TRUE(pump_until([&] { return static_cast<bool>(held_deferral); }));
  pump_for(100ms);
  const Lines asked{R"({"call":"ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind","args":[]})",
                    R"({"call":"ICoreWebView2PermissionRequestedEventArgs.GetDeferral","args":[]})",
                    R"({"call":"ICoreWebView2PermissionRequestedEventArgs.put_State","args":[2]})"};
  EXPECT_EQ(lines_since(before), asked);
  EXPECT_EQ(held_deferral->Complete(), S_OK);
  // The second call is refused but still logged, and it brings no second outcome. The expected
  // order shows that the first Complete writes the outcome before it returns: its call line, the
  // outcome, then the line of the second call, with no pumping in between.
  EXPECT_NE(held_deferral->Complete(), S_OK) << "a deferral completes once";
  Lines expected = asked;
  expected.push_back(R"({"call":"ICoreWebView2Deferral.Complete","args":[]})");
  expected.push_back(R"({"event":"PermissionRequested","state":"deny"})");
  expected.push_back(R"({"call":"ICoreWebView2Deferral.Complete","args":[]})");
  EXPECT_EQ(lines_since(before), expected);
}

TEST_F(FakeWebView2EventsTest, NavigationCompletedHandsOverSuccessAndStatus) {
  const std::string done = R"({"event":"NavigationCompleted","done":true})";
  // The status travels as a number in the event line and arrives as the SDK's enumeration value,
  // here 12 for a connection that could not be made.
  EXPECT_EQ(play(R"({"event":"NavigationCompleted","success":false,"status":12})", done), (Lines{
      R"({"call":"ICoreWebView2NavigationCompletedEventArgs.get_IsSuccess","args":[]})",
      R"({"call":"ICoreWebView2NavigationCompletedEventArgs.get_WebErrorStatus","args":[]})", done}));
  EXPECT_FALSE(completed_success);
  EXPECT_EQ(completed_status, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  // completed_success starts out as FALSE, so this second event is needed to show that the flag is
  // really carried over.
  play(R"({"event":"NavigationCompleted","success":true,"status":0})", done);
  EXPECT_TRUE(completed_success);
}

TEST_F(FakeWebView2EventsTest, OnlyCompleteLinesArePlayedAndUnreadableOnesAreLogged) {
  const size_t before = mark();
  // Writes the first half of an event without a newline. Nothing may be logged for it, not even as
  // unreadable, because a writer may be caught in the middle of a line. The second half with its
  // newline then makes one valid event.
  std::ofstream(events_path_, std::ios::binary | std::ios::app) << R"({"event":"NavigationCompleted",)";
  pump_for(100ms);
  EXPECT_EQ(lines_since(before), Lines{});
  const std::string done = R"({"event":"NavigationCompleted","done":true})";
  std::ofstream(events_path_, std::ios::binary | std::ios::app) << R"("success":true,"status":0})" << "\n";
  ASSERT_TRUE(wait_for_line(done));

  struct Case {
    const char* line;
    const char* logged;
  };
  // Three ways to be unreadable: text that is no JSON, an event name the runtime does not know,
  // and a known event with an unknown kind. Each line is logged back whole as a JSON string, with
  // its quotes escaped.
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
    // The complaint has to be the only new line. For the permission row this also shows that the
    // handler was not called, since it would have logged get_PermissionKind.
    EXPECT_EQ(lines_since(start), Lines{c.logged});
  }
}

TEST_F(FakeWebView2Test, ControllerCallsLogTheirArgumentsAndKeepTheirValues) {
  build();
  auto controller2 = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
  ASSERT_TRUE(controller2);
  const size_t before = mark();
  // This zoom is overwritten by the next call, so the getter has to return 0.1 and not 1.25. The
  // log writes both in their short decimal form, without the digits of the nearest binary
  // fraction.
  controller_->put_ZoomFactor(1.25);
  controller_->SetBoundsAndZoomFactor(RECT{-8, 10, 1920, 1230}, 0.1);
  controller_->put_ParentWindow(window_);
  controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 255, 128, 1});
  controller_->put_IsVisible(FALSE);
  controller_->NotifyParentWindowPositionChanged();
  RECT bounds{};
  double zoom = 0;
  // The starting values differ from the expected ones, so a getter that wrote nothing would be
  // noticed.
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
  // The bounds come back as set together with the zoom. Both ways of setting feed the same
  // getters.
  EXPECT_EQ(bounds.right, 1920);
  EXPECT_EQ(bounds.bottom, 1230);
  EXPECT_EQ(zoom, 0.1);
  EXPECT_FALSE(visible);
}

// The events of the newer web view interfaces and their handlers' decisions, each logged once the
// handler returned (or its deferral completed).
TEST_F(FakeWebView2EventsTest, GuardingEventsLogWhatTheHandlersDecided) {
  // The token is reused for all registrations because none is removed. The later interface
  // versions are needed because each of these events was added to the SDK in a different one; if a
  // query fails, the test stops before it calls through an empty pointer.
  EventRegistrationToken token{};
  auto view4 = web_view_.as<ICoreWebView2_4>(IID_ICoreWebView2_4);
  auto view10 = web_view_.as<ICoreWebView2_10>(IID_ICoreWebView2_10);
  auto view14 = web_view_.as<ICoreWebView2_14>(IID_ICoreWebView2_14);
  auto view18 = web_view_.as<ICoreWebView2_18>(IID_ICoreWebView2_18);
  ASSERT_TRUE(view4 && view10 && view14 && view18);
  // Each handler decides on whether the address names "foreign".
  const auto foreign = [](LPWSTR uri) { return take_string(uri).find(L"foreign") != std::wstring::npos; };
  // The handlers in this test capture the local `foreign` by reference, so the events meant for
  // them have to be played before the test returns. `foreign` also frees the string it is given,
  // which means each handler may pass its uri once.
  auto* on_download = new Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                  ICoreWebView2DownloadStartingEventArgs*>(
      IID_ICoreWebView2DownloadStartingEventHandler, [&](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        // The address is not on the event arguments but on the download operation they hand out.
        // Handled is set in both cases, so the outcomes of the two download rows differ in cancel
        // alone.
        Com<ICoreWebView2DownloadOperation> download;
        args->get_DownloadOperation(download.put());
        LPWSTR uri = nullptr;
        download->get_Uri(&uri);
        args->put_Cancel(foreign(uri) ? TRUE : FALSE);
        args->put_Handled(TRUE);
        return S_OK;
      });
  view4->add_DownloadStarting(on_download, &token);
  on_download->Release();
  auto* on_login = new Handler<ICoreWebView2BasicAuthenticationRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2BasicAuthenticationRequestedEventArgs*>(
      IID_ICoreWebView2BasicAuthenticationRequestedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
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
        // Decided before the thread starts, as this call frees the string and the thread needs
        // just the answer. The thread leaves the action untouched for other addresses, which the
        // outcome reports as "default".
        const bool cancel = foreign(uri);
        ICoreWebView2Deferral* deferral = nullptr;
        args->GetDeferral(&deferral);
        args->AddRef();
        std::thread([args, deferral, cancel] {
          std::this_thread::sleep_for(50ms);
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
        // The kind is recorded for each dialog that reaches the handler, accepted or not. The test
        // counts on that at the end to show that an unreadable line did not get this far.
        dialog_kinds.push_back(kind);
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
        // There is nothing to decide about a failed process, so the outcome only says "done" and
        // the kind has to be checked through failed_kinds.
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        args->get_ProcessFailedKind(&kind);
        failed_kinds.push_back(kind);
        return S_OK;
      });
  web_view_->add_ProcessFailed(on_failed, &token);
  on_failed->Release();

  // For the events that carry a decision there is at least one address with "foreign" in it, and
  // for all of them but the external scheme also one without. The outcome thus shows both what a
  // handler sets and the value that holds when it sets nothing.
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
      {R"({"event":"ProcessFailed","kind":"browser_process_exited"})", R"({"event":"ProcessFailed","done":true})"},
  };
  for (const auto& [event, outcome] : cases) {
    const Lines lines = play(event, outcome);
    // Just the last line is compared here; the handlers' getter calls before it are left out. The
    // check for an empty list keeps back() from being called when nothing was logged.
    EXPECT_EQ(lines.empty() ? "" : lines.back(), outcome) << event;
  }
  EXPECT_EQ(dialog_kinds, (std::vector<COREWEBVIEW2_SCRIPT_DIALOG_KIND>{COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT,
                                                                       COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD}));
  EXPECT_EQ(failed_kinds, (std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND>{
                              COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                              COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED}));
  // Lines that lack what the event needs are not played.
  for (const std::string unreadable : {R"({"event":"ScriptDialogOpening","uri":"https://x/","kind":"toast"})",
                                       R"({"event":"ProcessFailed","kind":"gpu_process_exited"})",
                                       R"({"event":"NewWindowRequested","uri":"https://x/","user_initiated":"yes"})",
                                       R"({"event":"DownloadStarting"})"}) {
    std::string quoted;
    // Escapes the line the way the log does. Quotes are enough, because none of these lines
    // contains a backslash or a control character.
    for (const char c : unreadable) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    const std::string logged = R"({"event":"unreadable","line":")" + quoted + R"("})";
    EXPECT_EQ(play(unreadable, logged), Lines{logged});
  }
  EXPECT_EQ(dialog_kinds.size(), 2u) << "an unreadable dialog line reached the handler";
}

TEST_F(FakeWebView2EventsTest, ANewWindowSaysWhetherTheUserAskedForIt) {
  EventRegistrationToken token{};
  std::vector<BOOL> seen;
  // Added beside the handler from SetUp, so each event reaches both. This one only reads the flag;
  // the other one takes the deferral and sets Handled, which is why the outcome below still says
  // "handled":true.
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
  // An event line without the flag counts as asked for by the user, as the first TRUE in the
  // expected list shows.
  for (const char* flag : {"", R"(,"user_initiated":false)", R"(,"user_initiated":true)"}) {
    play(std::string(R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/")") + flag + "}",
         R"({"event":"NewWindowRequested","uri":"https://elsewhere.test/","handled":true,"new_window":false})");
  }
  EXPECT_EQ(seen, (std::vector<BOOL>{TRUE, FALSE, TRUE}));
}

TEST_F(FakeWebView2Test, AnOldRuntimeLacksTheNewerWebViewInterfaces) {
  build();
  const std::pair<const IID*, bool> cases[] = {
      {&IID_ICoreWebView2, true},     {&IID_ICoreWebView2_3, true},   {&IID_ICoreWebView2_4, false},
      {&IID_ICoreWebView2_10, false}, {&IID_ICoreWebView2_14, false}, {&IID_ICoreWebView2_27, false},
  };
  // The variable is switched while the web view already exists, so it has to be looked at on each
  // query and not just at creation. The round with false comes last and removes the variable,
  // which matters because SetUp does not clear it for the tests that follow.
  for (const bool old : {true, false}) {
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_OLD", old ? L"1" : nullptr);
    for (const auto& [iid, offered_when_old] : cases) {
      Com<IUnknown> found;
      const HRESULT result = web_view_->QueryInterface(*iid, reinterpret_cast<void**>(found.put()));
      // In the old state the answer follows the table, where version 3 is the last one offered. In
      // the new state each listed interface must be found.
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
  // All versions of the web view are answered with the same pointer: a later interface extends the
  // earlier one, so one table of methods serves them all. An interface of another object, such as
  // the controller's below, is refused.
  EXPECT_EQ(static_cast<void*>(newest.get()), static_cast<void*>(web_view_.get()));
  auto not_offered = web_view_.as<ICoreWebView2Controller>(IID_ICoreWebView2Controller);
  EXPECT_FALSE(not_offered);

  // Each interface handed out holds a reference of its own, and gives it back.
  const auto references = [&] {
    // Release returns the count that is left, so adding one reference and giving it back reads the
    // current count without changing it.
    web_view_->AddRef();
    return web_view_->Release();
  };
  // This already includes the reference held by `newest`, so the checks compare with this value
  // and not with a fixed number. `older` gives its reference back at the end of the block, after
  // which the count has to be the same again.
  const ULONG before_query = references();
  {
    auto older = web_view_.as<ICoreWebView2_5>(IID_ICoreWebView2_5);
    ASSERT_TRUE(older);
    EXPECT_EQ(references(), before_query + 1);
  }
  EXPECT_EQ(references(), before_query);

  const size_t before = mark();
  Com<ICoreWebView2CookieManager> cookies;
  // A method the runtime does not implement answers E_NOTIMPL and leaves a line with that result,
  // so a host that starts to depend on it can be spotted in the log. The line uses the interface
  // name without its version digits, although the call went through version 27.
  EXPECT_EQ(newest->get_CookieManager(cookies.put()), E_NOTIMPL);
  EXPECT_EQ(lines_since(before),
            Lines{R"({"call":"ICoreWebView2.get_CookieManager","args":[],"result":"E_NOTIMPL"})"});
}

}  // namespace
}  // namespace zelk::testing
