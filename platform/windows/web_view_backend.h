#pragma once
// Inside the WebView2 backend: WebView2's events, each turned into one of the builder's callbacks
// (navigation and its filter in web_view_navigation.cpp, the guards in web_view_guards.cpp). The
// handlers copy what they call, so they stay valid for as long as WebView2 keeps them; the
// registrations end with this object.
#include <WebView2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/web_view.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/wide.h"

namespace zelk::platform {

// A string WebView2 hands out through `getter`: converted and freed. Nothing when the call fails.
template <typename Object, typename Getter>
std::optional<std::string> read_string(Object* object, Getter getter) {
  LPWSTR text = nullptr;
  const HRESULT result = (object->*getter)(&text);
  std::optional<std::string> out;
  if (SUCCEEDED(result) && text != nullptr) out = from_wide(text);
  CoTaskMemFree(text);
  return out;
}

// What the navigation handlers know of the top-level document's navigations.
struct NavigationState {
  // The latest navigation the filter allowed, which a failed completion is matched against. Its
  // id is unknown where WebView2 could not tell it; every completion then counts.
  std::optional<UINT64> id;
  std::string url;
  // A download started since: the navigation may have become it.
  bool download_started = false;
  int local_pages_pending = 0;
  // The allowed navigation is the app's own local page, which no server redirects.
  bool local_page = false;
};

// A failed completion of a top-level navigation: what the app hears of it, or nothing. Nothing
// for a navigation that is not the latest allowed one (the filter cancelled it, or a newer one
// replaced it: OPERATION_CANCELED) and for one that became a download (CONNECTION_ABORTED after
// DownloadStarting); otherwise by its status (load_failure_for).
std::optional<LoadFailure> failed_load_for(const NavigationState& state, std::optional<UINT64> id,
                                           COREWEBVIEW2_WEB_ERROR_STATUS status);

class WebViewEvents {
 public:
  explicit WebViewEvents(ComPtr<ICoreWebView2> web_view);
  ~WebViewEvents();
  WebViewEvents(const WebViewEvents&) = delete;
  WebViewEvents& operator=(const WebViewEvents&) = delete;

  // NavigationStarting: cancelled where `filter` says so. WebView2 names no initiator: a redirect
  // of a navigation the filter let through (the same NavigationId) counts as the service's,
  // anything else as Requester::unknown, with IsUserInitiated.
  HRESULT add_navigation_filter(
      std::function<NavigationDecision(const std::string& url, const Initiator& initiator)> filter);
  // NavigateToString is about to show the app's own page: the next local (about: or data:)
  // NavigationStarting, the one it raises, passes without the filter. Each call lets one pass.
  void expect_local_page() { ++navigations_->local_pages_pending; }
  // The load was not even started: no later about: or data: navigation may pass for it.
  void local_page_not_started() {
    if (navigations_->local_pages_pending > 0) --navigations_->local_pages_pending;
  }
  // NewWindowRequested: always handled with no window (the page gets a window object that never
  // loads); `on_new_window` runs on a short-lived thread of its own, so a slow process start never
  // holds up the page. The request does not name its frame: Requester::other_frame, with
  // IsUserInitiated.
  HRESULT add_new_window_handler(
      std::function<void(const std::string& url, const Initiator& initiator)> on_new_window);
  // WebMessageReceived: texts only, with the address of the document that posted them.
  HRESULT add_message_handler(std::function<void(const std::string& text, const std::string& sender_url)> on_message);
  // PermissionRequested: allowed where `decide` says so, otherwise left to WebView2; either way
  // for this request only (SavesInProfile FALSE), so every later one reaches `decide` too.
  HRESULT add_permission_handler(std::function<bool(PermissionKind kind, const std::string& page_url)> decide);
  // NavigationCompleted: the failed loads of the navigations the filter let through, classified by
  // what came before (failed_load_for).
  HRESULT add_load_failure_handler(std::function<void(const std::string& url, LoadFailure failure)> on_failed);
  // ScriptDialogOpening (default dialogs off): a frame `may_show` refuses gets none; the others
  // get the app's own dialog over `owner`, shown once the handler has returned.
  HRESULT add_script_dialog_handler(std::function<bool(const std::string& frame_url)> may_show, HWND owner,
                                    std::wstring title, std::wstring leave_page_question);
  // ProcessFailed: `on_render_exit` when the render process exited (a reload brings the page
  // back), `on_browser_exit` when the browser process did (the view is closed for good).
  HRESULT add_process_failure_handler(std::function<void()> on_render_exit, std::function<void()> on_browser_exit);

  // The handlers of newer runtimes. Each answers S_FALSE when the runtime lacks its interface
  // (and writes so to the debug output): the view then runs without that guard.
  // DownloadStarting (ICoreWebView2_4): every download cancelled and handled; the address to
  // `on_download` with no document. The navigation it ends is not a failed load.
  HRESULT add_download_guard(std::function<void(const std::string& url, const std::string& document_url)> on_download);
  // BasicAuthenticationRequested (ICoreWebView2_10): cancelled unless `may_ask` lets the origin
  // of its address (with "/") ask.
  HRESULT add_login_guard(std::function<bool(const std::string& server_url)> may_ask);
  // ServerCertificateErrorDetected (ICoreWebView2_14): always cancelled. The engine has completed
  // a top-level load with a CERTIFICATE_* status before it asks, and asks for sub-resources too.
  HRESULT add_certificate_guard();
  // LaunchingExternalUriScheme (ICoreWebView2_18): always cancelled.
  HRESULT add_external_scheme_guard();

 private:
  template <typename Interface, typename Handler, typename Add, typename Remove>
  HRESULT add_to(const ComPtr<Interface>& target, Add add, Remove remove, const ComPtr<Handler>& handler);

  ComPtr<ICoreWebView2> web_view_;
  std::shared_ptr<NavigationState> navigations_ = std::make_shared<NavigationState>();
  std::vector<std::function<void()>> registrations_;
};

// Registers `handler` with `add` on `target` and keeps `remove` for the end of this object.
template <typename Interface, typename Handler, typename Add, typename Remove>
HRESULT WebViewEvents::add_to(const ComPtr<Interface>& target, Add add, Remove remove, const ComPtr<Handler>& handler) {
  EventRegistrationToken token{};
  const HRESULT added = (target.get()->*add)(handler.get(), &token);
  if (SUCCEEDED(added)) registrations_.push_back([target, remove, token] { (void)(target.get()->*remove)(token); });
  return added;
}

// The newer interface of the view, or empty with a line in the debug output naming the guard the
// view runs without: "web view: no ICoreWebView2_4 (DownloadStarting): ...".
ComPtr<IUnknown> query_newer(const ComPtr<ICoreWebView2>& web_view, const IID& iid, const char* what);
template <typename Interface>
ComPtr<Interface> newer_interface(const ComPtr<ICoreWebView2>& web_view, const IID& iid, const char* what) {
  const ComPtr<IUnknown> found = query_newer(web_view, iid, what);
  return found ? found.template query<Interface>(iid) : ComPtr<Interface>();
}

// Whether a failed load's status means a server certificate the engine distrusts: the
// CERTIFICATE_* statuses (common name, expired, client certificate, revoked, invalid).
bool is_certificate_status(COREWEBVIEW2_WEB_ERROR_STATUS status);

// Wraps a script so that it runs in the top frame only (WebView2 runs document scripts in frames too).
std::wstring top_frame_only(const std::wstring& script);

// How a failed top-level load is reported: certificate for the CERTIFICATE_* statuses; network
// for CANNOT_CONNECT, CONNECTION_ABORTED, CONNECTION_RESET, DISCONNECTED, HOST_NAME_NOT_RESOLVED,
// TIMEOUT and SERVER_UNREACHABLE; everything else other.
LoadFailure load_failure_for(COREWEBVIEW2_WEB_ERROR_STATUS status);

}  // namespace zelk::platform
