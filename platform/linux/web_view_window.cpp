// Window glue of the WebKitGTK view: the view in the main window, and the page's dialogs drawn
// over that window.
#include "platform/linux/web_view.h"

namespace zelk::platform {

void place_in_window(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show(widget);
  gtk_widget_grab_focus(widget);
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

namespace {

// What a shown dialog needs until it is answered: WebKit keeps the page's script waiting until
// webkit_script_dialog_close, so the app's own loop goes on meanwhile and nothing runs nested.
struct PendingDialog {
  WebKitScriptDialog* dialog;
  GtkWidget* field;
};

void answer(GtkDialog* box, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(pending->dialog);
  const bool accepted = response == GTK_RESPONSE_OK;
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(pending->dialog, accepted ? TRUE : FALSE);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && accepted) {
    webkit_script_dialog_prompt_set_text(pending->dialog, gtk_entry_get_text(GTK_ENTRY(pending->field)));
  }
  webkit_script_dialog_close(pending->dialog);
  gtk_widget_destroy(GTK_WIDGET(box));
}

// Also when the box goes unanswered with its window: the last reference closes the dialog.
void release(gpointer data, GClosure*) {
  auto* pending = static_cast<PendingDialog*>(data);
  webkit_script_dialog_unref(pending->dialog);
  delete pending;
}

}  // namespace

void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const ScriptDialogTexts& texts) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  const std::string message = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM
                                  ? texts.leave_page_question
                                  : std::string(webkit_script_dialog_get_message(dialog));
  GtkWidget* box =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), texts.title.c_str());
  GtkWidget* field = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    field = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(field), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), field);
    gtk_widget_show(field);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  auto* pending = new PendingDialog{webkit_script_dialog_ref(dialog), field};
  g_signal_connect_data(box, "response", G_CALLBACK(answer), pending, release, GConnectFlags{});
  gtk_widget_show(box);
}

}  // namespace zelk::platform
