// The WebKitGTK view's guards: downloads, logins, certificates, the page's dialogs and
// permissions. Each refuses what the app does not let through and hands the rest on.
#include <string_view>

#include "platform/linux/web_view.h"

namespace zelk::platform {
namespace {

// Like WebKit: the disposition type is what comes before the first ";", without blanks, in any case.
bool names_attachment(std::string_view disposition) {
  std::string_view type = disposition.substr(0, disposition.find(';'));
  while (!type.empty() && g_ascii_isspace(type.front())) type.remove_prefix(1);
  while (!type.empty() && g_ascii_isspace(type.back())) type.remove_suffix(1);
  return type.size() == 10 && g_ascii_strncasecmp(type.data(), "attachment", type.size()) == 0;
}

gboolean refuse_destination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;  // no destination is set, so none is made
}

const char* header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
  return headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(refuse_destination), nullptr);
  webkit_download_cancel(download);
  const auto* handler = static_cast<const DownloadHandler*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* url = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const char* referer = header(request, "Referer");
  if (*handler && url != nullptr && referer != nullptr) (*handler)(url, referer);
}

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  if (webkit_authentication_request_is_for_proxy(request)) return FALSE;
  const auto* may_ask = static_cast<const std::function<bool(const std::string&)>*>(data);
  if (*may_ask && (*may_ask)(login_server_url(request))) return FALSE;  // the engine's dialog
  webkit_authentication_request_cancel(request);
  return TRUE;
}

PermissionKind permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    WebKitUserMediaPermissionRequest* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_video_device(media)) return PermissionKind::camera;
    if (webkit_user_media_permission_is_for_audio_device(media)) return PermissionKind::microphone;
    return PermissionKind::other;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  return PermissionKind::other;
}

}  // namespace

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition != nullptr && names_attachment(disposition);
}

bool refuse_attachment(WebKitResponsePolicyDecision* decision,
                       const std::function<void(const std::string& url)>& top_level_attachment) {
  if (!is_attachment(webkit_response_policy_decision_get_response(decision))) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision) && top_level_attachment) {
    const gchar* url = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    if (url != nullptr) top_level_attachment(url);
  }
  return true;
}

void cancel_every_download(WebKitWebContext* context, const DownloadHandler* handler) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                   const_cast<void*>(static_cast<const void*>(handler)));
}

std::string login_server_url(WebKitAuthenticationRequest* request) {
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  if (origin == nullptr) return {};
  gchar* text = webkit_security_origin_to_string(origin);
  webkit_security_origin_unref(origin);
  std::string url = text != nullptr ? std::string(text) + "/" : std::string();
  g_free(text);
  return url;
}

void guard_logins(WebKitWebView* view, const std::function<bool(const std::string& server_url)>* may_ask) {
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate),
                   const_cast<void*>(static_cast<const void*>(may_ask)));
}

void dismiss_script_dialog(WebKitScriptDialog* dialog) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  // No frame may hold the page where it is.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  // A prompt without a text set returns null.
}

namespace webkit {

// The engine's own page would only say so; the app's says so in German and offers no way on.
gboolean ViewState::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  const std::string url = uri != nullptr ? uri : "";
  if (impl->filter(url) == NavigationDecision::cancel) return TRUE;
  if (impl->builder.on_load_failed) impl->builder.on_load_failed(url, LoadFailure::certificate);
  return TRUE;
}

// Frames the app does not trust have no dialogs left (the extension took them); this is the
// second line, on the top-level document, and the app's own look for the service's. The question
// before leaving comes from whichever frame is left, which WebKit does not name: it is shown only
// when the extension's last word named the service's top document as the one asked.
gboolean ViewState::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  const bool leave_question =
      webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const bool asked_by_service = !leave_question || impl->leave_page_asked_by_service;
  if (leave_question) impl->leave_page_asked_by_service = false;
  if (!asked_by_service || !impl->builder.may_show_script_dialog ||
      !impl->builder.may_show_script_dialog(impl->current_uri())) {
    dismiss_script_dialog(dialog);
    return TRUE;
  }
  show_script_dialog(window_of(impl->view), dialog,
                     {impl->builder.script_dialog_title, impl->builder.leave_page_question});
  return TRUE;
}

// The print dialog holds the page while it is up. Distrusted frames cannot print (the extension
// took print away); this is the second line, on the top-level document.
gboolean ViewState::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  const bool may = impl->builder.may_print && impl->builder.may_print(impl->current_uri());
  return may ? FALSE : TRUE;
}

gboolean ViewState::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  if (!impl->builder.on_permission) return FALSE;
  if (!impl->builder.on_permission(permission_kind(request), impl->current_uri())) return FALSE;
  webkit_permission_request_allow(request);
  return TRUE;
}

}  // namespace webkit
}  // namespace zelk::platform
