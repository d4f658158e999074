#pragma once
// The WebKitGTK backend's own header: what the view keeps between its signals, and what each of
// its files offers the others (and the tests). The files, by concept:
//   web_view.cpp             the view and its settings, the page's channel, the web process
//                            and its extension
//   web_view_navigation.cpp  loads, the navigation filter, new windows, failed loads
//   web_view_guards.cpp      downloads, logins, certificates, the page's dialogs, permissions
//   web_view_window.cpp      window glue: the view in the main window, dialogs drawn over it
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/address_scope.h"
#include "platform/web_view.h"

namespace zelk::platform {

// --- the view and its settings (web_view.cpp) ---

// The folder that holds the web process extension and nothing else: "web-extension" beside the
// program (the build folder), else "../lib/zelkvoice/web-extension" from the program's folder
// (installed under /usr/bin and /usr/lib). Nothing when neither holds it.
std::optional<std::filesystem::path> web_extension_folder(const std::filesystem::path& program_path);

// Makes every web process of `context` load the extension (web_extension/navigation_guard.cpp)
// with the two scopes. False when the extension is not where the program expects it.
bool load_web_extension(WebKitWebContext* context, const AddressScope& top_level_scope,
                        const AddressScope& trusted_frames);

// --- navigation (web_view_navigation.cpp) ---

// WebKitGTK reloads the page for load_uri of the address it already shows, which would drop a
// running voice call; WebView2 treats a navigation that changes only the fragment as one inside
// the same document. The Linux view does the same: it changes the fragment in place.
struct InPlaceNavigation {
  // The fragment to set, without "#"; nothing when the document already shows the target.
  std::optional<std::string> fragment;
  friend bool operator==(const InPlaceNavigation&, const InPlaceNavigation&) = default;
};

// Nothing when `target` needs a load: its address before the fragment differs from `current`'s,
// or it has no fragment while `current` has one (WebView2 loads that too).
std::optional<InPlaceNavigation> in_place_navigation(std::string_view current, std::string_view target);

// The script that sets the current document's fragment to `fragment` as given, byte for byte.
std::string set_fragment_script(std::string_view fragment);

// Which of load-failed's errors mean that the service cannot be reached. Network: the connection
// refused or reset, the host name not resolved, no answer in time, no route to the host or
// network, not connected. Anything else (and no error) is other.
LoadFailure load_failure_of(const GError* error);

// A top-level navigation that the extension stopped unsent, when `message` says so: its address,
// and whether the service asked for it (the extension read the request's referrer or redirect).
struct RefusedNavigation {
  std::string url;
  bool by_service = false;
};
std::optional<RefusedNavigation> refused_navigation(WebKitUserMessage* message);

// When `message` says a frame is asked whether it may be left: whether it is the service's top
// document.
std::optional<bool> leave_page_asked(WebKitUserMessage* message);

// --- guards (web_view_guards.cpp) ---

// WebKitGTK downloads into the home or download folder without asking, and a name that exists
// there makes it fail and remove the file it found. The app never downloads: attachments are
// refused at their response, and any download the engine still starts is cancelled at once.

// Content-Disposition says "attachment": WebKit's default would make a download of it.
bool is_attachment(WebKitURIResponse* response);

// Refuses an attachment response in any frame; for the top-level document's own it calls
// `top_level_attachment` with the attachment's address. True when the decision has been made.
bool refuse_attachment(WebKitResponsePolicyDecision* decision,
                       const std::function<void(const std::string& url)>& top_level_attachment);

using DownloadHandler = std::function<void(const std::string& url, const std::string& document_url)>;

// Every download of `context` is cancelled as it starts, and its destination refused should it
// ask for one, so nothing is ever written. A link's download attribute starts one without a
// response decision and without naming its frame: the request's Referer is the only word on the
// document that asked, and when there is one it goes to `handler` with the address (the app
// decides whose documents count). `handler` must live as long as the context.
void cancel_every_download(WebKitWebContext* context, const DownloadHandler* handler);

// The asking server's origin followed by "/", e.g. "https://zelkvoice.app/".
std::string login_server_url(WebKitAuthenticationRequest* request);

// WebKitGTK answers a server's login request (HTTP authentication) with a dialog over the page,
// whoever asks: a foreign frame could put its own text there. This connects the view's
// authenticate signal: a request that `may_ask` refuses is cancelled without a dialog; a proxy's
// request, which no page can make, is left to the engine. `may_ask` must live as long as the view.
void guard_logins(WebKitWebView* view, const std::function<bool(const std::string& server_url)>* may_ask);

// Answers `dialog` unseen: false for a confirm, null for a prompt, "leave" for the question before
// leaving (no frame may hold the page where it is).
void dismiss_script_dialog(WebKitScriptDialog* dialog);

// --- window glue (web_view_window.cpp) ---

// The page's own dialogs drawn by the app: WebKitGTK's would be titled with the page's address.
struct ScriptDialogTexts {
  std::string title;
  std::string leave_page_question;
};

// Shows a modal dialog over `parent`, titled `texts.title`, for `dialog` (alert, confirm, prompt,
// the question before leaving) and returns at once: the page's script waits until the user answers,
// while the app's loop goes on (no loop nested in the engine's signal). A dialog still open when
// `parent` goes is closed unanswered.
void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const ScriptDialogTexts& texts);

// Puts the view into `window` as its only child and gives it the keyboard focus.
void place_in_window(GtkWindow* window, WebKitWebView* view);

// The window the view is in, for dialogs drawn over it; null while it is in none.
GtkWindow* window_of(WebKitWebView* view);

namespace webkit {

std::string request_uri(WebKitNavigationAction* action);

struct ViewState {
  WebViewBuilder builder;
  std::string token;
  WebKitWebView* view = nullptr;
  // From the moment a top-level load is asked for until it commits or ends: the view's address is
  // then the one being loaded, not the document's. The first load is asked for when the view is
  // built; a fragment set before it has committed would go to the empty initial document.
  bool loading_document = true;
  // show_local_page asked for the app's own document: its load passes without the filter.
  bool local_page_pending = false;
  // The web process ended: the document is gone, and loading its address again is a full load.
  bool document_gone = false;
  // The user's presses of a mouse button or a key in the view so far: one click lets a frame
  // open the browser once at most.
  std::uint64_t user_inputs = 0;
  // The latest navigation actions' targets and whether a user gesture led to each. The action
  // comes before the extension's word on the same navigation, but does not say which frame
  // navigates, so the word looks its address up here.
  std::deque<std::pair<std::string, bool>> recent_actions;
  // The extension said that the frame asked last whether it may be left is the service's top
  // document; a question before leaving is shown only then, and uses the word up.
  bool leave_page_asked_by_service = false;

  std::string current_uri() const;
  // The address of the document shown now, also while another one loads; empty before the first.
  std::string shown_document_uri() const;

  // The page and the engine (web_view.cpp).
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  static gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer data);

  // Navigation (web_view_navigation.cpp).
  void load(const std::string& url);
  void show_local(const std::string& html);
  // A second look at an address (a response, a failure, a local document) opens nothing.
  NavigationDecision filter(const std::string& uri, const Initiator& initiator = Requester::other_frame) const;
  void new_window(WebKitNavigationAction* action) const;
  void note_action(WebKitNavigationAction* action);
  bool gesture_led_to(const std::string& url) const;
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);

  // Guards (web_view_guards.cpp).
  static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);

 private:
  void undo_commit();
  static bool is_local_address(const std::string& url);
  bool is_own_local_page(const std::string& url) const;
  void top_level_attachment(const std::string& url) const;
  gboolean report_load_failure(const std::string& url, const GError* error) const;
};

}  // namespace webkit
}  // namespace zelk::platform
