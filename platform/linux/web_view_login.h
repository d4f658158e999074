#pragma once
// WebKitGTK answers a server's login request (HTTP authentication) with a dialog over the page,
// whoever asks: a foreign frame could put its own text there. Only servers the app lets ask get it.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace zelk::platform {

// The asking server's origin followed by "/", e.g. "https://zelkvoice.app/".
std::string login_server_url(WebKitAuthenticationRequest* request);

// Connects the view's authenticate signal: a request that `may_ask` refuses is cancelled without a
// dialog; a proxy's request, which no page can make, is left to the engine. `may_ask` must live as
// long as the view.
void guard_logins(WebKitWebView* view, const std::function<bool(const std::string& server_url)>* may_ask);

}  // namespace zelk::platform
