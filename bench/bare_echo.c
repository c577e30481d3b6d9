/* bare_echo FOLDER SECONDS: a plain WebKitGTK script-message echo, the baseline of
 * bench/bridge_roundtrip.py. The page FOLDER/echo.html calls the handler "echo" for
 * SECONDS, then posts its calls per second to "done", which this program prints. */
#include <stdio.h>

#include "bare_files.h"

/* Echoes each message back unchanged, so a round trip measures only the bridge; returning TRUE
   claims the message, so the reply given here is the one the page's call receives. */
static gboolean on_echo(WebKitUserContentManager* manager, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

/* Runs once, when the page posts its calls per second: the text is printed and flushed, then the
   main loop ends so main can release its objects. */
static void on_done(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                    gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bare_echo FOLDER SECONDS\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = bare_context(argv[1]);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  /* Registered with a reply so the page's calls to "echo" can wait for an answer; NULL selects the
     default script world. */
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "done");
  g_signal_connect(manager, "script-message-received::done", G_CALLBACK(on_done), NULL);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", manager, NULL));
  GtkWidget* window = bare_window(view);
  /* The page reads its duration from this query; SECONDS goes in as text, not parsed here. */
  char* uri = g_strdup_printf("bare://localhost/echo.html?seconds=%s", argv[2]);
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  /* Released only after the loop ends, once "done" has been handled. */
  g_object_unref(manager);
  g_object_unref(context);
  return 0;
}
