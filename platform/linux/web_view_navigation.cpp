// The navigation side of the WebKitGTK view: top-level loads (a fragment changed in place), the
// navigation filter on requests, responses and local documents, new windows, and failed loads.
#include <gio/gio.h>

#include "platform/linux/web_extension/messages.h"
#include "platform/linux/web_view.h"

namespace zelk::platform {

std::optional<InPlaceNavigation> in_place_navigation(std::string_view current, std::string_view target) {
  if (current.empty()) return std::nullopt;
  if (current == target) return InPlaceNavigation{};
  const std::size_t mark = target.find('#');
  if (mark == std::string_view::npos) return std::nullopt;
  if (current.substr(0, current.find('#')) != target.substr(0, mark)) return std::nullopt;
  return InPlaceNavigation{std::string(target.substr(mark + 1))};
}

std::string set_fragment_script(std::string_view fragment) {
  // The hash setter drops one leading "#", so a fragment that begins with one keeps it. Every
  // ASCII character but letters and digits is escaped: the text cannot end the string literal.
  static constexpr char hex[] = "0123456789abcdef";
  std::string script = "location.hash='#";
  for (const char c : fragment) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80;
    if (plain) {
      script += c;
    } else {
      script += "\\x";
      script += hex[byte >> 4];
      script += hex[byte & 0xf];
    }
  }
  return script + "';";
}

LoadFailure load_failure_of(const GError* error) {
  if (error == nullptr) return LoadFailure::other;
  if (error->domain == G_RESOLVER_ERROR) {
    return error->code == G_RESOLVER_ERROR_NOT_FOUND || error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE
               ? LoadFailure::network
               : LoadFailure::other;
  }
  if (error->domain != G_IO_ERROR) return LoadFailure::other;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CONNECTION_CLOSED:  // reset by the peer, or a broken pipe
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_NOT_CONNECTED:
      return LoadFailure::network;
    default:
      return LoadFailure::other;
  }
}

std::optional<RefusedNavigation> refused_navigation(WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), refused_navigation_message) != 0) return std::nullopt;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(refused_navigation_format))) {
    return std::nullopt;
  }
  const gchar* url = nullptr;
  gboolean by_service = FALSE;
  g_variant_get(parameters, "(&sb)", &url, &by_service);
  return RefusedNavigation{url, by_service != FALSE};
}

std::optional<bool> leave_page_asked(WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), leave_page_asked_message) != 0) return std::nullopt;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(parameters) != FALSE;
}

namespace webkit {

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? std::string(uri) : std::string();
}

void ViewState::load(const std::string& url) {
  if (!loading_document && !document_gone) {
    if (const auto in_place = in_place_navigation(current_uri(), url)) {
      if (in_place->fragment && filter(url) == NavigationDecision::allow) {
        webkit_web_view_evaluate_javascript(view, set_fragment_script(*in_place->fragment).c_str(), -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }
      return;
    }
  }
  document_gone = false;
  // Replaces a load that has not committed yet, so the last address asked for is the one shown;
  // a local page it replaces no longer lets about: and data: addresses through.
  loading_document = true;
  local_page_pending = false;
  webkit_web_view_load_uri(view, url.c_str());
}

void ViewState::show_local(const std::string& html) {
  local_page_pending = true;
  document_gone = false;
  // The base is a local address, so nothing on the page counts as the service's.
  webkit_web_view_load_html(view, html.c_str(), "about:blank");
}

void ViewState::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  impl->loading_document = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const std::string url = impl->current_uri();
  const bool own_page = impl->is_own_local_page(url);
  impl->local_page_pending = false;
  if (!own_page && is_local_address(url) && impl->filter(url) == NavigationDecision::cancel) impl->undo_commit();
}

// A local document took the top level without asking anyone first (WebKit loads about:srcdoc
// and the like without a request or a response to refuse): the page before it comes back, from
// the engine's page cache where it kept it there.
void ViewState::undo_commit() {
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
  WebKitBackForwardListItem* previous = webkit_back_forward_list_get_back_item(history);
  const gchar* before = previous != nullptr ? webkit_back_forward_list_item_get_uri(previous) : nullptr;
  if (before != nullptr && filter(before) == NavigationDecision::allow) {
    webkit_web_view_go_back(view);
  } else {
    webkit_web_view_stop_loading(view);
  }
}

bool ViewState::is_local_address(const std::string& url) {
  return url.starts_with("about:") || url.starts_with("data:") || url.starts_with("blob:");
}

// The app's own document, as the engine names it while it loads.
bool ViewState::is_own_local_page(const std::string& url) const {
  return local_page_pending && (url.starts_with("about:") || url.starts_with("data:"));
}

// The extension stopped a top-level navigation before its first request; the filter decides
// what becomes of the address (it cannot be let through any more). Or a frame is asked whether it
// may be left, just before any question it asks.
gboolean ViewState::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  if (const std::optional<bool> service_top = leave_page_asked(message)) {
    impl->leave_page_asked_by_service = *service_top;
    return TRUE;
  }
  const std::optional<RefusedNavigation> refused = refused_navigation(message);
  if (!refused) return FALSE;
  const Initiator initiator(refused->by_service ? Requester::service : Requester::other_frame,
                            impl->gesture_led_to(refused->url), impl->user_inputs);
  (void)impl->filter(refused->url, initiator);
  return TRUE;
}

void ViewState::note_action(WebKitNavigationAction* action) {
  constexpr std::size_t kept = 32;
  recent_actions.emplace_back(request_uri(action), webkit_navigation_action_is_user_gesture(action) != FALSE);
  if (recent_actions.size() > kept) recent_actions.pop_front();
}

bool ViewState::gesture_led_to(const std::string& url) const {
  for (auto action = recent_actions.rbegin(); action != recent_actions.rend(); ++action) {
    if (action->first == url) return action->second;
  }
  return false;
}

void ViewState::top_level_attachment(const std::string& url) const {
  if (builder.on_download) builder.on_download(url, shown_document_uri());
}

// WebKitGTK asks decide-policy for frames too and cannot say which frame a navigation is for;
// the web process extension stops a top-level request that leaves the scope before it is sent.
// The response decision names the frame, so the filter runs again on the top-level document's
// response as a second line, before any of it is shown. A navigation that fails without a
// response (a host that does not resolve, a mail link) is filtered where it fails. Attachments
// are refused in every frame: WebKit's default would download them.
gboolean ViewState::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitResponsePolicyDecision* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (refuse_attachment(response, [impl](const std::string& url) { impl->top_level_attachment(url); })) {
      return TRUE;
    }
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const gchar* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const std::string url = uri != nullptr ? uri : "";
    if (impl->is_own_local_page(url) || impl->filter(url) == NavigationDecision::allow) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // The only word before an about: document replaces the page: WebKit neither sends a request
    // for it nor asks about its response. The action does not say whose frame navigates, so
    // about: targets are filtered as the top level's; a frame keeps its initial blank document
    // and its srcdoc, which need no action of this kind to be refused.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    impl->note_action(action);
    const std::string url = request_uri(action);
    if (!url.starts_with("about:") || url == "about:srcdoc" || impl->is_own_local_page(url)) return FALSE;
    if (impl->filter(url) == NavigationDecision::allow) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links with a target ask here first; refusing the decision means no window.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    impl->new_window(action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The action does not name the frame that asks, so the service's windows too need a click.
void ViewState::new_window(WebKitNavigationAction* action) const {
  if (builder.on_new_window) {
    builder.on_new_window(
        request_uri(action),
        Initiator(Requester::other_frame, webkit_navigation_action_is_user_gesture(action) != FALSE, user_inputs));
  }
}

// window.open comes here without a policy decision; no widget means no window, and the page's
// call returns null.
GtkWidget* ViewState::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  static_cast<ViewState*>(data)->new_window(action);
  return nullptr;
}

// Only the top-level document's loads fail here. True: no error page, the page stays.
gboolean ViewState::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  if (g_strcmp0(uri, refused_request_address) == 0) return TRUE;  // stopped unsent; the filter has it
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return TRUE;  // refused by the filter (or stopped): already dealt with
  }
  auto* impl = static_cast<ViewState*>(data);
  const std::string url = uri != nullptr ? uri : "";
  if (impl->is_own_local_page(url) || impl->filter(url) == NavigationDecision::cancel) return TRUE;
  return impl->report_load_failure(url, error);
}

// The app shows its own page for a network failure; anything else keeps the engine's error page.
gboolean ViewState::report_load_failure(const std::string& url, const GError* error) const {
  if (!builder.on_load_failed) return FALSE;
  const LoadFailure failure = load_failure_of(error);
  builder.on_load_failed(url, failure);
  return failure == LoadFailure::network ? TRUE : FALSE;
}

NavigationDecision ViewState::filter(const std::string& uri, const Initiator& initiator) const {
  return builder.on_navigation ? builder.on_navigation(uri, initiator) : NavigationDecision::allow;
}

}  // namespace webkit
}  // namespace zelk::platform
