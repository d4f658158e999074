// Navigation and its filter: the top-level document's navigations, the app's own local page, the
// failed loads, new windows, the page's messages and the end of its process.
#include "platform/windows/web_view_backend.h"

#include <optional>
#include <system_error>
#include <thread>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// True when the JSON form of a message holds an escaped U+0000. The text form ends there, so
// "quit\0x" would read as "quit": such a message cannot be handed on as it was sent.
bool json_holds_nul(std::wstring_view json) {
  for (std::size_t i = 0; i + 1 < json.size(); ++i) {
    if (json[i] != L'\\') continue;
    if (json.compare(i + 1, 5, L"u0000") == 0) return true;
    ++i;  // the escaped character, so "\\u0000" (a backslash, then "u0000") is not taken for one
  }
  return false;
}

bool message_holds_nul(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR json = nullptr;
  const bool holds = SUCCEEDED(args->get_WebMessageAsJson(&json)) && json != nullptr && json_holds_nul(json);
  CoTaskMemFree(json);
  return holds;
}

// The engine holds nothing open for it: the window has already been refused.
void run_on_own_thread(const std::function<void(const std::string&, const Initiator&)>& call, const std::string& url,
                       const Initiator& initiator) {
  try {
    std::thread(call, url, initiator).detach();
  } catch (const std::system_error&) {
    call(url, initiator);
  }
}

// Unknown counts as not the user's.
bool is_user_initiated(ICoreWebView2NavigationStartingEventArgs* args) {
  BOOL user_initiated = FALSE;
  return SUCCEEDED(args->get_IsUserInitiated(&user_initiated)) && user_initiated != FALSE;
}

std::optional<UINT64> navigation_id(ICoreWebView2NavigationStartingEventArgs* args) {
  UINT64 id = 0;
  return SUCCEEDED(args->get_NavigationId(&id)) ? std::optional<UINT64>(id) : std::nullopt;
}

// The app's own page from NavigateToString: WebView2 names it by a data: or about: address.
bool is_local_page_address(const std::string& url) { return url.starts_with("data:") || url.starts_with("about:"); }

}  // namespace

bool is_certificate_status(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return true;
    default:
      return false;
  }
}

std::wstring top_frame_only(const std::wstring& script) { return L"if(window.top===window){" + script + L"\n}"; }

LoadFailure load_failure_for(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (is_certificate_status(status)) return LoadFailure::certificate;
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
      return LoadFailure::network;
    default:
      return LoadFailure::other;
  }
}

std::optional<LoadFailure> failed_load_for(const NavigationState& state, std::optional<UINT64> id,
                                           COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (id && state.id && *id != *state.id) return std::nullopt;
  // The page stays as it was: the address was a file, not a page.
  if (state.download_started && status == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED) return std::nullopt;
  return load_failure_for(status);
}

WebViewEvents::WebViewEvents(ComPtr<ICoreWebView2> web_view) : web_view_(std::move(web_view)) {}

WebViewEvents::~WebViewEvents() {
  for (const auto& remove : registrations_) remove();
}

HRESULT WebViewEvents::add_navigation_filter(
    std::function<NavigationDecision(const std::string& url, const Initiator& initiator)> filter) {
  auto handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [filter = std::move(filter), navigations = navigations_](ICoreWebView2*,
                                                       ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        const std::optional<std::string> url = read_string(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
        // The app's own page (NavigateToString raises it as about:blank) takes its pass; no other
        // navigation does, nor ends the wait for it.
        const bool own_page = navigations->local_pages_pending > 0 && url && is_local_page_address(*url);
        if (own_page) --navigations->local_pages_pending;
        const std::optional<UINT64> id = navigation_id(args);
        // A redirect keeps its navigation's id: the server of an address the filter let through
        // chose where it goes.
        const bool redirected_from_allowed = id && navigations->id == id && !navigations->local_page;
        const Initiator initiator(redirected_from_allowed ? Requester::service : Requester::unknown,
                                  is_user_initiated(args));
        // An address that cannot be read cannot be checked: it stays out.
        if (!url || (!own_page && filter && filter(*url, initiator) == NavigationDecision::cancel)) {
          return args->put_Cancel(TRUE);
        }
        navigations->id = id;
        navigations->url = *url;
        navigations->download_started = false;
        navigations->local_page = own_page;
        return S_OK;
      });
  return add_to(web_view_, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting, handler);
}

HRESULT WebViewEvents::add_new_window_handler(
    std::function<void(const std::string& url, const Initiator& initiator)> on_new_window) {
  auto handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [on_new_window = std::move(on_new_window)](ICoreWebView2*,
                                                 ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        // Handled without a new window: window.open gets a window object that never loads.
        const HRESULT refused = args->put_Handled(TRUE);
        const std::optional<std::string> url = read_string(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
        // Unknown counts as not the user's: such a request never reaches the browser.
        BOOL user_initiated = FALSE;
        if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
        if (url && on_new_window) {
          run_on_own_thread(on_new_window, *url, Initiator(Requester::other_frame, user_initiated != FALSE));
        }
        return refused;
      });
  return add_to(web_view_, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested, handler);
}

HRESULT WebViewEvents::add_message_handler(
    std::function<void(const std::string& text, const std::string& sender_url)> on_message) {
  auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [on_message = std::move(on_message)](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        const std::string sender =
            read_string(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source).value_or(std::string());
        // Fails for anything that is not a string.
        const std::optional<std::string> text =
            read_string(args, &ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString);
        if (!text || message_holds_nul(args) || !on_message) return S_OK;
        on_message(*text, sender);
        return S_OK;
      });
  return add_to(web_view_, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived, handler);
}

HRESULT WebViewEvents::add_load_failure_handler(
    std::function<void(const std::string& url, LoadFailure failure)> on_failed) {
  auto handler = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [on_failed = std::move(on_failed), navigations = navigations_](
          ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
        BOOL success = TRUE;
        if (FAILED(args->get_IsSuccess(&success)) || success || !on_failed) return S_OK;
        UINT64 id = 0;
        const std::optional<UINT64> known_id = SUCCEEDED(args->get_NavigationId(&id)) ? std::optional(id) : std::nullopt;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (FAILED(args->get_WebErrorStatus(&status))) status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (const std::optional<LoadFailure> failure = failed_load_for(*navigations, known_id, status)) {
          on_failed(navigations->url, *failure);
        }
        return S_OK;
      });
  return add_to(web_view_, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
                handler);
}

HRESULT WebViewEvents::add_process_failure_handler(std::function<void()> on_render_exit,
                                                   std::function<void()> on_browser_exit) {
  auto handler = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      IID_ICoreWebView2ProcessFailedEventHandler,
      [on_render_exit = std::move(on_render_exit), on_browser_exit = std::move(on_browser_exit)](
          ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
        // A frame's, a helper's or a hung process leaves the page in place.
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED && on_render_exit) on_render_exit();
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED && on_browser_exit) on_browser_exit();
        return S_OK;
      });
  return add_to(web_view_, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed, handler);
}

}  // namespace zelk::platform
