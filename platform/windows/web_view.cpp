// The WebView2 backend of platform/web_view.h, on the SDK header and WebView2Loader.dll. This file:
// the view and its settings; the environment in web_view_environment.cpp, navigation and its
// filter in web_view_navigation.cpp, the guards in web_view_guards.cpp, the window glue in
// web_view_window.cpp.
//
// Supports:
// - the engine options as Chromium switches, the user's UI language, the user data folder
// - a controller in a child window that fills the main window and follows its moves and focus
// - settings: scripts on; developer tools, zoom control, status bar, the engine's script dialogs,
//   password autosave and autofill off; context menus and browser keys on; pinch zoom and swipe
//   navigation off where the runtime has them
// - the top-level navigation filter; the app's own local page passes by the navigation
//   NavigateToString raises for it (about:blank), once per page
// - failed top-level loads by their status and what came before: a navigation cancelled by the
//   filter or replaced (OPERATION_CANCELED), one that became a download (CONNECTION_ABORTED after
//   DownloadStarting) are none; CERTIFICATE_* is a certificate failure
// - new windows refused, with the user's gesture handed on; a refused top-level address handed
//   on with IsUserInitiated, a redirect of an allowed navigation as the service's
// - the frozen window.ipc bridge (texts only, with the sender's address); document-start scripts
//   kept to the top frame
// - permissions and the page's dialogs decided on the asking frame's address, never kept in the
//   profile; dialogs drawn by the app
// - downloads cancelled (ICoreWebView2_4), logins refused but for the allowed servers (_10),
//   certificate errors cancelled (_14), frames' external schemes cancelled (_18)
// - a render process that ended: the app reloads; a browser process that ended: the view is
//   built again as at start (WebView2 has closed it), then the app reloads
// - script evaluation, navigation, local pages; a failed build names its step and HRESULT, and
//   says whether the data folder was the cause
//
// Cannot:
// - run on a runtime older than minimum_runtime_version (creation fails: "runtime missing")
// - filter frames' navigations: FrameNavigationStarting would offer it, but the portable filter
//   speaks of the top-level document only
// - name the document that starts a top-level navigation: NavigationStarting has no initiator,
//   and frame events report only a frame's own navigations, so a foreign frame that got a click
//   reaches the browser once a second, like the service's own script (which needs no click)
// - refuse a frame's window.print(): WebView2 has no event for a print the page starts and no
//   setting that turns it off (Print and ShowPrintUI are the host's; browser keys only take
//   Ctrl+P). A document script replacing print would not reach a child frame made by script
//   (WebView2Feedback #2921, #2638, #3545), so a foreign frame would print through its blank child:
//   none is added
// - tell which document started a download (the address itself is judged)
// - guard downloads, logins, certificate errors or external schemes on a runtime without
//   ICoreWebView2_4, _10, _14 or _18 (the debug output says which)
// - turn off password autosave and autofill without ICoreWebView2Settings4
// - hand on a message that holds U+0000 (dropped: its text form would end early)
#include "platform/web_view.h"

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/debug_output.h"
#include "platform/engine_options.h"
#include "platform/ui_timer.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/web_view_backend.h"
#include "platform/windows/web_view_environment.h"
#include "platform/windows/web_view_window.h"
#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// window.ipc.postMessage forwards texts to WebView2's own window.chrome.webview.postMessage; the
// texts need no prefix: a frame's postMessage goes to its own ICoreWebView2Frame, never to the
// web view's WebMessageReceived.
const BridgeTransport bridge_transport{"window.chrome.webview.postMessage.bind(window.chrome.webview)", ""};

// "Step failed: 0x80004005", the line a developer reads.
std::string failure(const char* step, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return std::string(step) + " failed: " + code;
}

// A newer setting left at the engine's default, said once in the debug output.
HRESULT say_missing(const char* settings) {
  write_debug_output(std::string("web view: the runtime lacks ") + settings + "\n");
  return S_OK;
}

HRESULT add_document_script(ICoreWebView2* web_view, const std::wstring& script) {
  auto outcome = std::make_shared<std::optional<HRESULT>>();
  auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [outcome](HRESULT result, LPCWSTR) -> HRESULT {
        *outcome = result;
        return S_OK;
      });
  const HRESULT call = web_view->AddScriptToExecuteOnDocumentCreated(script.c_str(), handler.get());
  if (FAILED(call)) return call;
  if (!pump_messages_until([&outcome] { return outcome->has_value(); })) return E_FAIL;
  return **outcome;
}

// A setting of a newer settings interface, where the runtime offers it; an older one skips it.
template <typename Settings>
HRESULT put_if_offered(const ComPtr<ICoreWebView2Settings>& settings, const IID& iid,
                       HRESULT (STDMETHODCALLTYPE Settings::*put)(BOOL), BOOL value) {
  const ComPtr<Settings> newer = settings.query<Settings>(iid);
  return newer ? (newer.get()->*put)(value) : S_OK;
}

// Saved passwords and form entries would outlive the page in the profile: both off.
HRESULT forget_form_entries(const ComPtr<ICoreWebView2Settings>& settings) {
  const ComPtr<ICoreWebView2Settings4> newer = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4);
  if (!newer) return say_missing("ICoreWebView2Settings4: password autosave and autofill stay the engine's");
  const HRESULT passwords = newer->put_IsPasswordAutosaveEnabled(FALSE);
  return FAILED(passwords) ? passwords : newer->put_IsGeneralAutofillEnabled(FALSE);
}

HRESULT apply_settings(ICoreWebView2* web_view) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = web_view->get_Settings(settings.put());
  if (FAILED(result) || !settings) return FAILED(result) ? result : E_POINTER;
  const auto steps = {
      settings->put_IsScriptEnabled(TRUE),
      settings->put_AreDevToolsEnabled(FALSE),
      settings->put_IsZoomControlEnabled(FALSE),
      settings->put_IsStatusBarEnabled(FALSE),
      settings->put_AreDefaultContextMenusEnabled(TRUE),
      // The app draws the service's dialogs and refuses the others' (ScriptDialogOpening).
      settings->put_AreDefaultScriptDialogsEnabled(FALSE),
      put_if_offered(settings, IID_ICoreWebView2Settings3,
                     &ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled, TRUE),
      put_if_offered(settings, IID_ICoreWebView2Settings5, &ICoreWebView2Settings5::put_IsPinchZoomEnabled, FALSE),
      put_if_offered(settings, IID_ICoreWebView2Settings6, &ICoreWebView2Settings6::put_IsSwipeNavigationEnabled,
                     FALSE),
      forget_form_entries(settings),
  };
  for (const HRESULT step : steps) {
    if (FAILED(step)) return step;
  }
  return S_OK;
}

// A failed build: the step and its HRESULT, for the developer, and what the user is told.
struct BuildFailure {
  std::string line;
  WebViewBuildFailure kind = WebViewBuildFailure::engine;
};

// The user data folder cannot be made or written, as the loader's error table names it.
bool is_data_folder_failure(HRESULT result) {
  return result == E_ACCESSDENIED || result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

class WebView2View final : public WebView {
 public:
  WebView2View(HWND parent, WebViewBuilder builder) : parent_(parent), builder_(std::move(builder)) {}
  ~WebView2View() override {
    if (rebuild_timer_ != 0) cancel_ui_timer(rebuild_timer_);
    take_down();
  }

  // After a rebuild that failed there is no view: the calls do nothing.
  void evaluate_script(const std::string& script) override {
    if (web_view_) (void)web_view_->ExecuteScript(to_wide(script).c_str(), ignore_result_.get());
  }
  void load_url(const std::string& url) override {
    if (web_view_) (void)web_view_->Navigate(to_wide(url).c_str());
  }
  void show_local_page(const std::string& html) override {
    if (!web_view_) return;
    events_->expect_local_page();
    if (FAILED(web_view_->NavigateToString(to_wide(html).c_str()))) events_->local_page_not_started();
  }

  // Environment, controller, settings, scripts and handlers, the same at start and after the
  // browser process ended; nothing, or what failed.
  std::optional<BuildFailure> build();
  std::optional<BuildFailure> navigate_first();

 private:
  std::optional<BuildFailure> build_view();
  void add_late_handlers();
  void take_down();
  // The browser process ended: WebView2 has closed the view for good (every call on it fails),
  // so it is made again from the start, once the engine's event is over, and the app then loads
  // the user's page within its budget.
  void browser_exited();
  void rebuild();

  HWND parent_;
  WebViewBuilder builder_;
  ComPtr<ICoreWebView2Environment> environment_;
  // Destroyed last: the controller's windows live inside it.
  std::unique_ptr<WebViewWindow> window_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  std::unique_ptr<WebViewEvents> events_;
  std::uint64_t rebuild_timer_ = 0;
  // Evaluations are fire and forget; one handler serves them all.
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> ignore_result_ =
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                               [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
};

void WebView2View::take_down() {
  events_.reset();
  if (controller_) (void)controller_->Close();
  web_view_ = {};
  controller_ = {};
  window_.reset();
  environment_ = {};
}

std::optional<BuildFailure> WebView2View::build() {
  const CreateEnvironmentWithOptions create_environment = webview2_environment_factory();
  if (create_environment == nullptr) {
    return BuildFailure{"WebView2Loader.dll or its CreateCoreWebView2EnvironmentWithOptions not found beside the program"};
  }
  const ComPtr<ICoreWebView2EnvironmentOptions> options =
      make_environment_options(to_wide(chromium_switches(builder_.engine)), user_interface_language());
  // No browser folder: the installed runtime. WebView2 makes the data folder when it is missing.
  const std::wstring data_folder = builder_.data_folder.wstring();
  const auto environment =
      wait_for_creation<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ICoreWebView2Environment>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
            return create_environment(nullptr, data_folder.c_str(), options.get(), handler);
          });
  if (!environment.object) {
    return BuildFailure{failure("CreateCoreWebView2EnvironmentWithOptions", environment.result),
                        is_data_folder_failure(environment.result) ? WebViewBuildFailure::data_folder
                                                                   : WebViewBuildFailure::engine};
  }
  environment_ = environment.object;
  return build_view();
}

std::optional<BuildFailure> WebView2View::build_view() {
  window_ = WebViewWindow::create(parent_);
  if (!window_) return BuildFailure{failure("CreateWindowExW", HRESULT_FROM_WIN32(GetLastError()))};
  auto controller =
      wait_for_creation<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
            return environment_->CreateCoreWebView2Controller(window_->handle(), handler);
          });
  if (!controller.object) return BuildFailure{failure("CreateCoreWebView2Controller", controller.result)};
  controller_ = controller.object;
  HRESULT result = controller_->get_CoreWebView2(web_view_.put());
  if (FAILED(result) || !web_view_) {
    return BuildFailure{failure("get_CoreWebView2", FAILED(result) ? result : E_POINTER)};
  }

  if (FAILED(result = apply_settings(web_view_.get()))) return BuildFailure{failure("settings", result)};
  if (FAILED(result = controller_->put_Bounds(window_->bounds()))) return BuildFailure{failure("put_Bounds", result)};
  if (FAILED(result = controller_->put_IsVisible(TRUE))) return BuildFailure{failure("put_IsVisible", result)};
  if (FAILED(result = controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC))) {
    return BuildFailure{failure("MoveFocus", result)};
  }
  window_->attach(controller_);

  // The order matters: in every document the bridge runs first, then the app's scripts.
  events_ = std::make_unique<WebViewEvents>(web_view_);
  if (FAILED(result = events_->add_navigation_filter(builder_.on_navigation))) {
    return BuildFailure{failure("add_NavigationStarting", result)};
  }
  if (FAILED(result = events_->add_new_window_handler(builder_.on_new_window))) {
    return BuildFailure{failure("add_NewWindowRequested", result)};
  }
  if (builder_.bridge_script) {
    if (FAILED(result = add_document_script(web_view_.get(), to_wide(builder_.bridge_script(bridge_transport))))) {
      return BuildFailure{failure("AddScriptToExecuteOnDocumentCreated", result)};
    }
  }
  if (FAILED(result = events_->add_message_handler(builder_.on_message))) {
    return BuildFailure{failure("add_WebMessageReceived", result)};
  }
  for (const std::string& script : builder_.init_scripts) {
    if (FAILED(result = add_document_script(web_view_.get(), top_frame_only(to_wide(script))))) {
      return BuildFailure{failure("AddScriptToExecuteOnDocumentCreated", result)};
    }
  }
  // Before the first page: none of it may meet the engine's defaults. A runtime without one of
  // the newer interfaces runs without that guard (said in the debug output).
  if (FAILED(result = events_->add_script_dialog_handler(builder_.may_show_script_dialog, parent_,
                                                         to_wide(builder_.script_dialog_title),
                                                         to_wide(builder_.leave_page_question)))) {
    return BuildFailure{failure("add_ScriptDialogOpening", result)};
  }
  if (FAILED(result = events_->add_download_guard(builder_.on_download))) {
    return BuildFailure{failure("add_DownloadStarting", result)};
  }
  if (FAILED(result = events_->add_login_guard(builder_.on_authenticate))) {
    return BuildFailure{failure("add_BasicAuthenticationRequested", result)};
  }
  if (FAILED(result = events_->add_certificate_guard())) {
    return BuildFailure{failure("add_ServerCertificateErrorDetected", result)};
  }
  if (FAILED(result = events_->add_external_scheme_guard())) {
    return BuildFailure{failure("add_LaunchingExternalUriScheme", result)};
  }
  return std::nullopt;
}

std::optional<BuildFailure> WebView2View::navigate_first() {
  const HRESULT result = web_view_->Navigate(to_wide(builder_.first_url).c_str());
  if (FAILED(result)) return BuildFailure{failure("Navigate", result)};
  add_late_handlers();
  return std::nullopt;
}

void WebView2View::add_late_handlers() {
  // Once the view stands; without them the app still runs (the engine's own prompts, no retry).
  (void)events_->add_permission_handler(builder_.on_permission);
  (void)events_->add_load_failure_handler(builder_.on_load_failed);
  (void)events_->add_process_failure_handler(builder_.on_web_process_failed, [this] { browser_exited(); });
}

void WebView2View::browser_exited() {
  if (rebuild_timer_ != 0) return;
  rebuild_timer_ = start_ui_timer(std::chrono::milliseconds(0), [this] {
    rebuild_timer_ = 0;
    rebuild();
  });
}

void WebView2View::rebuild() {
  take_down();
  if (const std::optional<BuildFailure> failed = build()) {
    write_debug_output("web view: not rebuilt after the browser process ended: " + failed->line + "\n");
    return;
  }
  add_late_handlers();
  // The app reloads the page the user was on, or shows the offline page past its budget.
  if (builder_.on_web_process_failed) builder_.on_web_process_failed();
}

}  // namespace

WebViewBuild build_web_view(WindowShell& shell, WebViewBuilder builder) {
  HWND parent = static_cast<HWND>(shell.native_window());
  if (parent == nullptr) return {nullptr, "the main window: none"};
  // WebView2 needs a single-threaded apartment on its UI thread; S_FALSE: the shell made it already.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(apartment)) return {nullptr, failure("CoInitializeEx", apartment)};
  auto view = std::make_unique<WebView2View>(parent, std::move(builder));
  std::optional<BuildFailure> failed = view->build();
  if (!failed) failed = view->navigate_first();
  if (failed) return {nullptr, std::move(failed->line), failed->kind};
  return {std::move(view), {}};
}

}  // namespace zelk::platform
