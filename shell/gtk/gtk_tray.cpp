#include "shell/gtk/gtk_tray.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "platform/glib_ptr.h"
#include "shell/families/argb_pixmap.h"
#include "shell/gtk/gtk_app.h"

// GtkStatusIcon is deprecated in GTK 3 but is the one API that reaches the XEmbed system
// tray and reports presses and releases with their buttons.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace corvane::shell::gtk {

namespace {

constexpr int kMenuIconSize = 16;

GtkWidget* new_item_widget(MenuItemKind kind, const std::string& text) {
  switch (kind) {
    case MenuItemKind::Check:
      return gtk_check_menu_item_new_with_label(text.c_str());
    case MenuItemKind::Separator:
      return gtk_separator_menu_item_new();
    case MenuItemKind::Normal:
    case MenuItemKind::Submenu:
      break;
  }
  return gtk_menu_item_new_with_label(text.c_str());
}

constexpr const char* kProgramChangeKey = "corvane-program-change";

}  // namespace

GtkMenuItemHandle::GtkMenuItemHandle(std::string id, const std::string& text, bool enabled,
                                     std::optional<std::string> accelerator)
    : GtkMenuItemHandle(MenuItemKind::Normal, std::move(id), text, enabled, std::nullopt, false,
                        nullptr) {
  accelerator_ = std::move(accelerator);
}

GtkMenuItemHandle::GtkMenuItemHandle(MenuItemKind kind, std::string id, const std::string& text,
                                     bool enabled, std::optional<std::string> accelerator,
                                     bool checked, std::shared_ptr<GtkMenuHandle> submenu)
    : id_(std::move(id)), kind_(kind), submenu_(std::move(submenu)) {
  item_ = new_item_widget(kind, text);
  g_object_ref_sink(item_);
  if (kind != MenuItemKind::Separator) label_ = gtk_bin_get_child(GTK_BIN(item_));
  gtk_widget_set_sensitive(item_, enabled);
  g_object_set_data_full(G_OBJECT(item_), "corvane-id", g_strdup(id_.c_str()), g_free);
  if (kind == MenuItemKind::Check) {
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item_), checked);
  }
  if (kind == MenuItemKind::Submenu && submenu_) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item_), GTK_WIDGET(submenu_->widget()));
  }
  if (accelerator) (void)set_accelerator(std::move(accelerator));
  gtk_widget_show(item_);
}

GtkMenuItemHandle::~GtkMenuItemHandle() {
  // An item takes its submenu down with it; the submenu's handle may live on.
  if (submenu_) gtk_menu_item_set_submenu(GTK_MENU_ITEM(item_), nullptr);
  g_object_unref(item_);
}

std::string GtkMenuItemHandle::text() const {
  return label_ != nullptr ? gtk_label_get_text(GTK_LABEL(label_)) : "";
}

bool GtkMenuItemHandle::enabled() const { return gtk_widget_get_sensitive(item_); }

void GtkMenuItemHandle::set_text(const std::string& text) {
  if (label_ != nullptr) gtk_label_set_text(GTK_LABEL(label_), text.c_str());
}

void GtkMenuItemHandle::set_enabled(bool enabled) { gtk_widget_set_sensitive(item_, enabled); }

Result<void> GtkMenuItemHandle::set_accelerator(std::optional<std::string> accelerator) {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
  if (accelerator) {
    gtk_accelerator_parse(accelerator->c_str(), &key, &modifiers);
    if (key == 0) return error("the toolkit knows no shortcut \"" + *accelerator + "\"");
  }
  if (label_ != nullptr && GTK_IS_ACCEL_LABEL(label_)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label_), key, modifiers);
  }
  accelerator_ = std::move(accelerator);
  return success();
}

bool GtkMenuItemHandle::changed_by_program(GtkMenuItem* item) {
  return g_object_get_data(G_OBJECT(item), kProgramChangeKey) != nullptr;
}

bool GtkMenuItemHandle::checked() const {
  return kind_ == MenuItemKind::Check && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_));
}

void GtkMenuItemHandle::set_checked(bool checked) {
  if (kind_ != MenuItemKind::Check) return;
  // Ticking a check item activates it; the mark tells the activation handlers apart from
  // a user's click. (GLib blocks no handlers matched by their signal alone.)
  g_object_set_data(G_OBJECT(item_), kProgramChangeKey, item_);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item_), checked);
  g_object_set_data(G_OBJECT(item_), kProgramChangeKey, nullptr);
}

void GtkMenuItemHandle::set_icon(GdkPixbuf* icon) {
  if (label_ == nullptr) return;
  if (image_ == nullptr) {
    // The label moves into a box with the picture before it.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    image_ = gtk_image_new();
    g_object_ref(label_);
    gtk_container_remove(GTK_CONTAINER(item_), label_);
    gtk_box_pack_start(GTK_BOX(box), image_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label_, TRUE, TRUE, 0);
    g_object_unref(label_);
    gtk_container_add(GTK_CONTAINER(item_), box);
    gtk_widget_show(label_);
    gtk_widget_show(box);
  }
  if (icon == nullptr) {
    gtk_image_clear(GTK_IMAGE(image_));
    gtk_widget_hide(image_);
    return;
  }
  const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
  if (width > kMenuIconSize || height > kMenuIconSize) {
    const double scale = double(kMenuIconSize) / std::max(width, height);
    auto scaled = platform::GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(icon, std::max(1, int(width * scale)),
                                std::max(1, int(height * scale)), GDK_INTERP_BILINEAR));
    gtk_image_set_from_pixbuf(GTK_IMAGE(image_), scaled.get());
  } else {
    gtk_image_set_from_pixbuf(GTK_IMAGE(image_), icon);
  }
  gtk_widget_show(image_);
}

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
  // The items are taken out first: destroying a menu destroys what it holds, and an item
  // may live on in the page's hands or in another menu.
  for (const auto& item : items_) {
    if (auto* gtk_item = dynamic_cast<GtkMenuItemHandle*>(item.get())) {
      if (gtk_widget_get_parent(gtk_item->widget()) == GTK_WIDGET(menu_)) {
        gtk_container_remove(GTK_CONTAINER(menu_), gtk_item->widget());
      }
    }
  }
  gtk_widget_destroy(GTK_WIDGET(menu_));
  g_object_unref(menu_);
}

void GtkMenuHandle::insert(std::size_t position, std::shared_ptr<GtkMenuItemHandle> item) {
  position = std::min(position, items_.size());
  gtk_menu_shell_insert(GTK_MENU_SHELL(menu_), item->widget(), static_cast<gint>(position));
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
}

std::shared_ptr<MenuItem> GtkMenuHandle::remove_at(std::size_t position) {
  if (position >= items_.size()) return nullptr;
  std::shared_ptr<MenuItem> item = items_[position];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  if (auto* gtk_item = dynamic_cast<GtkMenuItemHandle*>(item.get())) {
    gtk_container_remove(GTK_CONTAINER(menu_), gtk_item->widget());
  }
  return item;
}

bool GtkMenuHandle::remove(const MenuItem* item) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const std::shared_ptr<MenuItem>& held) { return held.get() == item; });
  if (it == items_.end()) return false;
  return remove_at(static_cast<std::size_t>(it - items_.begin())) != nullptr;
}

bool GtkMenuHandle::attached() const { return gtk_menu_get_attach_widget(menu_) != nullptr; }

namespace {

StatusNotifierPixmap pixmap_of(GdkPixbuf* pixbuf) {
  StatusNotifierPixmap pixmap;
  if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return pixmap;
  pixmap.width = gdk_pixbuf_get_width(pixbuf);
  pixmap.height = gdk_pixbuf_get_height(pixbuf);
  pixmap.argb = argb_pixmap(gdk_pixbuf_read_pixels(pixbuf), pixmap.width, pixmap.height,
                            static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)),
                            gdk_pixbuf_get_n_channels(pixbuf));
  return pixmap;
}

}  // namespace

GtkTrayIcon::GtkTrayIcon(GtkShellApp& app, TrayIconOptions desc)
    : app_(app), spec_(std::move(desc)) {
  const manifest::AppRecord& record = app_.record();
  // The host's icon bears the application's own id; a page's icons are told apart by theirs.
  std::string item_id = record.config.identifier;
  if (spec_.id != "main") item_id += "-" + spec_.id;
  StatusNotifierItem::Callbacks callbacks;
  callbacks.on_action = [this](StatusNotifierAction action, int x, int y) {
    on_item_action(action, x, y);
  };
  callbacks.on_shown_changed = [this] { update_form(); };
  item_ = std::make_unique<StatusNotifierItem>(
      std::move(item_id), spec_.title.value_or(record.config.product_name), std::move(callbacks));

  if (spec_.icon && !spec_.icon->rgba.empty()) {
    const manifest::Image& image = *spec_.icon;
    // The pixels are constant data that outlive the icon, so they are referenced.
    picture_.reset(gdk_pixbuf_new_from_data(
        image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
    item_->set_icon(pixmap_of(picture_.get()));
  }
  if (spec_.tooltip) item_->set_tooltip(*spec_.tooltip);
  connect_menu_items();
  export_menu();
  update_form();
}

GtkTrayIcon::~GtkTrayIcon() {
  disconnect_menu_items();
  item_.reset();
  drop_status_icon();
}

namespace {

bool x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

bool x11_tray_present() {
  if (!x11_display()) return false;
  GdkDisplay* display = gdk_display_get_default();
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" +
      std::to_string(gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display)));
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_xatom_by_name_for_display(
                                                               display, selection.c_str())) != None;
}

}  // namespace

bool GtkTrayIcon::coming() const {
  if (!visible_ || shown()) return false;
  return item_->deciding() || (status_icon_ && x11_tray_present());
}

bool GtkTrayIcon::shown() const {
  return visible_ &&
         (item_->shown() || (status_icon_ && gtk_status_icon_is_embedded(status_icon_.get())));
}

void GtkTrayIcon::update_form() {
  // The status icon is made and dropped rather than hidden and shown again: GTK's tray
  // plug, once withdrawn and mapped anew, thaws its window's updates once too often (a
  // Gdk-CRITICAL under every X11 tray).
  // Only an X11 display has the XEmbed tray it lives in: elsewhere it would have nothing
  // to draw into, and its image updates fail a run of assertions.
  const bool wanted = visible_ && !item_->shown() && !item_->deciding() && x11_display();
  if (wanted && !status_icon_) make_status_icon();
  if (!wanted && status_icon_) drop_status_icon();
  const bool now = shown();
  if (now == was_shown_) return;
  was_shown_ = now;
  app_.tray_shown_changed();
}

void GtkTrayIcon::make_status_icon() {
  status_icon_.reset(gtk_status_icon_new());
  GtkStatusIcon* icon = status_icon_.get();
  if (picture_) gtk_status_icon_set_from_pixbuf(icon, picture_.get());
  if (spec_.tooltip) gtk_status_icon_set_tooltip_text(icon, spec_.tooltip->c_str());
  if (spec_.title) gtk_status_icon_set_title(icon, spec_.title->c_str());
  name_plug();
  g_signal_connect(icon, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon, "notify::embedded", G_CALLBACK(on_embedded), this);
}

void GtkTrayIcon::drop_status_icon() {
  if (!status_icon_) return;
  // The last reference takes the tray plug down with it.
  g_signal_handlers_disconnect_by_data(status_icon_.get(), this);
  status_icon_.reset();
}

void GtkTrayIcon::on_embedded(GObject*, GParamSpec*, gpointer self) {
  auto* tray = static_cast<GtkTrayIcon*>(self);
  // A new tray embeds a new window.
  tray->name_plug();
  tray->update_form();
}

void GtkTrayIcon::name_plug() {
  // The icon's window is named after its id, as gtk_status_icon_set_name() would: that
  // call unrealizes and realizes the tray plug again, with the same fault as above. The
  // class hint on the window says the same without it.
  GdkDisplay* display = gdk_display_get_default();
  if (!status_icon_ || display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  const guint32 window = gtk_status_icon_get_x11_window_id(status_icon_.get());
  if (window == 0) return;
  std::string name = spec_.id;
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(GDK_DISPLAY_XDISPLAY(display), window, &hint);
}

void GtkTrayIcon::export_menu() {
  auto* menu = dynamic_cast<GtkMenuHandle*>(spec_.menu.get());
  item_->set_menu(menu != nullptr ? menu->widget() : nullptr);
  item_->set_item_is_menu(menu != nullptr && spec_.menu_on_left_click);
}

void GtkTrayIcon::set_menu_on_left_click(bool on_left_click) {
  spec_.menu_on_left_click = on_left_click;
  export_menu();
}

void GtkTrayIcon::connect_menu_items() {
  // The menu's own items report to the icon's menu handler; a menu whose items report
  // elsewhere (a page's) needs no handler here.
  if (!spec_.on_menu_event) return;
  if (auto* menu = dynamic_cast<GtkMenuHandle*>(spec_.menu.get())) {
    for (const auto& item : menu->items()) {
      if (auto* gtk_item = dynamic_cast<GtkMenuItemHandle*>(item.get())) {
        g_signal_connect(gtk_item->widget(), "activate", G_CALLBACK(on_item_activate), this);
      }
    }
  }
}

void GtkTrayIcon::disconnect_menu_items() {
  if (auto* menu = dynamic_cast<GtkMenuHandle*>(spec_.menu.get())) {
    for (const auto& item : menu->items()) {
      if (auto* gtk_item = dynamic_cast<GtkMenuItemHandle*>(item.get())) {
        g_signal_handlers_disconnect_by_data(gtk_item->widget(), this);
      }
    }
  }
}

void GtkTrayIcon::set_icon(GdkPixbuf* icon) {
  spec_.icon.reset();
  picture_ = platform::GObjectPtr<GdkPixbuf>::retain(icon);
  if (status_icon_) gtk_status_icon_set_from_pixbuf(status_icon_.get(), icon);
  item_->set_icon(pixmap_of(icon));
}

void GtkTrayIcon::set_tooltip(const std::optional<std::string>& tooltip) {
  spec_.tooltip = tooltip;
  if (status_icon_) {
    gtk_status_icon_set_tooltip_text(status_icon_.get(), tooltip ? tooltip->c_str() : nullptr);
  }
  item_->set_tooltip(tooltip.value_or(""));
}

void GtkTrayIcon::set_title(const std::optional<std::string>& title) {
  spec_.title = title;
  if (status_icon_) gtk_status_icon_set_title(status_icon_.get(), title ? title->c_str() : "");
  item_->set_title(title.value_or(app_.record().config.product_name));
}

void GtkTrayIcon::set_visible(bool visible) {
  visible_ = visible;
  item_->set_active(visible);
  update_form();
}

void GtkTrayIcon::set_menu(std::shared_ptr<Menu> menu) {
  disconnect_menu_items();
  spec_.menu = std::move(menu);
  connect_menu_items();
  export_menu();
}

gboolean GtkTrayIcon::on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<GtkTrayIcon*>(self);
  TrayIconEvent tray_event{};
  tray_event.id = tray->spec_.id;
  tray_event.position = Position{event->x_root, event->y_root};
  GdkRectangle area{};
  if (gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr)) {
    tray_event.rect =
        Rect{Position{double(area.x), double(area.y)}, double(area.width), double(area.height)};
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
  tray->deliver(tray_event);
  return TRUE;
}

void GtkTrayIcon::deliver(const TrayIconEvent& event) {
  // The handler may remove this very icon; what it needs is copied first.
  GtkShellApp& app = app_;
  TrayIconHandler handler = spec_.on_tray_icon_event;
  if (handler) handler(app, event);
  app.run_event(RunEvent{RunEventKind::TrayIconEvent});
}

void GtkTrayIcon::on_item_action(StatusNotifierAction action, int x, int y) {
  // A panel reports a whole click, after the button came up; it is told as a press and a
  // release, like the X11 tray's. The panel opens the exported menu on its own.
  TrayIconEvent event{};
  event.kind = TrayIconEventKind::Click;
  event.id = spec_.id;
  event.position = Position{double(x), double(y)};
  switch (action) {
    case StatusNotifierAction::Activate:
      event.button = MouseButton::Left;
      break;
    case StatusNotifierAction::SecondaryActivate:
      event.button = MouseButton::Middle;
      break;
    case StatusNotifierAction::ContextMenu:
      event.button = MouseButton::Right;
      break;
  }
  event.button_state = MouseButtonState::Down;
  TrayIconEvent release = event;
  release.button_state = MouseButtonState::Up;
  // Either delivery may remove this icon: the second goes through the application, which
  // outlives it.
  GtkShellApp& app = app_;
  TrayIconHandler handler = spec_.on_tray_icon_event;
  for (const TrayIconEvent* each : {&event, &release}) {
    if (handler) handler(app, *each);
    app.run_event(RunEvent{RunEventKind::TrayIconEvent});
  }
}

void GtkTrayIcon::on_item_activate(GtkMenuItem* item, gpointer self) {
  if (GtkMenuItemHandle::changed_by_program(item)) return;
  auto* tray = static_cast<GtkTrayIcon*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "corvane-id"));
  MenuEvent event{id != nullptr ? id : ""};
  GtkShellApp& app = tray->app_;
  MenuEventHandler handler = tray->spec_.on_menu_event;
  if (handler) handler(app, event);
  app.run_event(RunEvent{RunEventKind::MenuEvent});
}

}  // namespace corvane::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
