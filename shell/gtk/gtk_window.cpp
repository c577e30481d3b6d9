#include "shell/gtk/gtk_window.h"

#include <cstdio>
#include <string_view>

#include "shell/bridge_key.h"
#include "shell/bridge_message.h"
#include "shell/bridge_script.h"
#include "shell/drag_zone_script.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_app.h"

namespace corvane::shell::gtk {

namespace {

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

GdkRGBA to_gdk(const manifest::Rgba& c) {
  return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

void paint_background(GtkWidget* window, const manifest::Rgba& c) {
  // Shown until the page paints its first frame.
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", c.r, c.g, c.b,
                c.a / 255.0);
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Keeps the web view's reply object and script context alive until the one answer.
class BridgeReply {
 public:
  BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GObjectPtr<JSCContext>::retain(context)) {}
  ~BridgeReply() { webkit_script_message_reply_unref(reply_); }
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;

  void send(const std::string& text) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShellApp& app, const manifest::WindowDefinition& def)
    : app_(app), label_(def.label) {
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_script(manager.get(), bridge_script(app.state().bridge_key));
  add_script(manager.get(), std::string(drag_zone_script()));
  for (const Plugin& plugin : app.state().plugins) {
    if (!plugin.page_script.empty()) add_script(manager.get(), plugin.page_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager.get(), std::string(kBridgeHandlerName).c_str(), nullptr);
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(manager.get(), signal.c_str(), G_CALLBACK(on_bridge_message), this);
  content_manager_ = GObjectPtr<WebKitUserContentManager>::retain(manager.get()).release();

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", !def.javascript_disabled, "enable-developer-extras",
      def.devtools.value_or(false), "enable-media-stream", TRUE, "enable-webrtc", TRUE,
      "enable-mediasource", TRUE, "javascript-can-access-clipboard", TRUE,
      "media-playback-requires-user-gesture", FALSE, nullptr);
  if (def.user_agent) webkit_settings_set_user_agent(settings, def.user_agent->c_str());

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                           "user-content-manager", manager.get(), "settings",
                                           settings, nullptr));
  g_object_unref(settings);
  if (def.background_color) {
    GdkRGBA rgba = to_gdk(*def.background_color);
    webkit_web_view_set_background_color(web_view_, &rgba);
  }
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(window_), label_.c_str());
  gtk_window_set_role(window_, label_.c_str());
  gtk_window_set_title(window_, def.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(def.width), static_cast<int>(def.height));
  GdkGeometry geometry{};
  int hints = 0;
  if (def.min_width || def.min_height) {
    geometry.min_width = static_cast<int>(def.min_width.value_or(0));
    geometry.min_height = static_cast<int>(def.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (def.max_width || def.max_height) {
    geometry.max_width = static_cast<int>(def.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(def.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  if (def.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  } else if (def.x && def.y) {
    gtk_window_move(window_, static_cast<int>(*def.x), static_cast<int>(*def.y));
  }
  gtk_window_set_decorated(window_, def.decorations);
  gtk_window_set_resizable(window_, def.resizable);
  gtk_window_set_deletable(window_, def.closable);
  gtk_window_set_keep_above(window_, def.always_on_top);
  gtk_window_set_keep_below(window_, def.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window_, def.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, def.skip_taskbar);
  gtk_window_set_accept_focus(window_, def.focusable);
  gtk_window_set_focus_on_map(window_, def.focus && def.focusable);
  if (def.visible_on_all_workspaces) gtk_window_stick(window_);
  if (def.maximized) gtk_window_maximize(window_);
  if (def.fullscreen) gtk_window_fullscreen(window_);
  if (def.background_color) paint_background(GTK_WIDGET(window_), *def.background_color);
  if (const auto& icon = app.record().default_window_icon; !icon.rgba.empty()) {
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_icon(window_, pixbuf.get());
  }

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
}

void GtkShellWindow::map(const manifest::WindowDefinition& def) {
  webkit_web_view_load_uri(web_view_, app_.page_url(def.url).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (!def.visible) gtk_widget_hide(GTK_WIDGET(window_));
  if (def.visible && def.focus && def.focusable) gtk_window_present(window_);
}

GtkShellWindow::~GtkShellWindow() {
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_object_unref(content_manager_);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

Result<void> GtkShellWindow::alive_or_error() const {
  if (window_ == nullptr) return error("the window " + label_ + " is closed");
  return success();
}

Result<void> GtkShellWindow::show() {
  if (auto alive = alive_or_error(); !alive) return alive;
  gtk_widget_show(GTK_WIDGET(window_));
  return success();
}

Result<void> GtkShellWindow::hide() {
  if (auto alive = alive_or_error(); !alive) return alive;
  gtk_widget_hide(GTK_WIDGET(window_));
  return success();
}

Result<void> GtkShellWindow::unminimize() {
  if (auto alive = alive_or_error(); !alive) return alive;
  gtk_window_deiconify(window_);
  return success();
}

Result<void> GtkShellWindow::set_focus() {
  if (auto alive = alive_or_error(); !alive) return alive;
  gtk_window_present(window_);
  return success();
}

Result<bool> GtkShellWindow::is_minimized() const {
  if (auto alive = alive_or_error(); !alive) return error(alive.error());
  return minimized_;
}

Result<bool> GtkShellWindow::is_visible() const {
  if (auto alive = alive_or_error(); !alive) return error(alive.error());
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent event(WindowEventKind::CloseRequested);
  window->app_.window_event(*window, event);
  return event.close_prevented() ? TRUE : FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  WindowEvent event(WindowEventKind::Destroyed);
  window->app_.window_event(*window, event);
  window->app_.window_destroyed(window->label_);  // may delete this
}

gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean GtkShellWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent focus(event->in ? WindowEventKind::Focused : WindowEventKind::Unfocused);
  window->app_.window_event(*window, focus);
  return FALSE;
}

gboolean GtkShellWindow::on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(value));
  auto fail = [&](const std::string& text) {
    answer->send(encode_bridge_answer(Answer{false, Json(text).dump()}));
  };
  try {
    if (!jsc_value_is_string(value)) {
      fail("bridge message: not a string");
      return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    auto message = decode_bridge_message(text.get());
    if (!message) {
      fail(message.error());
      return TRUE;
    }
    if (!keys_equal(message->key, window->app_.state().bridge_key)) {
      fail("bridge message: wrong key");
      return TRUE;
    }
    const char* uri =
        window->web_view_ != nullptr ? webkit_web_view_get_uri(window->web_view_) : nullptr;
    Invoke call{std::move(message->command),
                std::move(message->body),
                &window->app_,
                window->label_,
                window->label_,
                uri != nullptr ? uri : "",
                Responder([answer](Answer a) { answer->send(encode_bridge_answer(a)); })};
    window->app_.dispatcher().dispatch(call);
  } catch (const std::exception& e) {
    // Nothing may unwind into WebKit; the call still gets its one answer.
    fail(std::string("internal error: ") + e.what());
  }
  return TRUE;
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string_view uri = webkit_uri_request_get_uri(request);
  // A file dropped onto the window would otherwise replace the application's page.
  if (uri.starts_with("file:")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) window->app_.page_replaced(window->label_);
}

gboolean GtkShellWindow::on_permission_request(WebKitWebView* view,
                                               WebKitPermissionRequest* request, gpointer) {
  // Calls need the camera, the microphone and the screen; only our own pages get them.
  const char* uri = webkit_web_view_get_uri(view);
  bool own_page =
      uri != nullptr && std::string_view(uri).starts_with(std::string(kAppOrigin) + "/");
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    if (own_page) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace corvane::shell::gtk
