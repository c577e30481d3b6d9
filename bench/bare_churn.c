/* bare_churn FOLDER COUNT EVERY: the window churn of bench/call_limits.py in a plain
 * WebKitGTK program, its baseline. One window after the other, each with a web view of
 * its own (its own content manager, one script and one message handler, as the
 * application's windows have) showing FOLDER/child.html; when the page reports that it
 * ran, the window is destroyed and the next one made, while a main window stays open. After every
 * EVERY windows it prints "windows RSS-KiB" of this process; after COUNT windows it ends. */
#include <stdio.h>
#include <stdlib.h>

#include "bare_files.h"

typedef struct {
  WebKitWebContext* context;
  GtkWidget* window;
  int made;
  int count;
  int every;
} Churn;

static long rss_kib(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (status != NULL && fgets(line, sizeof line, status) != NULL) {
    if (sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  }
  if (status != NULL) fclose(status);
  return kib;
}

static void open_next(Churn* churn);

static gboolean next_window(gpointer data) {
  Churn* churn = data;
  if (churn->made % churn->every == 0) {
    printf("%d %ld\n", churn->made, rss_kib());
    fflush(stdout);
  }
  if (churn->made == churn->count) {
    gtk_main_quit();
  } else {
    open_next(churn);
  }
  return G_SOURCE_REMOVE;
}

/* Closed from the main loop, as the application closes a window on a later call. */
static gboolean close_window(gpointer data) {
  Churn* churn = data;
  GtkWidget* window = churn->window;
  churn->window = NULL;
  gtk_widget_destroy(window);
  ++churn->made;
  return next_window(churn);
}

static void on_ready(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                     gpointer data) {
  (void)manager;
  (void)result;
  g_idle_add(close_window, data);
}

static void open_next(Churn* churn) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new("window.bareChurn = true;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(manager, "ready");
  g_signal_connect(manager, "script-message-received::ready", G_CALLBACK(on_ready), churn);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", churn->context, "user-content-manager", manager, NULL));
  g_object_unref(manager);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  churn->window = window;
  char uri[96];
  snprintf(uri, sizeof uri, "bare://localhost/child.html?popout=1&n=%d", churn->made);
  webkit_web_view_load_uri(view, uri);
  gtk_widget_show_all(window);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: bare_churn FOLDER COUNT EVERY\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  Churn churn = {bare_context(argv[1]), NULL, 0, atoi(argv[2]), atoi(argv[3])};
  if (churn.count < 0 || churn.every <= 0) return 2;
  /* The application keeps its main window open through the churn; so does this. */
  WebKitWebView* main_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(churn.context));
  GtkWidget* main_window = bare_window(main_view);
  webkit_web_view_load_uri(main_view, "bare://localhost/child.html?main=1");
  gtk_widget_show_all(main_window);
  g_idle_add(next_window, &churn);
  gtk_main();
  g_object_unref(churn.context);
  return 0;
}
