#include "platform/linux/web_view_downloads.h"

#include <string_view>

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

}  // namespace zelk::platform
