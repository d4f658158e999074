// The WebView2 backend of platform/web_view.h, on the SDK header and WebView2Loader.dll (linked at
// load time).
//
// Supports: the engine options as Chromium switches, the user's UI language for the browser's own
// menus, the user data folder, a controller in a child window that fills the main window, the
// settings the app relies on (scripts on; developer tools, zoom control and status bar off; default
// context menus and browser keys on; pinch zoom and swipe navigation off where the runtime has
// them), the navigation filter, refused new windows, the frozen window.ipc bridge (texts only, with
// the sender's address), document-start scripts, the permission decision, failed top-level loads,
// script evaluation, navigation and local pages, and the main window's moves passed on to the
// engine (so popups such as a <select> list open where the window is).
//
// Cannot: a runtime older than minimum_runtime_version (creation fails, and the app says the
// runtime is missing); filtering the navigations of frames (WebView2 asks only for the top-level
// document); keeping the app's document-start scripts out of frames (WebView2 runs them in every
// frame; only the bridge checks that it is in the top one); a message that holds U+0000 (dropped,
// as its text form would end early).
#include "platform/web_view.h"

#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <string>

#include "platform/engine_options.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/environment_options.h"
#include "platform/windows/message_pump.h"
#include "platform/windows/web_view_events.h"
#include "platform/windows/web_view_window.h"
#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// window.ipc.postMessage forwards texts to WebView2's own window.chrome.webview.postMessage. The
// object is frozen and the property can be neither written nor redefined, so no later script can
// put itself in between. Top frame only: WebView2 hands frames' messages to other events.
constexpr wchar_t bridge_script[] =
    L"(function(){if(window.top!==window||!window.chrome||!window.chrome.webview)return;"
    L"var w=window.chrome.webview;var p=w.postMessage.bind(w);"
    L"var ipc=Object.freeze({postMessage:function(m){if(typeof m==='string')p(m);}});"
    L"Object.defineProperty(window,'ipc',{value:ipc,writable:false,configurable:false,enumerable:true});})();";

// Starts one asynchronous WebView2 call with a completion handler and pumps messages until the
// handler has run. `Result` is what the completion hands over besides its HRESULT; the object
// made, or empty when the call or its completion failed. The state is shared with the handler,
// which WebView2 may still hold when the wait gives up.
template <typename Handler, typename Result, typename Start>
ComPtr<Result> wait_for_creation(const IID& handler_iid, Start start) {
  struct Outcome {
    bool done = false;
    HRESULT result = E_PENDING;
    ComPtr<Result> object;
  };
  auto outcome = std::make_shared<Outcome>();
  auto handler = make_handler<Handler>(handler_iid, [outcome](HRESULT result, Result* object) -> HRESULT {
    outcome->result = result;
    outcome->object = ComPtr<Result>::retain(object);
    outcome->done = true;
    return S_OK;
  });
  // A call that fails at once (the real loader without a runtime) never completes.
  if (FAILED(start(handler.get()))) return {};
  if (!pump_messages_until([&outcome] { return outcome->done; })) return {};
  if (FAILED(outcome->result)) return {};
  return outcome->object;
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
      put_if_offered(settings, IID_ICoreWebView2Settings3,
                     &ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled, TRUE),
      put_if_offered(settings, IID_ICoreWebView2Settings5, &ICoreWebView2Settings5::put_IsPinchZoomEnabled, FALSE),
      put_if_offered(settings, IID_ICoreWebView2Settings6, &ICoreWebView2Settings6::put_IsSwipeNavigationEnabled,
                     FALSE),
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
  void show_local_page(const std::string& html) override { (void)web_view_->NavigateToString(to_wide(html).c_str()); }

  // Steps 4-7 of the build; false at the first that fails.
  bool build(HWND parent, ICoreWebView2Environment* environment, WebViewBuilder& builder);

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

bool WebView2View::build(HWND parent, ICoreWebView2Environment* environment, WebViewBuilder& builder) {
  window_ = WebViewWindow::create(parent);
  if (!window_) return false;
  controller_ = wait_for_creation<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
        return environment->CreateCoreWebView2Controller(window_->handle(), handler);
      });
  if (!controller_) return false;
  if (FAILED(controller_->get_CoreWebView2(web_view_.put())) || !web_view_) return false;

  if (FAILED(apply_settings(web_view_.get()))) return false;
  if (FAILED(controller_->put_Bounds(window_->bounds()))) return false;
  if (FAILED(controller_->put_IsVisible(TRUE))) return false;
  if (FAILED(controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC))) return false;
  window_->attach(controller_);

  // The order matters: in every document the bridge runs first, then the app's scripts.
  events_ = std::make_unique<WebViewEvents>(web_view_);
  if (FAILED(events_->add_navigation_filter(std::move(builder.on_navigation)))) return false;
  if (FAILED(events_->add_new_window_handler(std::move(builder.on_new_window)))) return false;
  if (FAILED(add_document_script(web_view_.get(), bridge_script))) return false;
  if (FAILED(events_->add_message_handler(std::move(builder.on_message)))) return false;
  for (const std::string& script : builder.init_scripts) {
    if (FAILED(add_document_script(web_view_.get(), to_wide(script)))) return false;
  }

  if (FAILED(web_view_->Navigate(to_wide(builder.first_url).c_str()))) return false;

  // Once the view stands; without them the app still runs (the engine's own prompts, no retry).
  (void)events_->add_permission_handler(std::move(builder.on_permission));
  (void)events_->add_load_failure_handler(std::move(builder.on_load_failed));
  return true;
}

}  // namespace

std::unique_ptr<WebView> build_web_view(WindowShell& shell, WebViewBuilder builder) {
  HWND parent = static_cast<HWND>(shell.native_window());
  if (parent == nullptr) return nullptr;
  // WebView2 needs a single-threaded apartment on its UI thread; S_FALSE: the shell made it already.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return nullptr;

  const ComPtr<ICoreWebView2EnvironmentOptions> options =
      make_environment_options(to_wide(chromium_switches(builder.engine)), user_interface_language());
  // No browser folder: the installed runtime. WebView2 makes the data folder when it is missing.
  const std::wstring data_folder = builder.data_folder.wstring();
  const ComPtr<ICoreWebView2Environment> environment =
      wait_for_creation<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ICoreWebView2Environment>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
            return CreateCoreWebView2EnvironmentWithOptions(nullptr, data_folder.c_str(), options.get(), handler);
          });
  if (!environment) return nullptr;

  auto view = std::make_unique<WebView2View>();
  if (!view->build(parent, environment.get(), builder)) return nullptr;
  return view;
}

}  // namespace zelk::platform
