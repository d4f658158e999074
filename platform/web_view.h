#pragma once
// The browser engine inside the main window: WebKitGTK on Linux, WebView2 on Windows. Both are
// built from the same record; the backend maps what its engine has and ignores the rest.
#include "platform/path.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/address_scope.h"
#include "platform/engine_options.h"
#include "platform/window_shell.h"

namespace zelk::platform {

enum class NavigationDecision { allow, cancel };

// Why the top-level document could not be loaded: the network (the service cannot be reached) or
// anything else.
enum class LoadFailure { network, other };

// Permission kinds as WebView2 numbers them; the WebKitGTK backend maps its requests onto these.
enum class PermissionKind { unknown = 0, microphone = 1, camera = 2, geolocation = 3, notifications = 4, other = 99 };

struct WebViewBuilder {
  std::string first_url;
  // Cookies, local storage and cache live here across runs.
  Path data_folder;
  EngineOptions engine;
  // Run in this order in the top frame of every document, after the message bridge
  // (window.ipc.postMessage) and before the page's own scripts.
  std::vector<std::string> init_scripts;
  // A text posted through window.ipc.postMessage, with the address of the top-level document that
  // posted it. Anything that is not a string never arrives.
  std::function<void(const std::string& text, const std::string& sender_url)> on_message;
  // Every navigation of the top-level document, before it starts; frames are not asked.
  std::function<NavigationDecision(const std::string& url)> on_navigation;
  // A request for a new window; the window is always refused.
  std::function<void(const std::string& url)> on_new_window;
  // True grants the request at once; false leaves it to the engine's default handling.
  std::function<bool(PermissionKind kind, const std::string& page_url)> on_permission;
  // The top-level document's load of `url` failed. WebKitGTK: load-failed (network: connection
  // refused/reset, host not resolved, time-out, unreachable, disconnected). WebView2:
  // NavigationCompleted with IsSuccess FALSE; network for the web error statuses
  // CANNOT_CONNECT, CONNECTION_ABORTED, CONNECTION_RESET, DISCONNECTED, HOST_NAME_NOT_RESOLVED,
  // TIMEOUT, SERVER_UNREACHABLE; everything else other. Its handler is installed after the
  // permission handler. A load the navigation filter refused is not reported.
  std::function<void(const std::string& url, LoadFailure failure)> on_load_failed;

  // What on_navigation allows, as data: engines that load a top-level document in another
  // process check it there before the first request leaves, and ask on_navigation about the rest.
  AddressScope top_level_scope;
  // A server asks for a login; `server_url` is its origin followed by "/". True shows the engine's
  // login dialog, false refuses the request without one. A proxy's request is left to the engine.
  std::function<bool(const std::string& server_url)> on_authenticate;
  // Nothing is ever downloaded: every download is cancelled before it writes anything. Called with
  // the address of the document that asked for it where the engine names one: the top-level
  // document for an attachment it navigated to; for a link's download attribute, the document the
  // request names as its referrer (a frame's, too). Attachments in frames are dropped without a call.
  std::function<void(const std::string& url, const std::string& document_url)> on_download;
};

// Fire and forget: results and errors are dropped. UI thread only.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual void evaluate_script(const std::string& script) = 0;
  virtual void load_url(const std::string& url) = 0;
  // Shows `html` as a local document (WebKitGTK: load_html with base "about:blank"; WebView2:
  // NavigateToString). It passes the navigation filter; no page command from it is acted on.
  virtual void show_local_page(const std::string& html) = 0;
};

// Fills the shell's main window with a web view and starts the first navigation. Nothing when the
// engine cannot be set up (no runtime, an unusable data folder).
std::unique_ptr<WebView> build_web_view(WindowShell& shell, WebViewBuilder builder);

}  // namespace zelk::platform
