#include "platform/dialog.h"

#include <gtk/gtk.h>

namespace zelk::platform {
namespace {

// A second start shows its box before any window shell has set GTK up; without a display there
// is nobody to show it to.
int run_box(const std::string& caption, const std::string& text, GtkMessageType type, bool question) {
  if (!gtk_init_check(nullptr, nullptr)) return GTK_RESPONSE_NONE;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type,
                                             question ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", text.c_str());
  if (question) {
    // German labels whatever the locale says; "Ja" answers Return, as Windows' box does.
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Nein", GTK_RESPONSE_NO, "Ja", GTK_RESPONSE_YES, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the box vanish from the screen before the caller goes on.
  while (gtk_events_pending()) gtk_main_iteration();
  return response;
}

}  // namespace

void show_warning_message(const std::string& caption, const std::string& text) {
  (void)run_box(caption, text, GTK_MESSAGE_WARNING, false);
}

void show_information_message(const std::string& caption, const std::string& text) {
  (void)run_box(caption, text, GTK_MESSAGE_INFO, false);
}

bool ask_question(const std::string& caption, const std::string& text) {
  return run_box(caption, text, GTK_MESSAGE_QUESTION, true) == GTK_RESPONSE_YES;
}

bool can_show_boxes() { return gtk_init_check(nullptr, nullptr); }

}  // namespace zelk::platform
