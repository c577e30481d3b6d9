/*
 * Builds the GTK "webview" command family, where each window carries one web view under the
 * window's label. A new window starts from the application's main window definition with the
 * call's arguments laid over it. The other operations look up the target window and answer from
 * its GtkWindow or its WebKit view. position is refused where the compositor places windows, while
 * size is always answered.
 */
#include <vector>

#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/window_options.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_window_geometry.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_scheme.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/wayland_limits.h"

namespace corvane::shell::gtk {

namespace {

// Prefers the definition labelled "main", falls back to the first defined window, and gives null
// only when the config lists none.
const manifest::WindowDefinition* main_definition(const GtkShellApp& app) {
  const auto& windows = app.record().config.windows;
  for (const auto& def : windows) {
    if (def.label == "main") return &def;
  }
  return windows.empty() ? nullptr : &windows.front();
}

void create_webview_window(GtkShellApp& app, Invoke& call) {
  const manifest::WindowDefinition* base = main_definition(app);
  if (base == nullptr) {
    return call.responder.reject("the application defines no window to start from");
  }
  // The call's options are laid over the base definition; a bad option rejects the call before any
  // window is made.
  auto def = window_from_args(call, *base, app.own_pages());
  if (!def) return call.responder.reject(def.error());
  auto window = app.create_window(*def);
  if (!window) return call.responder.reject(window.error());
  // Resolves with null; no handle to the new window is returned to the page.
  call.responder.resolve(nullptr);
}

void toggle_devtools(GtkShellWindow& window) {
  WebKitWebView* view = window.web_view();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The inspector needs developer extras, so they are switched on at the first toggle and left on
  // afterwards.
  if (!webkit_settings_get_enable_developer_extras(settings)) {
    webkit_settings_set_enable_developer_extras(settings, TRUE);
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // A non-null inspector web view is taken to mean the inspector is open, so this call closes it;
  // otherwise it shows it.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

}  // namespace

std::shared_ptr<CommandFamily> make_webview_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("webview");
  family->on("create_webview_window", [&app](Invoke& call) { create_webview_window(app, call); });
  // Every window holds one web view of its own label.
  family->on("list_webviews", [&app](Invoke& call) {
    Json labels = Json::array();
    for (const auto& window : app.windows()) {
      if (window->alive()) labels.push_back(window->label());
    }
    call.responder.resolve(labels);
  });
  // on_webview captures family and app by reference but is used only while this function runs; the
  // handlers it registers copy body and hold app by reference.
  const auto on_webview = [&](std::string operation, auto body) {
    family->on(std::move(operation), [&app, body](Invoke& call) {
      auto window = target_window(app, call);
      if (!window) return call.responder.reject(window.error());
      call.responder.resolve(body(**window));
    });
  };
  // The web view fills its window, so it sits where the window's page area does.
  family->on("position", [&app](Invoke& call) {
    auto window = target_window(app, call);
    if (!window) return call.responder.reject(window.error());
    GtkWindow* gtk = (*window)->gtk_window();
    // Where the compositor places windows, their position cannot be read, so the call is refused
    // with kPlaceUnknownOnWayland instead of being answered with a coordinate.
    if (compositor_places_windows(gtk)) {
      return call.responder.reject(std::string(kPlaceUnknownOnWayland));
    }
    call.responder.resolve(inner_position(gtk));
  });
  on_webview("size", [](GtkShellWindow& w) { return inner_size(w.gtk_window()); });
  on_webview("toggle_devtools", [](GtkShellWindow& w) {
    toggle_devtools(w);
    return Json(nullptr);
  });
  return family;
}

}  // namespace corvane::shell::gtk
