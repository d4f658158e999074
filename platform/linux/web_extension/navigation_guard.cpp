// The app's WebKitGTK web process extension, loaded into every web process of its web view.
// WebKitGTK asks the UI process about a navigation before its request leaves, but without saying
// whether the top-level document or a frame navigates; it names the frame only at the response,
// after the request has reached the server. Here, in the web process, each request is seen
// before it is sent and the page's address tells the top-level document's requests apart: one
// that leaves the app's scope is stopped unsent, and the UI process's navigation filter is told.
// Frames and sub-resources load as before. After a refusal the page keeps the refused address
// until the next top-level load, so a later request for exactly that address is refused too.
// Every frame whose document is not trusted loses the page's dialogs and media requests as its
// window object is made (frame_guard.h).
#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/address_scope.h"
#include "platform/linux/web_extension/frame_guard.h"
#include "platform/linux/web_extension/messages.h"
#include "platform/linux/web_extension/top_level_request.h"

namespace {

using zelk::platform::AddressScope;

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

// Set once at start-up from the UI process; empty (nothing passes, no frame is trusted) when that
// failed.
AddressScope& top_level_scope() {
  static AddressScope scope;
  return scope;
}
AddressScope& trusted_frames() {
  static AddressScope scope;
  return scope;
}

AddressScope scope_at(GVariant* scopes, gsize first) {
  GVariant* prefixes = g_variant_get_child_value(scopes, first);
  GVariant* exact = g_variant_get_child_value(scopes, first + 1);
  AddressScope scope{strings_of(prefixes), strings_of(exact)};
  g_variant_unref(prefixes);
  g_variant_unref(exact);
  return scope;
}


gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  const gchar* url = webkit_uri_request_get_uri(request);
  const gchar* page_url = webkit_web_page_get_uri(page);
  const gchar* from = redirected != nullptr ? webkit_uri_response_get_uri(redirected) : nullptr;
  if (url == nullptr || page_url == nullptr) return FALSE;
  std::optional<std::string_view> redirected_from;
  if (from != nullptr) redirected_from = from;
  if (!zelk::platform::is_top_level_document_request(url, redirected_from, page_url)) return FALSE;
  if (top_level_scope().contains(url)) return FALSE;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(zelk::platform::refused_navigation_message, g_variant_new_string(url)), nullptr,
      nullptr, nullptr);
  // Sent on to an address no engine loads, the load fails before anything leaves and the page
  // stays as it was. (A request cancelled here instead would make the engine show a blank page.)
  webkit_uri_request_set_uri(request, zelk::platform::refused_request_address);
  return FALSE;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  const gchar* url = webkit_frame_get_uri(frame);
  if (url != nullptr && trusted_frames().contains(url)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (context == nullptr) return;
  JSCValue* result = jsc_context_evaluate(context, zelk::platform::frame_guard_script, -1);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE(zelk::platform::extension_scopes_format))) {
    top_level_scope() = scope_at(data, 0);
    trusted_frames() = scope_at(data, 2);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
