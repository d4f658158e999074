#include "platform/dialog.h"

#include <gtk/gtk.h>

namespace zelk::platform {

void show_warning_message(const std::string& caption, const std::string& text) {
  // A second start shows its box before any window shell has set GTK up; without a display there
  // is nobody to show it to.
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the box vanish from the screen before the caller goes on.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace zelk::platform
