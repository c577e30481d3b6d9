/*
 * Resolves which shell window a call acts on and reports window and monitor geometry as JSON,
 * multiplying GTK's application pixels by the widget's or monitor's scale factor. page_area and
 * frame_area read the GdkWindow when one exists and otherwise fall back to GtkWindow's own
 * position and size. The inner_* and outer_* readers are built on those two, and monitor_json
 * applies the same scaling to each monitor.
 */
#include "shell/gtk/families/gtk_window_geometry.h"

#include "shell/bridge/family_args.h"
#include "shell/gtk/gtk_app.h"

namespace corvane::shell::gtk {

namespace {

GdkWindow* gdk_of(GtkWindow* window) { return gtk_widget_get_window(GTK_WIDGET(window)); }

}  // namespace

Result<std::shared_ptr<GtkShellWindow>> find_window(GtkShellApp& app, std::string_view label) {
  for (const auto& window : app.windows()) {
    // A listed window that is no longer alive gives the error as well, so callers never get a dead
    // handle.
    if (window->label() == label && window->alive()) return window;
  }
  return error("no window labelled \"" + std::string(label) + "\"");
}

Result<std::shared_ptr<GtkShellWindow>> target_window(GtkShellApp& app, const Invoke& call) {
  auto label = target_label(call);
  // The label lookup's own error text is passed on unchanged.
  if (!label) return error(label.error());
  return find_window(app, *label);
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gdk_of(window);
  // No GdkWindow exists until the widget is realised, and an empty flag set is returned then.
  return gdk != nullptr ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }

GdkRectangle page_area(GtkWindow* window) {
  GdkRectangle area{};
  if (GdkWindow* gdk = gdk_of(window)) {
    // The origin is in root-window coordinates, so x and y place the content area on the screen,
    // not the frame around it.
    gdk_window_get_origin(gdk, &area.x, &area.y);
    area.width = gdk_window_get_width(gdk);
    area.height = gdk_window_get_height(gdk);
  } else {
    // This fallback runs before realisation and uses GTK's requested position and size.
    gtk_window_get_position(window, &area.x, &area.y);
    gtk_window_get_size(window, &area.width, &area.height);
  }
  return area;
}

GdkRectangle frame_area(GtkWindow* window) {
  GdkWindow* gdk = gdk_of(window);
  if (gdk == nullptr) return page_area(window);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return frame;
}

Json inner_position(GtkWindow* window) {
  const GdkRectangle area = page_area(window);
  const int scale = scale_of(window);
  // For example, a content origin of (100, 50) on a scale-2 display gives {x: 200, y: 100}.
  return position_json(area.x * scale, area.y * scale);
}

Json inner_size(GtkWindow* window) {
  const GdkRectangle area = page_area(window);
  const int scale = scale_of(window);
  return size_json(area.width * scale, area.height * scale);
}

Json outer_position(GtkWindow* window) {
  const GdkRectangle frame = frame_area(window);
  const int scale = scale_of(window);
  return position_json(frame.x * scale, frame.y * scale);
}

Json outer_size(GtkWindow* window) {
  const GdkRectangle frame = frame_area(window);
  const int scale = scale_of(window);
  return size_json(frame.width * scale, frame.height * scale);
}

Json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  // Monitor geometry is scaled by the monitor's own factor, not by a window's. A 1920x1080
  // geometry at scale 2 reports 3840x2160.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Json out = Json::object();
  out["name"] = model != nullptr ? Json(model) : Json(nullptr);
  out["position"] = position_json(area.x * scale, area.y * scale);
  out["size"] = size_json(area.width * scale, area.height * scale);
  // scaleFactor is written as a double even though GDK's factor is an integer.
  out["scaleFactor"] = static_cast<double>(scale);
  out["workArea"] = Json{{"position", position_json(work.x * scale, work.y * scale)},
                         {"size", size_json(work.width * scale, work.height * scale)}};
  return out;
}

}  // namespace corvane::shell::gtk
