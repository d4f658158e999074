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
// - the top-level navigation filter, the app's own local pages let through once
// - new windows refused, with the user's gesture handed on; a refused top-level address handed
//   on with IsUserInitiated, a redirect of an allowed navigation as the service's
// - the frozen window.ipc bridge (texts only, with the sender's address); document-start scripts
//   kept to the top frame
// - permissions and the page's dialogs decided on the asking frame's address, dialogs drawn by
//   the app
// - downloads cancelled (ICoreWebView2_4), logins refused but for the allowed servers (_10),
//   certificate errors cancelled and reported (_14), frames' external schemes cancelled (_18)
// - failed top-level loads, the end of the render or browser process
// - script evaluation, navigation, local pages; a failed build names its step and HRESULT
//
// Cannot:
// - run on a runtime older than minimum_runtime_version (creation fails: "runtime missing")
// - filter frames' navigations (only the top-level document is asked)
// - name the document that starts a top-level navigation: NavigationStarting has no initiator,
//   and frame events report only a frame's own navigations, so a foreign frame that got a click
//   reaches the browser once a second, like the service's own script (which needs no click)
// - refuse a frame's window.print(): WebView2 has no event for a print the page starts and no
//   setting that turns it off (Print and ShowPrintUI are the host's; browser keys only take
//   Ctrl+P). A document script replacing print would not reach a child frame made by script
//   (WebView2Feedback #2921), so a foreign frame would print through its blank child: none is added
// - tell which document started a download (the address itself is judged)
// - guard downloads, logins, certificate errors or external schemes on a runtime without
//   ICoreWebView2_4, _10, _14 or _18 (the debug output says which)
// - turn off password autosave and autofill without ICoreWebView2Settings4
// - hand on a message that holds U+0000 (dropped: its text form would end early)
// - bring back a browser process that ended (the reload fails; the app shows nothing new until
//   it is started again)
#include "platform/web_view.h"

#include <windows.h>

#include <WebView2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/debug_output.h"
#include "platform/engine_options.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/web_view_backend.h"
#include "platform/windows/web_view_environment.h"
#include "platform/windows/web_view_window.h"
#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// window.ipc.postMessage forwards texts to WebView2's own window.chrome.webview.postMessage; the
// texts need no prefix, as frames' messages reach WebView2 with their own source.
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

class WebView2View final : public WebView {
 public:
  ~WebView2View() override {
    events_.reset();
    if (controller_) (void)controller_->Close();
  }

  void evaluate_script(const std::string& script) override {
    (void)web_view_->ExecuteScript(to_wide(script).c_str(), ignore_result_.get());
  }
  void load_url(const std::string& url) override { (void)web_view_->Navigate(to_wide(url).c_str()); }
  void show_local_page(const std::string& html) override {
    events_->expect_local_page();
    if (FAILED(web_view_->NavigateToString(to_wide(html).c_str()))) events_->local_page_not_started();
  }

  // Steps 4-7 of the build; the failed step and its HRESULT, or empty.
  std::string build(HWND parent, ICoreWebView2Environment* environment, WebViewBuilder& builder);

 private:
  // Destroyed last: the controller's windows live inside it.
  std::unique_ptr<WebViewWindow> window_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  std::unique_ptr<WebViewEvents> events_;
  // Evaluations are fire and forget; one handler serves them all.
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> ignore_result_ =
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                                               [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
};

std::string WebView2View::build(HWND parent, ICoreWebView2Environment* environment, WebViewBuilder& builder) {
  window_ = WebViewWindow::create(parent);
  if (!window_) return failure("CreateWindowExW", HRESULT_FROM_WIN32(GetLastError()));
  auto controller =
      wait_for_creation<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
            return environment->CreateCoreWebView2Controller(window_->handle(), handler);
          });
  if (!controller.object) return failure("CreateCoreWebView2Controller", controller.result);
  controller_ = controller.object;
  HRESULT result = controller_->get_CoreWebView2(web_view_.put());
  if (FAILED(result) || !web_view_) return failure("get_CoreWebView2", FAILED(result) ? result : E_POINTER);

  if (FAILED(result = apply_settings(web_view_.get()))) return failure("settings", result);
  if (FAILED(result = controller_->put_Bounds(window_->bounds()))) return failure("put_Bounds", result);
  if (FAILED(result = controller_->put_IsVisible(TRUE))) return failure("put_IsVisible", result);
  if (FAILED(result = controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC))) {
    return failure("MoveFocus", result);
  }
  window_->attach(controller_);

  // The order matters: in every document the bridge runs first, then the app's scripts.
  events_ = std::make_unique<WebViewEvents>(web_view_);
  if (FAILED(result = events_->add_navigation_filter(std::move(builder.on_navigation)))) {
    return failure("add_NavigationStarting", result);
  }
  if (FAILED(result = events_->add_new_window_handler(std::move(builder.on_new_window)))) {
    return failure("add_NewWindowRequested", result);
  }
  if (builder.bridge_script) {
    if (FAILED(result = add_document_script(web_view_.get(), to_wide(builder.bridge_script(bridge_transport))))) {
      return failure("AddScriptToExecuteOnDocumentCreated", result);
    }
  }
  if (FAILED(result = events_->add_message_handler(std::move(builder.on_message)))) {
    return failure("add_WebMessageReceived", result);
  }
  for (const std::string& script : builder.init_scripts) {
    if (FAILED(result = add_document_script(web_view_.get(), top_frame_only(to_wide(script))))) {
      return failure("AddScriptToExecuteOnDocumentCreated", result);
    }
  }
  // Before the first page: none of it may meet the engine's defaults. A runtime without one of
  // the newer interfaces runs without that guard (said in the debug output).
  if (FAILED(result = events_->add_script_dialog_handler(std::move(builder.may_show_script_dialog), parent,
                                                         to_wide(builder.script_dialog_title),
                                                         to_wide(builder.leave_page_question)))) {
    return failure("add_ScriptDialogOpening", result);
  }
  if (FAILED(result = events_->add_download_guard(std::move(builder.on_download)))) {
    return failure("add_DownloadStarting", result);
  }
  if (FAILED(result = events_->add_login_guard(std::move(builder.on_authenticate)))) {
    return failure("add_BasicAuthenticationRequested", result);
  }
  if (FAILED(result = events_->add_certificate_guard())) return failure("add_ServerCertificateErrorDetected", result);
  if (FAILED(result = events_->add_external_scheme_guard())) return failure("add_LaunchingExternalUriScheme", result);

  if (FAILED(result = web_view_->Navigate(to_wide(builder.first_url).c_str()))) return failure("Navigate", result);

  // Once the view stands; without them the app still runs (the engine's own prompts, no retry).
  (void)events_->add_permission_handler(std::move(builder.on_permission));
  (void)events_->add_load_failure_handler(std::move(builder.on_load_failed));
  (void)events_->add_process_failure_handler(std::move(builder.on_web_process_failed));
  return {};
}

}  // namespace

WebViewBuild build_web_view(WindowShell& shell, WebViewBuilder builder) {
  HWND parent = static_cast<HWND>(shell.native_window());
  if (parent == nullptr) return {nullptr, "the main window: none"};
  // WebView2 needs a single-threaded apartment on its UI thread; S_FALSE: the shell made it already.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(apartment)) return {nullptr, failure("CoInitializeEx", apartment)};
  const CreateEnvironmentWithOptions create_environment = webview2_environment_factory();
  if (create_environment == nullptr) {
    return {nullptr, "WebView2Loader.dll or its CreateCoreWebView2EnvironmentWithOptions not found beside the program"};
  }

  const ComPtr<ICoreWebView2EnvironmentOptions> options =
      make_environment_options(to_wide(chromium_switches(builder.engine)), user_interface_language());
  // No browser folder: the installed runtime. WebView2 makes the data folder when it is missing.
  const std::wstring data_folder = builder.data_folder.wstring();
  const auto environment =
      wait_for_creation<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ICoreWebView2Environment>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
            return create_environment(nullptr, data_folder.c_str(), options.get(), handler);
          });
  if (!environment.object) return {nullptr, failure("CreateCoreWebView2EnvironmentWithOptions", environment.result)};

  auto view = std::make_unique<WebView2View>();
  std::string failed = view->build(parent, environment.object.get(), builder);
  if (!failed.empty()) return {nullptr, std::move(failed)};
  return {std::move(view), {}};
}

}  // namespace zelk::platform
