#pragma once
// Keeps the top-level page on the service and sends everything else to the system browser.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/webview/external_open_limit.h"
#include "app/webview/service_url.h"
#include "platform/address_scope.h"
#include "platform/web_view.h"

namespace zelk {

using platform::NavigationDecision;
using platform::PermissionKind;

using OpenExternal = std::function<void(const std::string& url)>;

// The service URLs as data. The top-level page may go only there (besides the app's own local
// pages, which the engine lets through as the app's): the navigation filter decides with it, and
// the web engine checks it before a top-level request leaves. It is also the set of frames that
// may show dialogs and ask for the microphone where the engine cannot name the frame.
platform::AddressScope service_scope(const ServiceOrigin& origin);

// Service URLs stay; anything else is cancelled, and an https or http address goes to
// `open_external` when `limit` admits `initiator`. "about:", "data:" and "blob:" addresses a page
// or frame asks for would blank the app: they are cancelled too, and use up no second of the limit.
NavigationDecision filter_navigation(std::string_view url, const Initiator& initiator, ExternalOpenLimit& limit,
                                     const OpenExternal& open_external, const ServiceOrigin& origin);

// A server asks for a login (`server_url`: its origin and "/"). Only the service may put a login
// dialog over the app; every other request is refused without one.
bool should_offer_login(std::string_view server_url, const ServiceOrigin& origin);

// The app never downloads by itself. A download that a service document asked for goes to the
// user's browser (within `limit`, as the service's); one from any other document is dropped. Where
// the engine names no document (`document_url` empty), only a download of a service address itself
// goes to the browser.
void handle_download(std::string_view url, std::string_view document_url, ExternalOpenLimit& limit,
                     const OpenExternal& open_external, const ServiceOrigin& origin);

// True: allow at once. False: leave the request to the engine's default handling.
// `requesting_url` is the address of the frame that asks.
bool should_allow_permission(PermissionKind kind, std::string_view requesting_url,
                             const ServiceOrigin& origin);

// Only the service's own frames may put a dialog over the app; a foreign frame's is dismissed.
bool may_show_script_dialog(std::string_view frame_url, const ServiceOrigin& origin);

// Only the service may put the print dialog over the app (it holds the page while it is up).
bool may_print(std::string_view frame_url, const ServiceOrigin& origin);

// The title of the service's dialogs (not the address the engine would copy into it), and the
// question before a page that asks for it is left.
inline constexpr char script_dialog_title[] = "ZelkVoice";
inline constexpr char leave_page_question[] = "Diese Seite verlassen? Was noch nicht gespeichert ist, geht verloren.";

// The process that opens `url` in the system browser: "explorer" on Windows, "xdg-open" on Linux,
// with the URL as its one argument. Nothing for URLs that are neither https nor http.
struct ExternalLaunch {
  std::string program;
  std::vector<std::string> arguments;
  friend bool operator==(const ExternalLaunch&, const ExternalLaunch&) = default;
};
bool opens_in_browser(std::string_view url);
std::optional<ExternalLaunch> external_launch_for(std::string_view url, std::string_view browser_launcher);

}  // namespace zelk
