/*
 * Turns the web view's COM events into calls of plain C++ callbacks. Each registration wraps a
 * callback in a handler object, subscribes it and passes the outcome to one bookkeeping method,
 * whose list the destructor walks to unsubscribe. Inside a handler, the event's strings are read
 * and converted first, then the callback decides or is told. The navigation filter and the load
 * failure handler work as a pair: the first records the navigation it let through in a shared
 * record, the second compares failures with it. The handlers hold that record and their callbacks,
 * never the object itself.
 */
#include "platform/windows/web_view_events.h"

#include <optional>
#include <system_error>
#include <thread>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// A string WebView2 hands out through `getter`: converted and freed. Nothing when the call fails.
template <typename Object, typename Getter>
std::optional<std::string> read_string(Object* object, Getter getter) {
  // Starts as null so that the CoTaskMemFree below does nothing when the getter fails without
  // setting it.
  LPWSTR text = nullptr;
  const HRESULT result = (object->*getter)(&text);
  std::optional<std::string> out;
  // A call that succeeds but leaves a null pointer also counts as nothing. An empty text is
  // different: it gives an optional that holds a string.
  if (SUCCEEDED(result) && text != nullptr) out = from_wide(text);
  CoTaskMemFree(text);
  return out;
}

// True when the JSON form of a message holds an escaped U+0000. The text form ends there, so
// "quit\0x" would read as "quit": such a message cannot be handed on as it was sent.
bool json_holds_nul(std::wstring_view json) {
  // Written as i + 1 < size, not i < size - 1, which would wrap round for an empty view. A
  // backslash in the last place has nothing after it to test.
  for (std::size_t i = 0; i + 1 < json.size(); ++i) {
    if (json[i] != L'\\') continue;
    if (json.compare(i + 1, 5, L"u0000") == 0) return true;
    ++i;  // the escaped character, so "\\u0000" (a backslash, then "u0000") is not taken for one
  }
  return false;
}

bool message_holds_nul(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR json = nullptr;
  // The order of the tests matters: a wstring_view must not be built from a null pointer. The scan
  // reads the engine's copy in place, so it is freed only afterwards.
  const bool holds = SUCCEEDED(args->get_WebMessageAsJson(&json)) && json != nullptr && json_holds_nul(json);
  CoTaskMemFree(json);
  return holds;
}

// Kinds without a case of their own, including those a newer runtime may add, come out as `other`,
// apart from `unknown`, which is the engine's own value.
PermissionKind permission_kind_for(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION:
      return PermissionKind::unknown;
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return PermissionKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return PermissionKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return PermissionKind::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return PermissionKind::notifications;
    default:
      return PermissionKind::other;
  }
}

// The engine holds nothing open for it: the window has already been refused.
void run_on_own_thread(const std::function<void(const std::string&)>& call, const std::string& url) {
  try {
    // std::thread copies both the callback and the address, so the detached thread depends on
    // nothing that ends with the event handler. An exception leaving the callback there would end
    // the process.
    std::thread(call, url).detach();
  } catch (const std::system_error&) {
    // No thread could be started: the call is made here, so the request is not lost, but the event
    // handler then waits for it.
    call(url);
  }
}

}  // namespace

// Only failures to reach or keep a connection count as `network`; every other status, the unknown
// one included, is `other`.
LoadFailure load_failure_for(COREWEBVIEW2_WEB_ERROR_STATUS status) {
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

WebViewEvents::WebViewEvents(ComPtr<ICoreWebView2> web_view) : web_view_(std::move(web_view)) {}

WebViewEvents::~WebViewEvents() {
  // Runs before the members are destroyed, so web_view_ still holds its reference. The results are
  // dropped, as a destructor has nobody to report them to.
  for (const auto& [remove, token] : registrations_) (void)(web_view_.get()->*remove)(token);
}

// Only a subscription that succeeded is recorded, since a failed one has nothing to remove. The
// HRESULT passes through unchanged, so callers can return it directly.
HRESULT WebViewEvents::keep(HRESULT added, Remove remove, EventRegistrationToken token) {
  if (SUCCEEDED(added)) registrations_.emplace_back(remove, token);
  return added;
}

// An empty `filter` lets through every address that can be read.
HRESULT WebViewEvents::add_navigation_filter(std::function<NavigationDecision(const std::string& url)> filter) {
  auto handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [filter = std::move(filter), allowed = allowed_](ICoreWebView2*,
                                                       ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        const std::optional<std::string> url = read_string(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
        // An address that cannot be read cannot be checked: it stays out.
        if (!url || (filter && filter(*url) == NavigationDecision::cancel)) return args->put_Cancel(TRUE);
        UINT64 id = 0;
        // A failed read clears the id instead of leaving the previous navigation's, which would
        // make the new one's failure look foreign. A refused navigation returns before this point
        // and leaves the record as it was: with 7 allowed and 8 refused, the record still says 7.
        allowed->id = SUCCEEDED(args->get_NavigationId(&id)) ? std::optional<UINT64>(id) : std::nullopt;
        // Also reached for a redirect, which raises the event again under the same id, so the
        // address is that of the last hop let through.
        allowed->url = *url;
        return S_OK;
      });
  EventRegistrationToken token{};
  return keep(web_view_->add_NavigationStarting(handler.get(), &token), &ICoreWebView2::remove_NavigationStarting,
              token);
}

HRESULT WebViewEvents::add_new_window_handler(std::function<void(const std::string& url)> on_new_window) {
  auto handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [on_new_window = std::move(on_new_window)](ICoreWebView2*,
                                                 ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        // Handled without a new window: window.open gives the page no window.
        const HRESULT refused = args->put_Handled(TRUE);
        const std::optional<std::string> url = read_string(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
        // Passes the converted string and not `args`, which belongs to the event. An unreadable
        // address still has its window refused, but nobody is told.
        if (url && on_new_window) run_on_own_thread(on_new_window, *url);
        return refused;
      });
  EventRegistrationToken token{};
  return keep(web_view_->add_NewWindowRequested(handler.get(), &token), &ICoreWebView2::remove_NewWindowRequested,
              token);
}

HRESULT WebViewEvents::add_message_handler(
    std::function<void(const std::string& text, const std::string& sender_url)> on_message) {
  auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [on_message = std::move(on_message)](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        // An unreadable sender arrives as an empty string, so the callback has to treat that as an
        // unknown origin.
        const std::string sender =
            read_string(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source).value_or(std::string());
        // Fails for anything that is not a string.
        const std::optional<std::string> text =
            read_string(args, &ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString);
        // The JSON form is fetched only once the message is known to be a text. Dropped messages
        // still return S_OK, and the page hears nothing of it.
        if (!text || message_holds_nul(args) || !on_message) return S_OK;
        on_message(*text, sender);
        return S_OK;
      });
  EventRegistrationToken token{};
  return keep(web_view_->add_WebMessageReceived(handler.get(), &token), &ICoreWebView2::remove_WebMessageReceived,
              token);
}

HRESULT WebViewEvents::add_permission_handler(
    std::function<bool(PermissionKind kind, const std::string& page_url)> decide) {
  auto handler = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      IID_ICoreWebView2PermissionRequestedEventHandler,
      [decide = std::move(decide)](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        COREWEBVIEW2_PERMISSION_KIND kind{};
        // Returning without setting a state leaves the decision to WebView2, just as a `decide`
        // that says false does.
        if (FAILED(args->get_PermissionKind(&kind)) || !decide) return S_OK;
        const std::string page =
            read_string(args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri).value_or(std::string());
        if (!decide(permission_kind_for(kind), page)) return S_OK;  // WebView2's own prompt
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
      });
  EventRegistrationToken token{};
  return keep(web_view_->add_PermissionRequested(handler.get(), &token), &ICoreWebView2::remove_PermissionRequested,
              token);
}

HRESULT WebViewEvents::add_load_failure_handler(
    std::function<void(const std::string& url, LoadFailure failure)> on_failed) {
  auto handler = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [on_failed = std::move(on_failed), allowed = allowed_](
          ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
        BOOL success = TRUE;
        // Successful loads end here, and so do completions whose outcome cannot be read.
        if (FAILED(args->get_IsSuccess(&success)) || success || !on_failed) return S_OK;
        UINT64 id = 0;
        // A navigation the filter refused, or one a newer navigation replaced.
        if (SUCCEEDED(args->get_NavigationId(&id)) && allowed->id && id != *allowed->id) return S_OK;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        // Set again after a failed call, so the result does not depend on what the call may have
        // written.
        if (FAILED(args->get_WebErrorStatus(&status))) status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        // The address comes from the filter's record, because the completion event carries only an
        // id. If the record has 7, a failure of 7 is reported and one of 8 is not.
        on_failed(allowed->url, load_failure_for(status));
        return S_OK;
      });
  EventRegistrationToken token{};
  return keep(web_view_->add_NavigationCompleted(handler.get(), &token), &ICoreWebView2::remove_NavigationCompleted,
              token);
}

}  // namespace zelk::platform
