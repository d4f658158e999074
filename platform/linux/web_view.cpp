// The WebKitGTK 4.1 backend of platform/web_view.h: the view and its settings. The app's web
// process extension (web_extension/) runs in every web process; web_view.h names the other files.
//
// Supports:
// - the engine options as WebKit features and settings; the user's locale for the languages
// - the data folder (cookies, storage, cache)
// - the navigation filter on the top-level document: the extension stops a foreign request
//   before it is sent, the response decision is the second line; the app's local pages pass
// - new windows refused; a refused top-level address and a new window go to the browser with
//   who asked: the service when the extension read a service referrer or redirect, else a frame,
//   with the action's user gesture and the count of the user's presses in the view
// - print and the question before leaving only for the service's top document (the extension
//   takes print from untrusted frames and names the frame asked before leaving)
// - the frozen window.ipc bridge: texts only, top frame only, through a token no frame knows
// - document-start scripts in the top frame
// - downloads cancelled everywhere; logins refused to all but the allowed servers
// - certificate errors reported as such, with no way to go on
// - the page's dialogs drawn by the app, answered without a loop nested in the engine's signal
// - media requests decided on the top-level address
// - the end of the web process, failed top-level loads, script evaluation, a fragment changed
//   in place, local pages; a failed build names its step and the GLib error
//
// Cannot:
// - name the frame of a dialog, a print, a permission request or a navigation in the UI process:
//   the extension takes dialogs, print and media requests from untrusted frames, and any about:
//   address but about:srcdoc is refused to frames as well
// - name the frame that starts a top-level navigation: the service's own page that sends no
//   referrer (its referrer policy) counts as a frame and needs a click; a foreign frame's
//   navigation through a service address that redirects out counts as the service's
// - refuse a top-level about:srcdoc before it loads: it is undone afterwards (the page comes
//   back from the engine's page cache)
// - name the frame of a download: a download attribute is judged by its Referer, a frame's
//   attachment is dropped without a call
// - turn off password saving and autofill: WebKitGTK has neither
#include "platform/linux/web_view.h"

#include <random>
#include <sstream>
#include <system_error>

#include "platform/environment.h"
#include "platform/linux/program_files.h"

namespace zelk::platform {
namespace {

constexpr char message_handler_name[] = "zelk";
constexpr std::size_t bridge_token_length = 32;
constexpr char extension_file_name[] = "zelkvoice-web-extension.so";

// window.webkit.messageHandlers is open to every frame, so a frame of any origin could post to it.
// The bridge script alone knows this token: it runs only in the top frame and keeps the token in a
// closure, so a message that carries it came through the top document's window.ipc.
std::string make_bridge_token() {
  std::random_device random;
  std::ostringstream out;
  out << std::hex;
  while (out.str().size() < bridge_token_length) out << (random() & 0xf);
  return out.str();
}

BridgeTransport bridge_transport(const std::string& token) {
  const std::string handler = std::string("window.webkit.messageHandlers.") + message_handler_name;
  return {handler + ".postMessage.bind(" + handler + ")", token};
}

void set_feature(WebKitSettings* settings, const char* identifier, bool on) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, on);
    }
  }
  webkit_feature_list_unref(features);
}

// The WebKitGTK equivalents of the engine options; the Chromium feature names have none.
void apply_engine_options(WebKitSettings* settings, const EngineOptions& options) {
  if (options.background_timers_unthrottled) {
    set_feature(settings, "HiddenPageDOMTimerThrottling", false);
    set_feature(settings, "DOMTimersThrottling", false);
  }
  if (options.hidden_page_not_slowed) {
    set_feature(settings, "HiddenPageCSSAnimationSuspension", false);
    set_feature(settings, "PageVisibilityBasedProcessSuppression", false);
  }
  if (options.autoplay_without_gesture) webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
}

// "de_DE.UTF-8" -> "de-DE": the engine's menus and Accept-Language follow the user's locale.
std::string locale_language() {
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string language(*name);
    if (language == "C" || language == "POSIX") continue;
    language = language.substr(0, language.find_first_of(".@"));
    for (char& c : language) {
      if (c == '_') c = '-';
    }
    if (!language.empty()) return language;
  }
  return {};
}

GVariant* strings_variant(const std::vector<std::string>& strings) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& text : strings) g_variant_builder_add(&builder, "s", text.c_str());
  return g_variant_builder_end(&builder);
}

GVariant* scopes_variant(const AddressScope& top_level, const AddressScope& trusted_frames) {
  GVariant* parts[] = {strings_variant(top_level.prefixes), strings_variant(top_level.exact),
                       strings_variant(trusted_frames.prefixes), strings_variant(trusted_frames.exact)};
  return g_variant_new_tuple(parts, 4);
}

}  // namespace

std::optional<std::filesystem::path> web_extension_folder(const std::filesystem::path& program_path) {
  const std::optional<std::filesystem::path> file =
      find_program_file(program_path, std::filesystem::path("web-extension") / extension_file_name);
  if (!file) return std::nullopt;
  return file->parent_path();
}

bool load_web_extension(WebKitWebContext* context, const AddressScope& top_level_scope,
                        const AddressScope& trusted_frames) {
  const std::string program = program_path();
  if (program.empty()) return false;
  const std::optional<std::filesystem::path> folder = web_extension_folder(program);
  if (!folder) return false;
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 scopes_variant(top_level_scope, trusted_frames));
  return true;
}

namespace webkit {

std::string ViewState::current_uri() const {
  const gchar* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? std::string(uri) : std::string();
}

std::string ViewState::shown_document_uri() const {
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(history);
  const gchar* uri = item != nullptr ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  return uri != nullptr ? std::string(uri) : std::string();
}

void ViewState::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  // As bytes: a C string would end at an embedded NUL and turn "quit\0x" into "quit".
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr) return;
  gsize size = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(chars != nullptr ? chars : "", chars != nullptr ? size : 0);
  g_bytes_unref(bytes);
  if (text.compare(0, impl->token.size(), impl->token) != 0) return;
  if (impl->builder.on_message) impl->builder.on_message(text.substr(impl->token.size()), impl->current_uri());
}

void ViewState::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* impl = static_cast<ViewState*>(data);
  impl->document_gone = true;
  if (impl->builder.on_web_process_failed) impl->builder.on_web_process_failed();
}

gboolean ViewState::on_user_input(GtkWidget*, GdkEvent*, gpointer data) {
  ++static_cast<ViewState*>(data)->user_inputs;
  return FALSE;
}

}  // namespace webkit

namespace {

class WebKitView final : public WebView {
 public:
  explicit WebKitView(std::unique_ptr<webkit::ViewState> state) : state_(std::move(state)) {}

  void evaluate_script(const std::string& script) override {
    webkit_web_view_evaluate_javascript(state_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
  void load_url(const std::string& url) override { state_->load(url); }
  void show_local_page(const std::string& html) override { state_->show_local(html); }

 private:
  // The signal handlers point at it: it lives as long as the view.
  std::unique_ptr<webkit::ViewState> state_;
};

}  // namespace

WebViewBuild build_web_view(WindowShell& shell, WebViewBuilder builder) {
  GtkWindow* window = static_cast<GtkWindow*>(shell.native_window());
  if (window == nullptr) return {nullptr, "the main window: none"};

  // WebKit would create the folder lazily and fail silently later; find out now.
  std::error_code error;
  std::filesystem::create_directories(builder.data_folder, error);
  if (error || !std::filesystem::is_directory(builder.data_folder, error)) {
    return {nullptr, "the data folder " + builder.data_folder.string() + ": " +
                         (error ? error.message() : std::string("not a folder"))};
  }

  auto impl = std::make_unique<webkit::ViewState>();
  impl->builder = std::move(builder);
  impl->token = make_bridge_token();
  const WebViewBuilder& b = impl->builder;

  const std::string data = b.data_folder.string();
  const std::string cache = (b.data_folder / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                               (b.data_folder / "cookies.sqlite").string().c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // Without its extension the view could not stop a foreign top-level request before it is sent.
  if (!load_web_extension(context, b.top_level_scope, b.trusted_frames)) {
    g_object_unref(context);
    return {nullptr, "the web process extension: not beside the program"};
  }
  cancel_every_download(context, &impl->builder.on_download);
  const std::string language = locale_language();
  if (!language.empty()) {
    const gchar* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::vector<std::string> scripts;
  if (b.bridge_script) scripts.push_back(b.bridge_script(bridge_transport(impl->token)));
  scripts.insert(scripts.end(), b.init_scripts.begin(), b.init_scripts.end());
  for (const std::string& source : scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  if (!webkit_user_content_manager_register_script_message_handler(content, message_handler_name)) {
    g_object_unref(content);
    g_object_unref(context);
    return {nullptr, "webkit_user_content_manager_register_script_message_handler failed"};
  }
  g_signal_connect(content, std::string("script-message-received::").append(message_handler_name).c_str(),
                   G_CALLBACK(webkit::ViewState::on_message), impl.get());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);  // every window.open is handed on
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  // No GPU path: the page is lists, buttons and audio. Composited through GL, under a software GL the UI and
  // web processes hold some 70 MiB more private memory; on a player's machine the page would share the game's GPU.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  apply_engine_options(settings, b.engine);

  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", b.engine.autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
      nullptr);

  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "settings", settings, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  if (widget == nullptr) return {nullptr, "the WebKitWebView: not made"};
  impl->view = WEBKIT_WEB_VIEW(widget);

  g_signal_connect(widget, "load-failed", G_CALLBACK(webkit::ViewState::on_load_failed), impl.get());
  g_signal_connect(widget, "decide-policy", G_CALLBACK(webkit::ViewState::on_decide_policy), impl.get());
  g_signal_connect(widget, "create", G_CALLBACK(webkit::ViewState::on_create), impl.get());
  g_signal_connect(widget, "permission-request", G_CALLBACK(webkit::ViewState::on_permission), impl.get());
  g_signal_connect(widget, "load-changed", G_CALLBACK(webkit::ViewState::on_load_changed), impl.get());
  g_signal_connect(widget, "user-message-received", G_CALLBACK(webkit::ViewState::on_user_message), impl.get());
  g_signal_connect(widget, "load-failed-with-tls-errors", G_CALLBACK(webkit::ViewState::on_tls_errors), impl.get());
  g_signal_connect(widget, "web-process-terminated", G_CALLBACK(webkit::ViewState::on_web_process_terminated),
                   impl.get());
  g_signal_connect(widget, "script-dialog", G_CALLBACK(webkit::ViewState::on_script_dialog), impl.get());
  g_signal_connect(widget, "print", G_CALLBACK(webkit::ViewState::on_print), impl.get());
  // Before the view's own handlers, which take the press.
  g_signal_connect(widget, "button-press-event", G_CALLBACK(webkit::ViewState::on_user_input), impl.get());
  g_signal_connect(widget, "key-press-event", G_CALLBACK(webkit::ViewState::on_user_input), impl.get());
  guard_logins(impl->view, &impl->builder.on_authenticate);

  place_in_window(window, impl->view);
  webkit_web_view_load_uri(impl->view, impl->builder.first_url.c_str());
  return {std::make_unique<WebKitView>(std::move(impl)), {}};
}

}  // namespace zelk::platform
