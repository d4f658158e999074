// The fixtures of the double's contract tests: a host linked at load time against the double, a
// real window, COM apartment-threaded, completions awaited while messages are pumped; the log
// lines it writes are checked exactly, and the events it plays from its events file.
#pragma once

#include <windows.h>

#include <WebView2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host_support.h"
#include "tests/support/temp_folder.h"

namespace zelk::testing {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The UTF-8 text of a wide literal, for expected log lines with non-ASCII text.
inline std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Takes over a string the callee allocated: copies it, then frees it, so the pointer must not be
// used afterwards. Null gives an empty string, which suits getters that failed and wrote nothing.
inline std::wstring take_string(LPWSTR text) {
  std::wstring copy = text == nullptr ? L"" : text;
  CoTaskMemFree(text);
  return copy;
}

inline LRESULT CALLBACK plain_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// The order of use is create_environment, then create_controller, or build for both. Each stores
// what it made in the members, which the tests then call directly.
class FakeWebView2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The double delivers its completions through this thread's message loop, so tests have to
    // pump messages to see any result.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    log_path_ = folder_.path() / "calls.jsonl";
    events_path_ = folder_.path() / "events.jsonl";
    // Set before the first call to the double, so each test logs to, and plays from, files in a
    // folder of its own.
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_LOG", log_path_.wstring().c_str());
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_EVENTS", events_path_.wstring().c_str());
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = plain_window;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ZelkFakeWebView2Host";
    // The class stays registered for the life of the process. In later tests this call fails
    // because the name is taken, and the window is made from the class already there; hence the
    // result is not checked.
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, L"ZelkFakeWebView2Host", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                              nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
  }

  // The order matters: the controller is closed while its window still exists, the three pointers
  // are released while COM is still up, and the window goes only after the last messages have run.
  void TearDown() override {
    if (controller_) controller_->Close();
    web_view_ = {};
    controller_ = {};
    environment_ = {};
    pump_for(50ms);  // lets posted completions run before the folder goes
    if (window_ != nullptr) DestroyWindow(window_);
    CoUninitialize();
  }

  // Reads the file afresh on each call, as the double goes on writing to it. A log that does not
  // exist yet gives no lines.
  Lines log_lines() const {
    std::ifstream in(log_path_, std::ios::binary);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A position in the log, as the number of lines so far. Take it before the call under test and
  // hand it to lines_since or wait_for_line.
  size_t mark() const { return log_lines().size(); }
  Lines lines_since(size_t mark) const {
    Lines all = log_lines();
    // A mark beyond the end is cut back to it and gives an empty list.
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }
  // Pumps until `line` is in the log after the first `since` lines.
  bool wait_for_line(const std::string& line, size_t since = 0, std::chrono::milliseconds limit = 10s) {
    // The line must match in full. The log is read again on each check, until the line turns up or
    // the limit has passed.
    return pump_until(
        [&] {
          const Lines after = lines_since(since);
          return std::find(after.begin(), after.end(), line) != after.end();
        },
        limit);
  }
  void write_event(const std::string& line) {
    // The stream is a temporary, so the file is closed, and the line written out, at the end of
    // this statement.
    std::ofstream(events_path_, std::ios::binary | std::ios::app) << line << "\n";
  }

  // Returns the failure of the call itself, else the result given to the completion, or E_ABORT if
  // none comes in time. environment_ is written only when an environment was handed over.
  HRESULT create_environment(const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options) {
    bool done = false;
    HRESULT result = E_PENDING;
    auto* handler = new Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [&](HRESULT created, ICoreWebView2Environment* environment) {
          result = created;
          if (environment != nullptr) {
            // The argument is only lent for the callback. Com takes over the reference added here
            // and releases it later.
            environment->AddRef();
            environment_ = Com<ICoreWebView2Environment>(environment);
          }
          done = true;
          return S_OK;
        });
    const HRESULT call = CreateCoreWebView2EnvironmentWithOptions(nullptr, user_data_folder, options, handler);
    // Released before pumping, so the double must hold a reference of its own until it calls the
    // handler.
    handler->Release();
    if (FAILED(call)) return call;
    EXPECT_FALSE(done) << "the completion must come later, from the message loop";
    if (!pump_until([&] { return done; })) return E_ABORT;
    return result;
  }

  // Needs environment_, which it uses without a check. It reports failures as create_environment
  // does.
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
    // Fetching the web view is a logged call too, so a get_CoreWebView2 line follows each
    // successful creation.
    if (SUCCEEDED(result)) controller_->get_CoreWebView2(web_view_.put());
    return result;
  }

  // Environment, controller and web view with no options, for the tests of single calls.
  void build() {
    auto* options = new EnvironmentOptions(L"", L"");
    ASSERT_EQ(create_environment(L"C:\\data\\webview", options), S_OK);
    options->Release();
    ASSERT_EQ(create_controller(), S_OK);
    ASSERT_TRUE(web_view_);
  }

  // The handle as a signed decimal number, as the log writes it.
  std::string window_number() const { return std::to_string(reinterpret_cast<INT_PTR>(window_)); }

  TempFolder folder_;
  std::filesystem::path log_path_, events_path_;
  HWND window_ = nullptr;
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> web_view_;
};

// The handlers a host registers, deciding like the app: foreign pages cancelled, new windows
// refused on a thread of their own under a deferral, microphone allowed, camera denied.
class FakeWebView2EventsTest : public FakeWebView2Test {
 protected:
  // Builds the host first, as the handlers need a web view to register on. No handler is removed
  // later, so one token is enough and is overwritten by each registration.
  void SetUp() override {
    FakeWebView2Test::SetUp();
    build();
    EventRegistrationToken token{};
    auto* on_starting = new Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationStartingEventArgs*>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR uri = nullptr;
          args->get_Uri(&uri);
          args->get_NavigationId(&started_id);
          args->get_IsUserInitiated(&started_by_user);
          // Any address that contains "foreign" is cancelled; others go ahead. take_string also
          // frees the address.
          if (take_string(uri).find(L"foreign") != std::wstring::npos) args->put_Cancel(TRUE);
          return S_OK;
        });
    web_view_->add_NavigationStarting(on_starting, &token);
    on_starting->Release();
    auto* on_new_window = new Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          ICoreWebView2Deferral* deferral = nullptr;
          args->GetDeferral(&deferral);
          // The handler returns long before the thread is done, so the thread needs a reference of
          // its own to the arguments.
          args->AddRef();
          std::thread([args, deferral] {
            std::this_thread::sleep_for(50ms);
            // The answer has to be set before Complete, which ends the wait for it. The references
            // go last.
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
          LPWSTR source = nullptr, text = nullptr, json = nullptr;
          ++messages;
          args->get_Source(&source);
          message_source = take_string(source);
          // Fails for a message that is not a string; text then stays null and message_text
          // becomes empty. The JSON form is there for both kinds, so it is read either way.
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
          // Kinds not named below get no answer and keep the state the request came with.
          COREWEBVIEW2_PERMISSION_KIND kind{};
          args->get_PermissionKind(&kind);
          if (kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE) {
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
            // As the app decides: for this request only, not kept in the profile.
            Com<ICoreWebView2PermissionRequestedEventArgs3> newer;
            // An older runtime may lack this interface; the permission is then still allowed, only
            // without the profile setting.
            if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs3,
                                               reinterpret_cast<void**>(newer.put())))) {
              newer->put_SavesInProfile(FALSE);
            }
          }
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
          args->get_NavigationId(&completed_id);
          ++completions;
          return S_OK;
        });
    web_view_->add_NavigationCompleted(on_completed, &token);
    on_completed->Release();
  }

  // Writes one event and returns the lines it caused, up to and including `last`.
  Lines play(const std::string& event, const std::string& last) {
    // Marked before the event is written, so that lines from earlier events are not returned.
    const size_t before = mark();
    write_event(event);
    EXPECT_TRUE(wait_for_line(last, before)) << event;
    return lines_since(before);
  }

  // The handlers above fill these for the tests to read. Values are those of the latest event,
  // while messages and completions count up.
  UINT64 started_id = 0;
  BOOL started_by_user = FALSE;
  int messages = 0;
  std::wstring message_source, message_text, message_json;
  HRESULT message_result = E_PENDING;
  BOOL completed_success = FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS completed_status{};
  UINT64 completed_id = 0;
  int completions = 0;
  // Empty until a notification request arrives; that request stays open until the test completes
  // the deferral.
  Com<ICoreWebView2Deferral> held_deferral;
  std::vector<COREWEBVIEW2_SCRIPT_DIALOG_KIND> dialog_kinds;
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failed_kinds;
};

}  // namespace zelk::testing
