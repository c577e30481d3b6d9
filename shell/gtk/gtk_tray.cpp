#include "shell/gtk/gtk_tray.h"

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_app.h"

// GtkStatusIcon is deprecated in GTK 3 but is the one API that reaches the XEmbed system
// tray and reports presses and releases with their buttons.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace corvane::shell::gtk {

GtkMenuItemHandle::GtkMenuItemHandle(std::string id, const std::string& text, bool enabled,
                                     std::optional<std::string> accelerator)
    : id_(std::move(id)), accelerator_(std::move(accelerator)) {
  item_ = gtk_menu_item_new_with_label(text.c_str());
  g_object_ref_sink(item_);
  gtk_widget_set_sensitive(item_, enabled);
  g_object_set_data_full(G_OBJECT(item_), "corvane-id", g_strdup(id_.c_str()), g_free);
  gtk_widget_show(item_);
}

GtkMenuItemHandle::~GtkMenuItemHandle() { g_object_unref(item_); }

std::string GtkMenuItemHandle::text() const {
  return gtk_menu_item_get_label(GTK_MENU_ITEM(item_));
}

bool GtkMenuItemHandle::enabled() const { return gtk_widget_get_sensitive(item_); }

GtkMenuHandle::GtkMenuHandle(std::vector<std::shared_ptr<MenuItem>> items)
    : items_(std::move(items)) {
  menu_ = GTK_MENU(gtk_menu_new());
  g_object_ref_sink(menu_);
  for (const auto& item : items_) {
    if (auto* gtk_item = dynamic_cast<GtkMenuItemHandle*>(item.get())) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_item->widget());
    }
  }
}

GtkMenuHandle::~GtkMenuHandle() {
  gtk_widget_destroy(GTK_WIDGET(menu_));
  g_object_unref(menu_);
}

GtkTrayIcon::GtkTrayIcon(GtkShellApp& app, TrayIconSpec spec) : app_(app), spec_(std::move(spec)) {
  icon_ = gtk_status_icon_new();
  if (spec_.icon && !spec_.icon->rgba.empty()) {
    const manifest::Image& image = *spec_.icon;
    // The pixels are constant data that outlive the icon, so they are referenced.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf.get());
  }
  if (spec_.tooltip) gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip->c_str());
  if (spec_.title) gtk_status_icon_set_title(icon_, spec_.title->c_str());
  gtk_status_icon_set_name(icon_, spec_.id.c_str());
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
  if (auto* menu = dynamic_cast<GtkMenuHandle*>(spec_.menu.get())) {
    for (const auto& item : menu->items()) {
      if (auto* gtk_item = dynamic_cast<GtkMenuItemHandle*>(item.get())) {
        g_signal_connect(gtk_item->widget(), "activate", G_CALLBACK(on_item_activate), this);
      }
    }
  }
  gtk_status_icon_set_visible(icon_, TRUE);
}

GtkTrayIcon::~GtkTrayIcon() {
  if (auto* menu = dynamic_cast<GtkMenuHandle*>(spec_.menu.get())) {
    for (const auto& item : menu->items()) {
      if (auto* gtk_item = dynamic_cast<GtkMenuItemHandle*>(item.get())) {
        g_signal_handlers_disconnect_by_data(gtk_item->widget(), this);
      }
    }
  }
  g_signal_handlers_disconnect_by_data(icon_, this);
  g_object_unref(icon_);
}

gboolean GtkTrayIcon::on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<GtkTrayIcon*>(self);
  TrayIconEvent tray_event{};
  tray_event.id = tray->spec_.id;
  tray_event.position = Position{event->x_root, event->y_root};
  GdkRectangle area{};
  if (gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr)) {
    tray_event.rect = Rect{Position{double(area.x), double(area.y)}, double(area.width),
                           double(area.height)};
  }
  switch (event->button) {
    case 1:
      tray_event.button = MouseButton::Left;
      break;
    case 2:
      tray_event.button = MouseButton::Middle;
      break;
    case 3:
      tray_event.button = MouseButton::Right;
      break;
    default:
      return FALSE;
  }
  if (event->type == GDK_2BUTTON_PRESS) {
    tray_event.kind = TrayIconEventKind::DoubleClick;
  } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
    tray_event.kind = TrayIconEventKind::Click;
    tray_event.button_state =
        event->type == GDK_BUTTON_PRESS ? MouseButtonState::Down : MouseButtonState::Up;
  } else {
    return FALSE;
  }

  auto* menu = dynamic_cast<GtkMenuHandle*>(tray->spec_.menu.get());
  bool opens_menu = tray_event.button == MouseButton::Right ||
                    (tray_event.button == MouseButton::Left && tray->spec_.menu_on_left_click);
  if (menu != nullptr && opens_menu && event->type == GDK_BUTTON_PRESS) {
    gtk_menu_popup_at_pointer(menu->widget(), reinterpret_cast<GdkEvent*>(event));
  }
  if (tray->spec_.on_tray_icon_event) tray->spec_.on_tray_icon_event(tray->app_, tray_event);
  tray->app_.run_event(RunEvent{RunEventKind::TrayIconEvent});
  return TRUE;
}

void GtkTrayIcon::on_item_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<GtkTrayIcon*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "corvane-id"));
  MenuEvent event{id != nullptr ? id : ""};
  if (tray->spec_.on_menu_event) tray->spec_.on_menu_event(tray->app_, event);
  tray->app_.run_event(RunEvent{RunEventKind::MenuEvent});
}

}  // namespace corvane::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
