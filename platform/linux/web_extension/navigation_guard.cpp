// The app's WebKitGTK web process extension, loaded into every web process of its web view.
// WebKitGTK asks the UI process about a navigation before its request leaves, but without saying
// whether the top-level document or a frame navigates, nor who asked; it names the frame only at
// the response, after the request has reached the server. Here, in the web process, each request
// is seen before it is sent and the page's address tells the top-level document's requests apart:
// one that leaves the app's scope is stopped unsent, and the UI process's navigation filter is told
// the address and whether the service asked for it. The service asked when the request's referrer
// is a service address (a frame cannot lend its request the service's: the engine writes it, and
// a foreign frame and its blank children send theirs or none) or when a service address
// redirected to it. Frames and sub-resources load as before. After a refusal the page keeps the
// refused address until the next top-level load, so a later request for exactly that address is
// refused too. Every frame's window object gets its scripts as it is made (frame_scripts.cpp).
#include <libsoup/soup.h>
#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/web_extension/extension_state.h"
#include "platform/linux/web_extension/messages.h"
#include "platform/linux/web_extension/top_level_request.h"

namespace zelk::platform::extension {

ExtensionState& state() {
  static ExtensionState state;
  return state;
}

namespace {

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

AddressScope scope_at(GVariant* scopes, gsize first) {
  GVariant* prefixes = g_variant_get_child_value(scopes, first);
  GVariant* exact = g_variant_get_child_value(scopes, first + 1);
  AddressScope scope{strings_of(prefixes), strings_of(exact)};
  g_variant_unref(prefixes);
  g_variant_unref(exact);
  return scope;
}

std::optional<std::string_view> referrer_of(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (referrer == nullptr) return std::nullopt;
  return referrer;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  const gchar* url = webkit_uri_request_get_uri(request);
  const gchar* page_url = webkit_web_page_get_uri(page);
  const gchar* from = redirected != nullptr ? webkit_uri_response_get_uri(redirected) : nullptr;
  if (url == nullptr || page_url == nullptr) return FALSE;
  std::optional<std::string_view> redirected_from;
  if (from != nullptr) redirected_from = from;
  if (!is_top_level_document_request(url, redirected_from, page_url)) return FALSE;
  if (state().top_level_scope.contains(url)) return FALSE;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(
          refused_navigation_message,
          g_variant_new(refused_navigation_format, url,
                        asked_by_service(referrer_of(request), redirected_from, state().top_level_scope))),
      nullptr, nullptr, nullptr);
  // Sent on to an address no engine loads, the load fails before anything leaves and the page
  // stays as it was. (A request cancelled here instead would make the engine show a blank page.)
  webkit_uri_request_set_uri(request, refused_request_address);
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace
}  // namespace zelk::platform::extension

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  using namespace zelk::platform;
  extension::state().extension = extension;
  auto* data = const_cast<GVariant*>(user_data);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE(extension_scopes_format))) {
    extension::state().top_level_scope = extension::scope_at(data, 0);
    extension::state().trusted_frames = extension::scope_at(data, 2);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(extension::on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(extension::on_window_object_cleared), nullptr);
}
