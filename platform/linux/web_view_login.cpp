/*
 * Puts the app's callback between a server's login request and the engine's dialog: the signal
 * handler passes it the asking origin as text, then cancels the request or returns FALSE to let
 * the engine go on.
 */
#include "platform/linux/web_view_login.h"

namespace zelk::platform {
namespace {

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  if (webkit_authentication_request_is_for_proxy(request)) return FALSE;
  const auto* may_ask = static_cast<const std::function<bool(const std::string&)>*>(data);
  // An empty function refuses too; an origin without text reaches the callback as an empty string.
  if (*may_ask && (*may_ask)(login_server_url(request))) return FALSE;  // the engine's dialog
  webkit_authentication_request_cancel(request);
  return TRUE;
}

}  // namespace

std::string login_server_url(WebKitAuthenticationRequest* request) {
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  if (origin == nullptr) return {};
  gchar* text = webkit_security_origin_to_string(origin);
  webkit_security_origin_unref(origin);
  // Copied before g_free, since the text is owned here.
  std::string url = text != nullptr ? std::string(text) + "/" : std::string();
  g_free(text);
  return url;
}

void guard_logins(WebKitWebView* view, const std::function<bool(const std::string& server_url)>* may_ask) {
  // Only the pointer is stored, and the handler dereferences it unchecked, so it must not be null.
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate),
                   const_cast<void*>(static_cast<const void*>(may_ask)));
}

}  // namespace zelk::platform
