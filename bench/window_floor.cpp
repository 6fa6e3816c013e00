// The floor for the window rows of `make bench`: a bare GTK window with a web view at WebKit's
// defaults showing one heading, timed by the same first-paint report as the app. With
// --no-compositing it draws without GL, as the app does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/window/first_paint.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  if (argc > 1 && std::strcmp(argv[1], "--no-compositing") == 0) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  gleanary::shell::report_first_paint_when_asked(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<h1>Gleanary</h1>", nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
