/* The files of one folder under the scheme "bare", for the bare WebKitGTK programs that
 * the benchmarks compare the application with. Nothing else: no policy, no compression. */
#pragma once

#include <string.h>
#include <webkit2/webkit2.h>

static const char* bare_content_type(const char* path) {
  static const struct {
    const char* suffix;
    const char* type;
  } types[] = {{".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
               {".png", "image/png"},  {".svg", "image/svg+xml"},  {".json", "application/json"}};
  for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
    if (g_str_has_suffix(path, types[i].suffix)) return types[i].type;
  }
  return "application/octet-stream";
}

static void bare_serve(WebKitURISchemeRequest* request, gpointer folder) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == NULL || strstr(path, "..") != NULL) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  char* file = g_build_filename((const char*)folder, path, NULL);
  char* content = NULL;
  gsize length = 0;
  GError* error = NULL;
  if (!g_file_get_contents(file, &content, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(content, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, bare_content_type(file));
  g_object_unref(stream);
  g_free(file);
}

/* A context whose pages come from `folder` at bare://localhost/. */
static WebKitWebContext* bare_context(const char* folder) {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", bare_serve, (gpointer)folder, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  return context;
}

/* A window of the main window's size, centred and without a frame, holding `view`. */
static GtkWidget* bare_window(WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1340, 860);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  return window;
}
