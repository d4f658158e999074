// The page's own dialogs as the app draws them, in a real WebKitGTK view on a real X display: the
// engine's signal returns while the dialog is up (no loop runs nested in it), and the user's answer
// reaches the page's script.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/linux/web_view.h"

namespace zelk::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The title is the app's own text, so finding it on the dialog shows that these texts were used
// and not the engine's.
const ScriptDialogTexts texts{"Testtitel", "Seite verlassen?"};

// What the dialog handler and the page did, as the test's pollers saw it.
struct Seen {
  GtkWindow* parent = nullptr;
  // True just while show_script_dialog runs. A poller that sees it set was called from a loop
  // nested in the signal.
  bool in_handler = false;
  // Counted by the poller when it answers; zero after the wait means the poller is still attached
  // to the main loop.
  int dialogs = 0;
  // Whether the engine's signal had returned when the dialog first showed.
  std::optional<bool> returned_before_shown;
  std::string title;
  std::string message;
  bool modal = false;
  bool owned = false;
  // Empty until the script has finished or failed, which is what the test waits for.
  std::optional<std::string> result;
};

// Returning TRUE tells WebKit the dialog is handled, so it does not show its own. The script stays
// suspended until the dialog is answered, which here happens after this handler has returned.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  seen->in_handler = true;
  show_script_dialog(seen->parent, dialog, texts);
  seen->in_handler = false;
  return TRUE;
}

// The visibility check matters because hidden windows stay in GTK's list until they are destroyed.
// The list is freed but its windows are borrowed, so the result must not be unreferenced.
GtkMessageDialog* visible_message_dialog() {
  GtkMessageDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Searches depth first and stops at the first entry. Null means there is no text field below this
// widget.
GtkEntry* entry_in(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return GTK_ENTRY(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkEntry* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item != nullptr && found == nullptr; item = item->next) {
    found = entry_in(GTK_WIDGET(item->data));
  }
  g_list_free(children);
  return found;
}

// Lives on the stack of one test case while the poller holds its address, so the poller must be
// gone before the case ends.
struct Answer {
  Seen* seen;
  gint response;
  // Null leaves the field alone, which lets a prompt's default text come through.
  const char* typed;
};

// A poller, not a wait in the test's own loop: with a loop nested in the signal, only sources
// still run.
gboolean answer_when_shown(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GtkMessageDialog* dialog = visible_message_dialog();
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  Seen& seen = *answer->seen;
  ++seen.dialogs;
  seen.returned_before_shown = !seen.in_handler;
  seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  seen.message = text != nullptr ? text : "";
  g_free(text);
  seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
  seen.owned = gtk_window_get_transient_for(GTK_WINDOW(dialog)) == seen.parent;
  if (answer->typed != nullptr) {
    GtkEntry* field = entry_in(GTK_WIDGET(dialog));
    if (field != nullptr) gtk_entry_set_text(field, answer->typed);
  }
  // Comes last because the response may destroy the dialog, so all reads and the typing have to be
  // done by now.
  gtk_dialog_response(GTK_DIALOG(dialog), answer->response);
  return G_SOURCE_REMOVE;
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value == nullptr) {
    // A marker instead of an empty result: the wait ends at once and the comparison fails, rather
    // than running into the deadline.
    seen->result = "(failed)";
    return;
  }
  gchar* text = jsc_value_to_string(value);
  seen->result = text != nullptr ? text : "";
  g_free(text);
  g_object_unref(value);
}

// Runs the main loop until `done` or the deadline; false at the deadline. A tick wakes the loop
// now and then, so the deadline is seen also while nothing else happens.
template <typename Done>
bool run_until(Done done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  const guint tick = g_timeout_add(
      100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Checked before the first iteration, so a condition that already holds returns without
  // blocking.
  bool met = done();
  while (!met && Clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  // The tick always asks to continue, so without this each call would leave another timer running.
  g_source_remove(tick);
  return met;
}

class ScriptDialogs : public testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs, hence its null check
    // on the window.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    place_in_window(window_, view_);
    gtk_widget_show(GTK_WIDGET(window_));
    seen_.parent = window_;
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), &seen_);
    webkit_web_view_load_html(view_, "<title>ready</title><p>page</p>", "http://127.0.0.1/");
    // Waits for the load to end so the scripts run in this page and not in one about to be
    // replaced.
    ASSERT_TRUE(run_until([this] { return !webkit_web_view_is_loading(view_); }, std::chrono::seconds(30)))
        << "the page did not load";
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  }

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Seen seen_;
};

TEST_F(ScriptDialogs, ShowWithoutHoldingTheEngineAndHandTheAnswerToThePage) {
  struct Case {
    const char* name;
    const char* script;
    gint response;
    const char* typed;
    const char* message;
    const char* page_sees;
  };
  // The trailing 'after' proves that the script went on past the alert. String() turns true, false
  // and null into comparable text. The cancelled prompt types "Zelk" and still expects null, so
  // typed text must not leak through a cancel.
  const Case cases[] = {
      {"an alert", "alert('Hallo'); 'after'", GTK_RESPONSE_OK, nullptr, "Hallo", "after"},
      {"an alert closed by its window", "alert('Zu'); 'after'", GTK_RESPONSE_DELETE_EVENT, nullptr, "Zu", "after"},
      {"a confirm with OK", "String(confirm('Sicher?'))", GTK_RESPONSE_OK, nullptr, "Sicher?", "true"},
      {"a confirm cancelled", "String(confirm('Sicher?'))", GTK_RESPONSE_CANCEL, nullptr, "Sicher?", "false"},
      {"a confirm closed by its window", "String(confirm('Ja?'))", GTK_RESPONSE_DELETE_EVENT, nullptr, "Ja?", "false"},
      {"a prompt with the user's text", "String(prompt('Name?', 'Vorgabe'))", GTK_RESPONSE_OK, "Zelk 42", "Name?",
       "Zelk 42"},
      {"a prompt with its default", "String(prompt('Name?', 'Vorgabe'))", GTK_RESPONSE_OK, nullptr, "Name?", "Vorgabe"},
      {"a prompt cancelled", "String(prompt('Name?', 'Vorgabe'))", GTK_RESPONSE_CANCEL, "Zelk", "Name?", "null"},
  };
  for (const Case& c : cases) {
    // Reset in place, as the signal handler holds this object's address. The reset clears the
    // parent too, so it is set again.
    seen_ = Seen{};
    seen_.parent = window_;
    Answer answer{&seen_, c.response, c.typed};
    const guint poller = g_timeout_add(10, answer_when_shown, &answer);
    webkit_web_view_evaluate_javascript(view_, c.script, -1, nullptr, nullptr, nullptr, on_evaluated, &seen_);
    const bool answered = run_until([this] { return seen_.result.has_value(); }, std::chrono::seconds(20));
    // After answering, the poller has removed itself, and removing its id again would be an error.
    // Unanswered, it must go before the ASSERT can leave the scope that holds its answer.
    if (seen_.dialogs == 0) g_source_remove(poller);
    ASSERT_TRUE(answered) << c.name << ": the page's script never went on";
    EXPECT_EQ(seen_.dialogs, 1) << c.name;
    EXPECT_EQ(seen_.returned_before_shown, true) << c.name << ": the dialog ran inside the engine's signal";
    EXPECT_EQ(seen_.title, texts.title) << c.name;
    EXPECT_EQ(seen_.message, c.message) << c.name;
    EXPECT_TRUE(seen_.modal) << c.name;
    EXPECT_TRUE(seen_.owned) << c.name;
    EXPECT_EQ(seen_.result, c.page_sees) << c.name;
    // The next case's poller takes any visible message dialog, so a leftover one would be answered
    // in place of the new one.
    EXPECT_TRUE(run_until([] { return visible_message_dialog() == nullptr; }, std::chrono::seconds(5)))
        << c.name << ": the answered dialog stays up";
  }
}

}  // namespace
}  // namespace zelk::platform
