// Every frame's window object, as it is made and before its document's scripts run: a frame that
// is not trusted gets the guard (frame_guard.h); every frame tells the UI process when it is asked
// whether it may be left, and whether it is the service's top document, so that only that one's
// question reaches the user.
#include <webkit2/webkit-web-extension.h>

#include "platform/linux/web_extension/extension_state.h"
#include "platform/linux/web_extension/frame_guard.h"
#include "platform/linux/web_extension/messages.h"

namespace zelk::platform::extension {
namespace {

struct LeavePageWord {
  guint64 page_id;
  bool service_top;
};

// Looked up by its number: the page may be gone by the time a frame's script calls.
void tell_leave_page_asked(gpointer data) {
  const auto* word = static_cast<const LeavePageWord*>(data);
  WebKitWebPage* page = webkit_web_extension_get_page(state().extension, word->page_id);
  if (page == nullptr) return;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(leave_page_asked_message, g_variant_new_boolean(word->service_top)), nullptr,
      nullptr, nullptr);
}

void free_word(gpointer data) { delete static_cast<LeavePageWord*>(data); }

// Runs `script`, a function of one argument, with the frame's `tell` function. Nothing of it is
// left on the window: only the script's listener holds it.
void run_with_tell(JSCContext* context, const char* script, LeavePageWord word) {
  JSCValue* function = jsc_context_evaluate(context, script, -1);
  if (function == nullptr) return;
  if (jsc_value_is_function(function)) {
    JSCValue* tell = jsc_value_new_function(context, nullptr, G_CALLBACK(tell_leave_page_asked),
                                            new LeavePageWord(word), free_word, G_TYPE_NONE, 0);
    JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, tell, G_TYPE_NONE);
    if (result != nullptr) g_object_unref(result);
    g_object_unref(tell);
  }
  g_object_unref(function);
}

}  // namespace

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const gchar* url = webkit_frame_get_uri(frame);
  const bool trusted = url != nullptr && state().trusted_frames.contains(url);
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (context == nullptr) return;
  const LeavePageWord word{webkit_web_page_get_id(page), trusted && webkit_frame_is_main_frame(frame) != FALSE};
  run_with_tell(context, trusted ? leave_page_watch_script : frame_guard_script, word);
  g_object_unref(context);
}

}  // namespace zelk::platform::extension
