// The message boxes as the user sees them: caption, icon, text, and that they wait.
#include "platform/dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace zelk {
namespace {

struct Seen {
  int dialogs = 0;
  std::string title;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::string text;
  bool modal = false;
  bool owned = true;
};

// Runs inside the box's own loop: reads what is on screen, then presses OK.
gboolean inspect_and_close(gpointer data) {
  Seen& seen = *static_cast<Seen*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
    GtkMessageDialog* dialog = GTK_MESSAGE_DIALOG(item->data);
    ++seen.dialogs;
    seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
    gchar* text = nullptr;
    g_object_get(dialog, "message-type", &seen.type, "text", &text, nullptr);
    seen.text = text != nullptr ? text : "";
    g_free(text);
    seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    seen.owned = gtk_window_get_transient_for(GTK_WINDOW(dialog)) != nullptr;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

// First in this file: a second start shows its box before anything has set GTK up.
TEST(WarningMessage, ThePortTakenBoxNeedsNoShellBeforeIt) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  Seen seen;
  g_timeout_add(200, inspect_and_close, &seen);
  const std::string text =
      "ZelkVoice kann nicht starten, weil ein anderes Programm den Port 47812 belegt. Bitte dieses Programm "
      "beenden und ZelkVoice erneut starten.";
  platform::show_warning_message("ZelkVoice", text);

  EXPECT_EQ(seen.dialogs, 1);
  EXPECT_EQ(seen.title, "ZelkVoice");
  EXPECT_EQ(seen.type, GTK_MESSAGE_WARNING);
  EXPECT_EQ(seen.text, text);
  EXPECT_FALSE(seen.owned);
}

TEST(WarningMessage, ShowsTheGermanTextWithWarningIconAndCaptionUntilClosed) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
  Seen seen;
  g_timeout_add(200, inspect_and_close, &seen);
  const std::string text =
      "ZelkVoice kann die Web-Engine nicht starten. Bitte WebKitGTK installieren bzw. das System aktualisieren.";
  platform::show_warning_message("ZelkVoice", text);

  EXPECT_EQ(seen.dialogs, 1);
  EXPECT_EQ(seen.title, "ZelkVoice");
  EXPECT_EQ(seen.type, GTK_MESSAGE_WARNING);
  EXPECT_EQ(seen.text, text);
  EXPECT_TRUE(seen.modal);
  EXPECT_FALSE(seen.owned);
}

}  // namespace
}  // namespace zelk
