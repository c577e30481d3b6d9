#include "shell/gtk/gtk_scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "manifest/asset_response.h"
#include "platform/glib_ptr.h"
#include "shell/gtk/gtk_app.h"

namespace corvane::shell::gtk {

namespace {

// One request on its way: taken on the main thread, answered on a worker (decoding a
// large script takes a while), finished on the main thread again.
struct PendingRequest {
  const GtkShellApp* app;
  // One reference held until the answer is given on the main thread. The task that holds
  // this record may be finalised on the worker, where WebKit's objects must not be released.
  WebKitURISchemeRequest* request;
  std::string url;
  std::string requester_origin;
  manifest::AssetResponse response;

  ~PendingRequest() {
    if (request != nullptr) g_object_unref(request);
  }
};

void delete_pending(gpointer data) { delete static_cast<PendingRequest*>(data); }

void answer_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* pending = static_cast<PendingRequest*>(data);
  try {
    pending->response =
        manifest::answer_asset_request(pending->app->asset_decodes(), pending->url, kAppOrigin,
                                       pending->requester_origin, pending->app->html_step());
  } catch (const std::exception& e) {
    std::string text = std::string("internal error: ") + e.what();
    pending->response = manifest::AssetResponse{
        500,
        {{"Content-Type", "text/plain"}},
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())};
  }
  g_task_return_boolean(task, TRUE);
}

// The stream holds its own reference to the (possibly shared) decoded file, no copy.
void free_body(gpointer body) { delete static_cast<manifest::DecodedFile*>(body); }

void finish_on_main(GObject*, GAsyncResult* result, gpointer) {
  auto* pending = static_cast<PendingRequest*>(g_task_get_task_data(G_TASK(result)));
  manifest::AssetResponse& response = pending->response;

  auto* body = new manifest::DecodedFile(std::move(response.body));
  platform::GBytesPtr bytes(
      g_bytes_new_with_free_func((*body)->data(), (*body)->size(), free_body, body));
  gsize length = g_bytes_get_size(bytes.get());
  auto stream =
      platform::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = platform::GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(pending->request, answer.get());
  g_clear_object(&pending->request);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* app = static_cast<const GtkShellApp*>(data);
  auto* pending =
      new PendingRequest{app,
                         platform::GObjectPtr<WebKitURISchemeRequest>::retain(request).release(),
                         webkit_uri_scheme_request_get_uri(request),
                         "",
                         {}};
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    // Only our own pages may read our files from another origin (a development server).
    const char* page = webkit_web_view_get_uri(view);
    if (page != nullptr && app->own_pages().contains(page)) {
      pending->requester_origin = manifest::origin_of(page);
    }
  }
  GTask* task = g_task_new(nullptr, nullptr, finish_on_main, nullptr);
  g_task_set_task_data(task, pending, delete_pending);
  g_task_run_in_thread(task, answer_on_worker);
  g_object_unref(task);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const GtkShellApp& app) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_request,
                                         const_cast<GtkShellApp*>(&app), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace corvane::shell::gtk
