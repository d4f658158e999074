#pragma once
// What the WebKitGTK view keeps between its signals, and the handlers the view connects. The
// navigation side (loads, the filter, failures) is in web_view_navigation.cpp; building the view
// and the page's channel, dialogs and permissions are in web_view.cpp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/web_view.h"

namespace zelk::platform::webkit {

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

  std::string current_uri() const;
  // The address of the document shown now, also while another one loads; empty before the first.
  std::string shown_document_uri() const;

  // Navigation (web_view_navigation.cpp).
  void load(const std::string& url);
  void show_local(const std::string& html);
  NavigationDecision filter(const std::string& uri) const;
  void new_window(WebKitNavigationAction* action) const;
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);
  static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data);

  // The page and the engine (web_view.cpp).
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);

 private:
  void undo_commit();
  static bool is_local_address(const std::string& url);
  bool is_own_local_page(const std::string& url) const;
  void top_level_attachment(const std::string& url) const;
  gboolean report_load_failure(const std::string& url, const GError* error) const;
};

}  // namespace zelk::platform::webkit
