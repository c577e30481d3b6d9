/*
 * Builds one top-level GTK window holding a WebKit web view, configured from a window definition,
 * and passes its signals on to the window host. The constructor sets up the content manager,
 * settings, view and window, and connects each signal with this object as user data. map() then
 * loads the page and shows the window. The destroy handler nulls window_ and web_view_, and every
 * public operation checks this through alive_or_error before touching GTK. Navigation, window.open
 * and media permission requests are sorted against the host's own pages: ours stay in the view,
 * and handed-off addresses go to the user's default application.
 */
#include "shell/gtk/gtk_window.h"

#include <cstdio>
#include <string_view>

#include "platform/glib_ptr.h"
#include "shell/gtk/wayland_limits.h"
#include "shell/gtk/window_host.h"

namespace corvane::shell::gtk {

namespace {

// Scales each 0–255 channel to GDK's 0.0–1.0 range; for example, an alpha of 51 becomes 0.2.
GdkRGBA to_gdk(const manifest::Rgba& c) {
  return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

void paint_background(GtkWidget* window, const manifest::Rgba& c) {
  // Shown until the page paints its first frame.
  char css[96];
  // Prints RGB as integers and alpha scaled to three decimals, so alpha 128 prints as 0.502; the
  // longest rule, with 255 in each channel and 1.000, fits easily in 96 bytes.
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", c.r, c.g, c.b,
                c.a / 255.0);
  // adopt holds the creation reference until this function returns; the style context keeps its
  // own reference, so the provider stays in effect.
  auto provider = platform::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  // The error out-parameter is null, so a CSS parse failure is not reported here.
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  // Application priority places this rule above the theme's window background.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

GtkShellWindow::GtkShellWindow(WindowHost& host, const manifest::WindowDefinition& def)
    : host_(host), label_(def.label) {
  // The content manager must exist before both the bridge and the view, which are built on it. The
  // local reference is dropped at scope end, once the view holds its own.
  auto manager =
      platform::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The bridge gets the manager before the view exists; the view is handed to it later through
  // set_web_view.
  bridge_ = std::make_unique<PageBridge>(host, manager.get(), label_);

  // Settings are fixed at creation. JavaScript follows the definition's flag and developer extras
  // default to off. Media streams, WebRTC, MediaSource, clipboard access and playback without a
  // user gesture are enabled for every window.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", !def.javascript_disabled, "enable-developer-extras",
      def.devtools.value_or(false), "enable-media-stream", TRUE, "enable-webrtc", TRUE,
      "enable-mediasource", TRUE, "javascript-can-access-clipboard", TRUE,
      "media-playback-requires-user-gesture", FALSE, nullptr);
  // The engine's default user agent stays unless the definition names one.
  if (def.user_agent) webkit_settings_set_user_agent(settings, def.user_agent->c_str());

  // The view shares the host's web context and takes this window's content manager and settings.
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(),
                                           "user-content-manager", manager.get(), "settings",
                                           settings, nullptr));
  // The view now holds the settings, so the creation reference is released.
  g_object_unref(settings);
  // From here the bridge can reach the view; on_destroy sets it back to null.
  bridge_->set_web_view(web_view_);
  // Setting the view's own background keeps the chosen colour behind the page before its first
  // frame, alongside the window CSS applied further down.
  if (def.background_color) {
    GdkRGBA rgba = to_gdk(*def.background_color);
    webkit_web_view_set_background_color(web_view_, &rgba);
  }
  // The four view signals pass this object as user data to static handlers, which cast it back.
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(web_view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);

  // window_ is a borrowed pointer to a top-level that GTK keeps; on_destroy resets it to null.
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The label serves both as the widget name and as the window role.
  gtk_widget_set_name(GTK_WIDGET(window_), label_.c_str());
  gtk_window_set_role(window_, label_.c_str());
  gtk_window_set_title(window_, def.title.c_str());
  // This is only the initial size; the user may still resize within the hints below.
  gtk_window_set_default_size(window_, static_cast<int>(def.width), static_cast<int>(def.height));
  GdkGeometry geometry{};
  int hints = 0;
  // A missing minimum on one axis becomes 0, so min_width 400 alone gives a 400×0 minimum, with no
  // limit on height.
  if (def.min_width || def.min_height) {
    geometry.min_width = static_cast<int>(def.min_width.value_or(0));
    geometry.min_height = static_cast<int>(def.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (def.max_width || def.max_height) {
    // A missing maximum falls back to G_MAXSHORT (32767), so max_height 600 alone gives a
    // 32767×600 maximum.
    geometry.max_width = static_cast<int>(def.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(def.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Hints are applied only when at least one pair was given; otherwise the window stays
  // unconstrained.
  if (hints != 0) {
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  // Centering takes precedence over an explicit position, and a position is used only when both x
  // and y are set.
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
  // The same skip_taskbar flag also keeps the window out of pagers.
  gtk_window_set_skip_pager_hint(window_, def.skip_taskbar);
  gtk_window_set_accept_focus(window_, def.focusable);
  // Focus on map requires both flags, because a window that refuses focus should not take it when
  // shown.
  gtk_window_set_focus_on_map(window_, def.focus && def.focusable);
  // These states are requested before the window is mapped; GTK applies them when map() shows it.
  if (def.visible_on_all_workspaces) gtk_window_stick(window_);
  if (def.maximized) gtk_window_maximize(window_);
  if (def.fullscreen) gtk_window_fullscreen(window_);
  if (def.background_color) paint_background(GTK_WIDGET(window_), *def.background_color);
  // The app-wide default icon is used only when it has pixel data. RGBA rows are width*4 bytes, so
  // a 32 px icon has a row stride of 128.
  if (const auto& icon = host.app_record().default_window_icon; !icon.rgba.empty()) {
    // gdk_pixbuf_new_from_data wraps the icon's bytes without copying them and has no destroy
    // function, so the app record's buffer backs the icon.
    auto pixbuf = platform::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_icon(window_, pixbuf.get());
  }

  // The view becomes the window's only child.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  // delete-event lets the host veto closing; destroy marks this object dead.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  // A single handler serves both focus signals and reads the direction from the event.
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
}

// Kept separate from the constructor so that a shared_ptr owns the object before the page loads
// and signals start reaching the host. The host resolves the URL.
void GtkShellWindow::map(const manifest::WindowDefinition& def) {
  webkit_web_view_load_uri(web_view_, host_.page_url(def.url).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  // show_all has already made the web view visible, so a later show() of a window hidden here only
  // needs to show the top-level.
  if (!def.visible) gtk_widget_hide(GTK_WIDGET(window_));
  // The window is raised only when it is visible and both focus flags allow it.
  if (def.visible && def.focus && def.focusable) gtk_window_present(window_);
}

// Handlers are disconnected first, so the destroy triggered here cannot run on_destroy on an
// object being torn down. After a destroy from GTK, window_ is already null and nothing is left to
// do.
GtkShellWindow::~GtkShellWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

// Every public operation starts here, turning a call on a closed window into an error that names
// the label.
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

Result<void> GtkShellWindow::minimize() {
  if (auto alive = alive_or_error(); !alive) return alive;
  gtk_window_iconify(window_);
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
  // The error is rebuilt because Result<void> and Result<bool> are different types.
  if (auto alive = alive_or_error(); !alive) return error(alive.error());
  // When compositor_places_windows is true, an error is returned instead of the minimized_ flag
  // tracked from window-state events.
  if (compositor_places_windows(window_)) return error(std::string(kMinimizedUnknownOnWayland));
  return minimized_;
}

Result<bool> GtkShellWindow::is_visible() const {
  if (auto alive = alive_or_error(); !alive) return error(alive.error());
  // Reports GTK's visible flag, which show() and hide() set, not whether the window is actually on
  // screen.
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

// The host sees CloseRequested and may mark the event as prevented. Returning TRUE stops GTK from
// destroying the window; FALSE lets destroy follow.
gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent event(WindowEventKind::CloseRequested);
  window->host_.window_event(*window, event);
  return event.close_prevented() ? TRUE : FALSE;
}

// The pointers are cleared before the host is told, so any call the host makes in the meantime
// gets alive_or_error's error instead of a dead widget.
void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  window->bridge_->set_web_view(nullptr);
  WindowEvent event(WindowEventKind::Destroyed);
  window->host_.window_event(*window, event);
  // This must stay the last step; nothing on the object may be touched after it.
  window->host_.window_destroyed(window->label_);  // may delete this
}

gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // Only the iconified bit is read, so a window that is both maximized and iconified counts as
  // minimized.
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // Returning FALSE lets the event propagate to other handlers.
  return FALSE;
}

gboolean GtkShellWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent focus(event->in ? WindowEventKind::Focused : WindowEventKind::Unfocused);
  window->host_.window_event(*window, focus);
  return FALSE;
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  // Only navigation and new-window decisions are judged here; any other type, such as a response
  // decision, keeps WebKit's default by returning FALSE.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* window = static_cast<GtkShellWindow*>(self);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null URI is judged as the empty string.
  const Navigation outcome = navigation_for(uri != nullptr ? uri : "", window->host_.own_pages());
  // A new window of ours is opened through the web-view family, never by the engine.
  if (outcome == Navigation::Stay && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Only an in-view navigation to one of our pages proceeds; a new-window request is ignored
    // even when it targets our pages.
    return FALSE;
  }
  // Every other case is ignored in the view, and HandOff addresses go to the default application;
  // returning TRUE tells WebKit the decision was handled.
  webkit_policy_decision_ignore(decision);
  if (outcome == Navigation::HandOff) open_elsewhere(view, uri);
  return TRUE;
}

GtkWidget* GtkShellWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                     gpointer self) {
  // window.open asks for a web view here, with no policy decision before it. The engine
  // makes no window of its own: ours are opened through the web-view family.
  auto* window = static_cast<GtkShellWindow*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null URI, or any outcome other than HandOff, opens nothing.
  if (uri != nullptr && navigation_for(uri, window->host_.own_pages()) == Navigation::HandOff) {
    open_elsewhere(view, uri);
  }
  // Returning null tells WebKit that no view was created.
  return nullptr;
}

void GtkShellWindow::open_elsewhere(WebKitWebView* view, const char* uri) {
  // The user's own browser or mail program, as a link in a chat is expected to open.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view));
  // The launch context ties the launch to this view's display; adopt drops the local reference on
  // return.
  auto context =
      platform::GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
  // The URI is copied with g_strdup because WebKit owns the original; on_opened_elsewhere takes
  // the copy and frees it.
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                                          on_opened_elsewhere, g_strdup(uri));
}

void GtkShellWindow::on_opened_elsewhere(GObject*, GAsyncResult* result, gpointer uri) {
  // address only frees the copied URI when this callback returns.
  platform::GCharPtr address(static_cast<gchar*>(uri));
  // With no application for the scheme the link simply opens nothing, as the page asked
  // for nothing it could be told about.
  platform::GErrorPtr failure;
  // finish completes the async launch; any error is freed by failure and not reported.
  g_app_info_launch_default_for_uri_finish(result, platform::out(failure));
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // Only the committed stage counts, because by then the new document has replaced the old one.
  // The bridge resets first, then the host.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  window->bridge_->page_replaced();
  window->host_.page_replaced(window->label_);
}

gboolean GtkShellWindow::on_permission_request(WebKitWebView* view,
                                               WebKitPermissionRequest* request, gpointer self) {
  // Calls need the camera, the microphone and the screen; only our own pages get them.
  auto* window = static_cast<GtkShellWindow*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  // The view's current URI is checked against the host's own pages; a missing URI counts as
  // foreign.
  bool own_page = uri != nullptr && window->host_.own_pages().contains(uri);
  // Only user-media requests are decided here; other kinds return FALSE and are left to WebKit's
  // default handling.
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
