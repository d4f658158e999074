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

void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const ScriptDialogTexts& texts) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  const std::string message = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM
                                  ? texts.leave_page_question
                                  : std::string(webkit_script_dialog_get_message(dialog));
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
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
  const bool accepted = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, accepted ? TRUE : FALSE);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && accepted) {
    webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(field)));
  }
  gtk_widget_destroy(box);
}

}  // namespace zelk::platform
