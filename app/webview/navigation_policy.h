#pragma once
// Keeps the top-level page on the service and sends everything else to the system browser.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/webview/service_url.h"
#include "platform/address_scope.h"
#include "platform/web_view.h"

namespace zelk {

using platform::NavigationDecision;
using platform::PermissionKind;

using OpenExternal = std::function<void(const std::string& url)>;

// Where the top-level page may go: the service URLs, "about:" and "data:". The navigation filter
// decides with it, and the web engine checks it before a top-level request leaves.
platform::AddressScope in_app_scope(const ServiceOrigin& origin);

// Service URLs, "about:" and "data:" stay; anything else is handed to `open_external` and cancelled.
NavigationDecision filter_navigation(std::string_view url, const OpenExternal& open_external,
                                     const ServiceOrigin& origin);

// A server asks for a login (`server_url`: its origin and "/"). Only the service may put a login
// dialog over the app; every other request is refused without one.
bool should_offer_login(std::string_view server_url, const ServiceOrigin& origin);

// The app never downloads by itself. A download that a service document asked for goes to the
// user's browser; one from any other document is dropped.
void handle_download(std::string_view url, std::string_view document_url, const OpenExternal& open_external,
                     const ServiceOrigin& origin);

// A new window is never opened in the app: every target goes to `open_external`.
void handle_new_window(std::string_view url, const OpenExternal& open_external);

// True: allow at once. False: leave the request to the engine's default handling.
bool should_allow_permission(PermissionKind kind, std::string_view page_url,
                             const ServiceOrigin& origin);

// The process that opens `url` in the system browser: "explorer" on Windows, "xdg-open" on Linux,
// with the URL as its one argument. Nothing for URLs that are neither https nor http.
struct ExternalLaunch {
  std::string program;
  std::vector<std::string> arguments;
  friend bool operator==(const ExternalLaunch&, const ExternalLaunch&) = default;
};
std::optional<ExternalLaunch> external_launch_for(std::string_view url, std::string_view browser_launcher);

}  // namespace zelk
