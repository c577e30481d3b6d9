/* bare_webview FOLDER: the start page in a plain WebKitGTK window, the baseline of
 * bench/startup.py. FOLDER is the web build (ui/assets); the page is its index.html. */
#include <stdio.h>

#include "bare_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_webview FOLDER\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = bare_context(argv[1]);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  GtkWidget* window = bare_window(view);
  webkit_web_view_load_uri(view, "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
