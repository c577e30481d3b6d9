/*
 * Builds the GTK "window" command family. Queries read state from the target window's GtkWindow
 * and GDK objects, actions drive GTK's window calls, and steps forward to GtkShellWindow members
 * that report their own errors. Every per-window operation goes through on_window, which finds the
 * target and answers with the body's Json unless the body has already rejected. on_placed_window
 * adds a refusal wherever the compositor decides placement. The badge count is answered
 * asynchronously: a heap object keeps the responder until the session bus callback runs.
 */
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cctype>
#include <functional>
#include <string>

#include "platform/glib_ptr.h"
#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/launcher_badge.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_window_geometry.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/wayland_limits.h"

namespace corvane::shell::gtk {

namespace {

using Body = std::function<Json(GtkShellWindow&, Invoke&)>;

// An operation on the call's window, answered with what `body` gives unless `body` has
// already answered the call (with an error).
void on_window(OperationFamily& family, GtkShellApp& app, std::string operation, Body body) {
  // app is held by reference and body by value; the body may reject the call itself, and
  // answered() prevents a second answer from following it.
  family.on(std::move(operation), [&app, body](Invoke& call) {
    auto window = target_window(app, call);
    if (!window) return call.responder.reject(window.error());
    Json answer = body(**window, call);
    if (!call.responder.answered()) call.responder.resolve(answer);
  });
}

// An operation that needs what Wayland keeps from clients: there it answers `refusal`.
void on_placed_window(OperationFamily& family, GtkShellApp& app, std::string operation,
                      std::string_view refusal, Body body) {
  on_window(family, app, std::move(operation),
            [refusal, body](GtkShellWindow& window, Invoke& call) {
              // On such compositors the body never runs; the null returned here is dropped because
              // the call is already answered.
              if (compositor_places_windows(window.gtk_window())) {
                call.responder.reject(std::string(refusal));
                return Json(nullptr);
              }
              return body(window, call);
            });
}

// Tests one GDK state bit on its own, so MAXIMIZED reads true even when other bits such as FOCUSED
// are also set.
bool has(GtkWindow* window, GdkWindowState flag) { return (state_of(window) & flag) != 0; }

void toggle_maximized(GtkWindow* window) {
  if (has(window, GDK_WINDOW_STATE_MAXIMIZED)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

// The window manager gives focus to a request that is newer than the user's last action;
// a request without a time may only mark the window as wanting attention.
void present(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Only an X11 window can ask the server for its time; any other backend, or a window not yet
  // realized, falls back to the untimed present.
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(gdk));
  } else {
    gtk_window_present(window);
  }
}

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  // A realized window is matched by its GdkWindow; before that, the position GTK holds for the
  // window picks the monitor at that point.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    return gdk_display_get_monitor_at_window(display, gdk);
  }
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  return gdk_display_get_monitor_at_point(display, x, y);
}

void center(GtkWindow* window) {
  GdkMonitor* monitor = monitor_of(window);
  // With no monitor found, the window stays where it is.
  if (monitor == nullptr) return;
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  // The frame is centred in the monitor's work area. For example, a work area at x 0 with width
  // 1920 and a frame 800 wide gives x = 0 + (1920 - 800) / 2 = 560; y is found the same way.
  const GdkRectangle frame = frame_area(window);
  gtk_window_move(window, work.x + (work.width - frame.width) / 2,
                  work.y + (work.height - frame.height) / 2);
}

GdkDevice* pointer_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  return gdk_seat_get_pointer(gdk_display_get_default_seat(display));
}

// The window manager moves the window while the button stays down; started with the
// button already up, the window would stick to the pointer until the next click.
Json start_dragging(GtkShellWindow& shell_window, Invoke& call) {
  GtkWindow* window = shell_window.gtk_window();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDevice* pointer = pointer_of(window);
  GdkModifierType buttons{};
  // Without a GdkWindow the button state cannot be read, so an unrealized window is treated as
  // having no button held.
  if (gdk != nullptr) gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &buttons);
  if (gdk == nullptr || (buttons & GDK_BUTTON1_MASK) == 0) {
    call.responder.reject("the primary mouse button is not held, so the window is not moved");
    return nullptr;
  }
  int x = 0, y = 0;
  // The pointer's root coordinates start the drag, and the current event time orders the request
  // against the user's input.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
  // Null on success; on_window resolves with it because the call was not answered here.
  return nullptr;
}

Json monitor_at_point(GtkShellWindow& window, Invoke& call) {
  auto x = decode_arg<double>(call, "x", read_number);
  auto y = decode_arg<double>(call, "y", read_number);
  // Both coordinates are decoded before either is checked; when both fail, x's error is the one
  // reported.
  if (!x || !y) {
    call.responder.reject(!x ? x.error() : y.error());
    return nullptr;
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gtk_window()));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // The point is taken in device pixels, so each monitor's logical geometry is scaled by that
    // monitor's own factor. For example, a monitor at x 1920 with width 1920 and scale 2 covers x
    // from 3840 up to, but not including, 7680.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    if (*x >= area.x * scale && *x < (area.x + area.width) * scale && *y >= area.y * scale &&
        *y < (area.y + area.height) * scale) {
      return monitor_json(monitor);
    }
  }
  // A point on no monitor resolves with null.
  return nullptr;
}

Json all_monitors(GtkShellWindow& window, Invoke&) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gtk_window()));
  Json out = Json::array();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return out;
}

Json cursor_position(GtkShellWindow& window, Invoke&) {
  int x = 0, y = 0;
  // The pointer's logical position is turned into device pixels using the window's scale, not that
  // of the monitor under the pointer.
  gdk_device_get_position(pointer_of(window.gtk_window()), nullptr, &x, &y);
  const int scale = scale_of(window.gtk_window());
  return position_json(x * scale, y * scale);
}

Json theme(GtkShellWindow&, Invoke&) {
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  // Both properties are read in one g_object_get call; the theme name comes back as a newly
  // allocated string, which GCharPtr then owns.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &raw_name, nullptr);
  platform::GCharPtr name(raw_name);
  std::string lower = name ? name.get() : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Dark wins if the application prefers it or the theme name contains "dark" in any case; for
  // example, "Adwaita-Dark" lowercases to "adwaita-dark" and reads as dark.
  return prefer_dark || lower.find("dark") != std::string::npos ? "dark" : "light";
}

// The count goes out as the launcher-entry signal on the session bus; docks and panels
// that follow the convention show it on the application's icon.
struct BadgeSignal {
  // Copied from the call so the answer can still be sent after set_badge_count has returned.
  Responder responder;
  std::string object_path;
  std::string app_uri;
  LauncherBadge badge;

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    // Ownership is taken first, so the object is freed on every return below, including the
    // rejections and the catch.
    std::unique_ptr<BadgeSignal> self(static_cast<BadgeSignal*>(data));
    try {
      GError* raw = nullptr;
      auto bus = platform::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, &raw));
      platform::GErrorPtr failed(raw);
      if (!bus) {
        return self->responder.reject("the badge count needs the session bus: " +
                                      platform::error_text(failed));
      }
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
      // The properties carry the count and whether it is shown; together with app_uri they form
      // the signal's (sa{sv}) body.
      g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(self->badge.count));
      g_variant_builder_add(&properties, "{sv}", "count-visible",
                            g_variant_new_boolean(self->badge.visible));
      raw = nullptr;
      // A null destination broadcasts the signal to any listener on the bus; passing the builder
      // to g_variant_new ends it, so properties needs no separate clearing.
      const gboolean sent = g_dbus_connection_emit_signal(
          bus.get(), nullptr, self->object_path.c_str(),
          std::string(kLauncherEntryInterface).c_str(), std::string(kLauncherEntrySignal).c_str(),
          g_variant_new("(sa{sv})", self->app_uri.c_str(), &properties), &raw);
      failed.reset(raw);
      if (!sent) {
        return self->responder.reject("the badge count could not be sent: " +
                                      platform::error_text(failed));
      }
      self->responder.resolve(nullptr);
    } catch (const std::exception& e) {
      self->responder.reject(std::string("the badge count could not be sent: ") + e.what());
    }
  }
};

void set_badge_count(GtkShellApp& app, Invoke& call) {
  auto badge = decode_badge_count(call);
  if (!badge) return call.responder.reject(badge.error());
  const std::string& identifier = app.record().config.identifier;
  // Freed only in on_bus, which GLib calls once whether connecting succeeds or fails.
  auto* pending = new BadgeSignal{call.responder, launcher_object_path(identifier),
                                  launcher_app_uri(identifier), *badge};
  // Connecting may take a while the first time; the loop keeps running meanwhile.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &BadgeSignal::on_bus, pending);
}

}  // namespace

std::shared_ptr<CommandFamily> make_window_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("window");
  OperationFamily& f = *family;
  // query, action and step capture f and app by reference only while registering here; the
  // handlers they create copy their callables and hold app by reference.
  const auto query = [&](std::string operation, std::function<Json(GtkWindow*)> read) {
    on_window(f, app, std::move(operation),
              [read](GtkShellWindow& window, Invoke&) { return read(window.gtk_window()); });
  };
  const auto action = [&](std::string operation, std::function<void(GtkShellWindow&)> act) {
    on_window(f, app, std::move(operation), [act](GtkShellWindow& window, Invoke&) {
      act(window);
      return Json(nullptr);
    });
  };
  // A step of the shared window interface; its error is the call's answer.
  const auto step = [&](std::string operation, Result<void> (GtkShellWindow::*member)()) {
    on_window(f, app, std::move(operation), [member](GtkShellWindow& window, Invoke& call) {
      // On failure the step rejects the call itself; on success on_window resolves with null.
      if (auto done = (window.*member)(); !done) call.responder.reject(done.error());
      return Json(nullptr);
    });
  };

  // Queries.
  f.on("list_windows", [&app](Invoke& call) {
    // Windows that are no longer alive are skipped, so closed windows drop out of the list even
    // while the app still tracks them.
    Json labels = Json::array();
    for (const auto& window : app.windows()) {
      if (window->alive()) labels.push_back(window->label());
    }
    call.responder.resolve(labels);
  });
  // scale_of gives an integer, which is sent as a number; for example, 2 becomes 2.0.
  query("scale_factor", [](GtkWindow* w) { return Json(static_cast<double>(scale_of(w))); });
  const auto placed_query = [&](std::string operation, Json (*read)(GtkWindow*)) {
    on_placed_window(f, app, std::move(operation), kPlaceUnknownOnWayland,
                     [read](GtkShellWindow& window, Invoke&) { return read(window.gtk_window()); });
  };
  // Both positions depend on where the window sits, which Wayland does not tell clients; sizes do
  // not, so those are plain queries.
  placed_query("inner_position", inner_position);
  placed_query("outer_position", outer_position);
  query("inner_size", inner_size);
  query("outer_size", outer_size);
  query("is_fullscreen", [](GtkWindow* w) { return Json(has(w, GDK_WINDOW_STATE_FULLSCREEN)); });
  on_window(f, app, "is_minimized", [](GtkShellWindow& window, Invoke& call) {
    auto minimized = window.is_minimized();
    // On error the call is rejected, and the null returned is dropped by on_window.
    if (!minimized) call.responder.reject(minimized.error());
    return minimized ? Json(*minimized) : Json(nullptr);
  });
  query("is_maximized", [](GtkWindow* w) { return Json(has(w, GDK_WINDOW_STATE_MAXIMIZED)); });
  query("is_focused", [](GtkWindow* w) { return Json(gtk_window_is_active(w) != FALSE); });
  query("is_decorated", [](GtkWindow* w) { return Json(gtk_window_get_decorated(w) != FALSE); });
  query("is_resizable", [](GtkWindow* w) { return Json(gtk_window_get_resizable(w) != FALSE); });
  // The window manager maximises what it may resize, and minimises every normal window.
  query("is_maximizable", [](GtkWindow* w) { return Json(gtk_window_get_resizable(w) != FALSE); });
  query("is_minimizable", [](GtkWindow*) { return Json(true); });
  query("is_closable", [](GtkWindow* w) { return Json(gtk_window_get_deletable(w) != FALSE); });
  query("is_visible",
        [](GtkWindow* w) { return Json(gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE); });
  query("is_enabled",
        [](GtkWindow* w) { return Json(gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE); });
  query("is_always_on_top", [](GtkWindow* w) { return Json(has(w, GDK_WINDOW_STATE_ABOVE)); });
  query("title", [](GtkWindow* w) {
    const char* title = gtk_window_get_title(w);
    return Json(title != nullptr ? title : "");
  });
  query("current_monitor", [](GtkWindow* w) { return monitor_json(monitor_of(w)); });
  query("primary_monitor", [](GtkWindow* w) {
    return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w))));
  });
  on_window(f, app, "monitor_from_point", monitor_at_point);
  on_window(f, app, "available_monitors", all_monitors);
  // Reading the pointer's screen position needs what Wayland keeps from clients, so the call is
  // refused there.
  on_placed_window(f, app, "cursor_position", kCursorUnknownOnWayland, cursor_position);
  on_window(f, app, "theme", theme);
  f.on("activity_name", [](Invoke& call) {
    // answer_unsupported answers at once; no window is looked up for these two operations.
    answer_unsupported(call, "activities belong to mobile systems; a desktop window has none");
  });
  f.on("scene_identifier", [](Invoke& call) {
    answer_unsupported(call, "scenes belong to mobile systems; a desktop window has none");
  });

  // Actions.
  action("drag_zone_toggle_maximize", [](GtkShellWindow& window) {
    // As a title bar does: a window of fixed size is not maximised by a double click.
    if (gtk_window_get_resizable(window.gtk_window())) toggle_maximized(window.gtk_window());
  });
  // Unlike drag_zone_toggle_maximize, this toggles even a window of fixed size.
  action("toggle_maximize", [](GtkShellWindow& window) { toggle_maximized(window.gtk_window()); });
  action("maximize", [](GtkShellWindow& window) { gtk_window_maximize(window.gtk_window()); });
  action("unmaximize", [](GtkShellWindow& window) { gtk_window_unmaximize(window.gtk_window()); });
  action("minimize", [](GtkShellWindow& window) { gtk_window_iconify(window.gtk_window()); });
  // These three go through GtkShellWindow, whose failures become the call's answer.
  step("unminimize", &GtkShellWindow::unminimize);
  step("show", &GtkShellWindow::show);
  step("hide", &GtkShellWindow::hide);
  action("set_focus", [](GtkShellWindow& window) { present(window.gtk_window()); });
  // Moving the window is refused where the compositor places windows; elsewhere, center runs and
  // the call resolves with null.
  on_placed_window(f, app, "center", kCannotMoveOnWayland, [](GtkShellWindow& window, Invoke&) {
    center(window.gtk_window());
    return Json(nullptr);
  });
  // As the window manager's close: the application's close hook decides (the main window
  // only hides).
  action("close", [](GtkShellWindow& window) { gtk_window_close(window.gtk_window()); });
  // start_dragging rejects on its own when the button is up; on_window answers only in the other
  // case.
  on_window(f, app, "start_dragging", start_dragging);
  // The answer comes later from BadgeSignal::on_bus, not before this handler returns.
  f.on("set_badge_count", [&app](Invoke& call) { set_badge_count(app, call); });
  return family;
}

}  // namespace corvane::shell::gtk
