#pragma once
// The browser engine inside the main window: WebKitGTK on Linux, WebView2 on Windows. Both are
// built from the same record; the backend maps what its engine has and ignores the rest.
#include "platform/path.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/address_scope.h"
#include "platform/engine_options.h"
#include "platform/window_shell.h"

namespace zelk::platform {

enum class NavigationDecision { allow, cancel };

// Why the top-level document could not be loaded: the network (the service cannot be reached), a
// server certificate the engine does not trust, or anything else.
enum class LoadFailure { network, certificate, other };

// The page's own dialogs: alert, confirm, prompt, and the question before it is left.
enum class ScriptDialogKind { alert, confirm, prompt, beforeunload };

// How the engine's message bridge posts a text from the page: `post_function` is a script
// expression for a function that takes one string; `prefix` is put before every text (a secret the
// engine needs to tell the bridge's texts from other posts, or nothing).
struct BridgeTransport {
  std::string post_function;
  std::string prefix;
};

// Who asked for a top-level navigation or a new window, as far as the engine can tell.
enum class Requester {
  // The service's top-level document, or its server redirecting one of its own addresses.
  service,
  // A frame or document the backend cannot show to be the service's (a foreign frame, its blank
  // children, a page that sent no referrer).
  other_frame,
  // The engine does not say (WebView2 names no initiator of a top-level navigation).
  unknown,
};

struct Initiator {
  Initiator(Requester by = Requester::unknown, bool user_initiated = false,
            std::optional<std::uint64_t> user_inputs = std::nullopt)
      : by(by), user_initiated(user_initiated), user_inputs(user_inputs) {}

  Requester by;
  // The engine says the user's click or key led to it (WebView2: IsUserInitiated; WebKitGTK: the
  // navigation action's user gesture).
  bool user_initiated;
  // How many clicks and keys the view had taken when it was asked, where the backend can count
  // them (WebKitGTK: the view is the app's own widget; WebView2's window is the browser's).
  std::optional<std::uint64_t> user_inputs;
};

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
  // The script that defines the frozen window.ipc object over the engine's transport; it runs in
  // the top frame of every document before init_scripts. No bridge without it.
  std::function<std::string(const BridgeTransport& transport)> bridge_script;
  // A text posted through window.ipc.postMessage, with the address of the top-level document that
  // posted it. Anything that is not a string never arrives.
  std::function<void(const std::string& text, const std::string& sender_url)> on_message;
  // Every navigation of the top-level document, before it starts; frames are not asked (but for
  // WebKitGTK's about: addresses, whose frame the engine does not name). `initiator`: who asked,
  // as far as the engine says; a second look at an address (a response, a failed load) passes
  // Requester::other_frame without a user's request, so it opens nothing.
  std::function<NavigationDecision(const std::string& url, const Initiator& initiator)> on_navigation;
  // A request for a new window; the window is always refused. WebKitGTK does not name the frame
  // that asks (Requester::other_frame); WebView2 runs it on a short-lived thread of its own.
  std::function<void(const std::string& url, const Initiator& initiator)> on_new_window;
  // True grants the request at once; false leaves it to the engine's default handling.
  // `requesting_url`: the address of the frame that asks (WebView2: the request's Uri). WebKitGTK
  // does not name the frame: there the web process refuses media requests of frames outside
  // trusted_frames before they reach the engine, and the top-level address is passed.
  std::function<bool(PermissionKind kind, const std::string& requesting_url)> on_permission;
  // Whether the frame at `frame_url` may show the page's own dialogs (alert, confirm, prompt, the
  // question before leaving); a refused dialog is answered unseen (the question before leaving with
  // "leave", so a frame cannot hold the page). WebKitGTK does not name the
  // frame: there the web process takes the dialogs away from frames outside trusted_frames, and
  // the top-level address is passed.
  std::function<bool(const std::string& frame_url)> may_show_script_dialog;
  // Whether the frame at `frame_url` may open the print dialog (window.print); a refused one prints
  // nothing. WebKitGTK does not name the frame: there the web process takes print away from frames
  // outside trusted_frames, and the top-level address is passed. WebView2 does not ask.
  std::function<bool(const std::string& frame_url)> may_print;
  // The title of the page's dialogs that are shown, and the question asked before a page is left.
  std::string script_dialog_title;
  std::string leave_page_question;
  // The frames whose documents may show dialogs and ask for the microphone, as data for the web
  // process where the engine cannot name the frame (WebKitGTK).
  AddressScope trusted_frames;
  // The engine's process that ran the page ended (crashed, killed, out of memory): the page is
  // gone. WebView2: ProcessFailed (the render or the browser process exited; after the browser
  // process the backend has first built the view again); WebKitGTK: web-process-terminated.
  std::function<void()> on_web_process_failed;
  // The top-level document's load of `url` failed. WebKitGTK: load-failed (network: connection
  // refused/reset, host not resolved, time-out, unreachable, disconnected). WebView2:
  // NavigationCompleted with IsSuccess FALSE, mapped by the backend from its web error status and
  // what came before (failed_load_for). WebKitGTK: load-failed-with-tls-errors is certificate. Its
  // handler is installed after the permission handler. A load the navigation filter refused, or
  // one that turned into a download, is not reported.
  std::function<void(const std::string& url, LoadFailure failure)> on_load_failed;

  // What on_navigation allows, as data: engines that load a top-level document in another
  // process check it there before the first request leaves, and ask on_navigation about the rest.
  // The app's own local pages (show_local_page) are let through by the backend without either.
  AddressScope top_level_scope;
  // A server asks for a login; `server_url` is its origin followed by "/". True shows the engine's
  // login dialog, false refuses the request without one. A proxy's request is left to the engine.
  std::function<bool(const std::string& server_url)> on_authenticate;
  // Nothing is ever downloaded: every download is cancelled before it writes anything. Called with
  // the address of the document that asked for it where the engine names one: the top-level
  // document for an attachment it navigated to; for a link's download attribute, the document the
  // request names as its referrer (a frame's, too). Attachments in frames are dropped without a
  // call. WebView2 names no document: `document_url` is empty there.
  std::function<void(const std::string& url, const std::string& document_url)> on_download;
};

// Fire and forget: results and errors are dropped. UI thread only.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual void evaluate_script(const std::string& script) = 0;
  virtual void load_url(const std::string& url) = 0;
  // Shows `html` as a local document (WebKitGTK: load_html with base "about:blank"; WebView2:
  // NavigateToString). The backend lets its own local document through without the navigation
  // filter; no page command from it is acted on.
  virtual void show_local_page(const std::string& html) = 0;
};

// Why no view could be built, as the user is told: the engine is missing or cannot start, or the
// engine cannot make or write its data folder (WebView2: E_ACCESSDENIED, ERROR_FILE_EXISTS).
enum class WebViewBuildFailure { engine, data_folder };

// A built web view, or the step that failed and the engine's code for it, as one line for a
// developer: "CreateCoreWebView2Controller failed: 0x80004005".
struct WebViewBuild {
  std::unique_ptr<WebView> view;
  std::string failure;
  WebViewBuildFailure failure_kind = WebViewBuildFailure::engine;
};

// Fills the shell's main window with a web view and starts the first navigation. No view when the
// engine cannot be set up (no runtime, an unusable data folder).
WebViewBuild build_web_view(WindowShell& shell, WebViewBuilder builder);

}  // namespace zelk::platform
