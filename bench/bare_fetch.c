/* bare_fetch FILE: the concurrent fetches of bench/call_limits.py in a plain WebKitGTK
 * program, their baseline. FILE is read once into memory and served at bare://localhost/large
 * (every request answered from that one buffer); a page at bare://localhost/ fetches it. Each
 * line read from standard input is a number of fetches made at once by the page, each read to
 * its end without keeping it; when they are done, it prints "COUNT LENGTH MS" (LENGTH is the
 * one length every response had, -1 if they differed). It prints "ready" once the page is
 * there, and ends at the end of its input. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><meta charset=utf-8><title>bare fetch</title><script>\n"
    "async function drain(response) {\n"
    "  const reader = response.body.getReader();\n"
    "  let length = 0;\n"
    "  for (;;) {\n"
    "    const { done, value } = await reader.read();\n"
    "    if (done) return length;\n"
    "    length += value.length;\n"
    "  }\n"
    "}\n"
    "async function fetchMany(count) {\n"
    "  const started = performance.now();\n"
    "  const lengths = await Promise.all(\n"
    "    Array.from({ length: count }, () => fetch('/large').then(drain)));\n"
    "  const one = new Set(lengths).size === 1 ? lengths[0] : -1;\n"
    "  window.webkit.messageHandlers.done.postMessage(\n"
    "    `${count} ${one} ${Math.round(performance.now() - started)}`);\n"
    "}\n"
    "window.webkit.messageHandlers.done.postMessage('ready');\n"
    "</script>\n";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  GBytes* large = data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  GInputStream* stream = NULL;
  gint64 length = 0;
  const char* type = "text/html";
  if (path != NULL && strcmp(path, "/large") == 0) {
    stream = g_memory_input_stream_new_from_bytes(large);
    length = (gint64)g_bytes_get_size(large);
    type = "text/javascript";
  } else {
    stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
    length = sizeof kPage - 1;
  }
  webkit_uri_scheme_request_finish(request, stream, length, type);
  g_object_unref(stream);
}

static void on_done(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                    gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
}

static gboolean on_input(GIOChannel* input, GIOCondition condition, gpointer data) {
  (void)condition;
  char* line = NULL;
  if (g_io_channel_read_line(input, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  char script[64];
  snprintf(script, sizeof script, "fetchMany(%d)", atoi(line));
  g_free(line);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data), script, -1, NULL, NULL, NULL, NULL,
                                      NULL);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_fetch FILE\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  char* content = NULL;
  gsize size = 0;
  GError* error = NULL;
  if (!g_file_get_contents(argv[1], &content, &size, &error)) {
    fprintf(stderr, "bare_fetch: %s\n", error->message);
    return 1;
  }
  GBytes* large = g_bytes_new_take(content, size);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve, large, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "done");
  g_signal_connect(manager, "script-message-received::done", G_CALLBACK(on_done), NULL);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", manager, NULL));
  g_object_unref(manager);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1340, 860);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bare://localhost/");
  gtk_widget_show_all(window);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, view);
  gtk_main();
  g_io_channel_unref(input);
  gtk_widget_destroy(window);
  g_object_unref(context);
  g_bytes_unref(large);
  return 0;
}
