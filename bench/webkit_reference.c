/* The least WebKitGTK program that shows a page: a window of the app's size with one web view,
 * the reference for the app's memory and first start (bench/lean_programs.py).
 *
 *   zelk_webkit_reference URL [never]
 *
 * With "never" the web view draws without the GPU path, as the app's does. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void quit(GtkWidget* window, gpointer data) {
  (void)window;
  (void)data;
  gtk_main_quit();
}

int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && strcmp(argv[2], "never") != 0) || argc > 3) {
    fprintf(stderr, "usage: zelk_webkit_reference URL [never]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  WebKitSettings* settings = webkit_settings_new();
  if (argc == 3) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
