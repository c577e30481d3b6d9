// Menus, menu items and the tray icon: an item on the session bus for the desktop's panel
// where a tray watcher runs, the X11 system tray's icon where none does.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/glib_ptr.h"
#include "platform/result.h"
#include "shell/families/menu_items.h"
#include "shell/gtk/gtk_status_notifier.h"
#include "shell/tray.h"

namespace corvane::shell::gtk {

class GtkShellApp;
class GtkMenuHandle;

class GtkMenuItemHandle final : public MenuItem {
 public:
  // A plain item, as the host's tray menu uses it; the accelerator is kept, not shown.
  GtkMenuItemHandle(std::string id, const std::string& text, bool enabled,
                    std::optional<std::string> accelerator);
  // An item of any kind. `accelerator` is in the toolkit's form ("<Control>q") and is shown
  // beside the text; a submenu item shows `submenu`, which must not be attached elsewhere.
  GtkMenuItemHandle(MenuItemKind kind, std::string id, const std::string& text, bool enabled,
                    std::optional<std::string> accelerator, bool checked,
                    std::shared_ptr<GtkMenuHandle> submenu);
  ~GtkMenuItemHandle() override;
  GtkMenuItemHandle(const GtkMenuItemHandle&) = delete;
  GtkMenuItemHandle& operator=(const GtkMenuItemHandle&) = delete;

  const std::string& id() const override { return id_; }
  std::string text() const override;
  bool enabled() const override;
  std::optional<std::string> accelerator() const override { return accelerator_; }
  GtkWidget* widget() const { return item_; }

  MenuItemKind kind() const { return kind_; }
  void set_text(const std::string& text);
  void set_enabled(bool enabled);
  // Shows the shortcut beside the text; nullopt removes it. An accelerator the toolkit
  // cannot parse is an error and changes nothing.
  Result<void> set_accelerator(std::optional<std::string> accelerator);
  bool checked() const;
  // Ticks or unticks a check item. The toolkit reports that as an activation, which
  // handlers recognise with changed_by_program() and leave alone.
  void set_checked(bool checked);
  static bool changed_by_program(GtkMenuItem* item);
  // A small picture before the text; null removes it.
  void set_icon(GdkPixbuf* icon);
  const std::shared_ptr<GtkMenuHandle>& submenu() const { return submenu_; }

 private:
  std::string id_;
  MenuItemKind kind_ = MenuItemKind::Normal;
  std::optional<std::string> accelerator_;
  std::shared_ptr<GtkMenuHandle> submenu_;
  GtkWidget* item_;             // one reference held (sunk)
  GtkWidget* label_ = nullptr;  // the item's GtkAccelLabel; none for a separator
  GtkWidget* image_ = nullptr;  // made when an icon is first set
};

class GtkMenuHandle final : public Menu {
 public:
  explicit GtkMenuHandle(std::vector<std::shared_ptr<MenuItem>> items);
  ~GtkMenuHandle() override;
  GtkMenuHandle(const GtkMenuHandle&) = delete;
  GtkMenuHandle& operator=(const GtkMenuHandle&) = delete;

  std::vector<std::shared_ptr<MenuItem>> items() const override { return items_; }
  GtkMenu* widget() const { return menu_; }

  std::size_t size() const { return items_.size(); }
  // `position` from 0 to size(). The item must be in no menu.
  void insert(std::size_t position, std::shared_ptr<GtkMenuItemHandle> item);
  // The removed item, or null when `position` is past the end.
  std::shared_ptr<MenuItem> remove_at(std::size_t position);
  // False when the item is not one of this menu's.
  bool remove(const MenuItem* item);
  // Whether this menu is a submenu of some item (then no pop-up or tray shows it).
  bool attached() const;

 private:
  std::vector<std::shared_ptr<MenuItem>> items_;
  GtkMenu* menu_;  // one reference held (sunk)
};

// One icon in whichever form the desktop shows: while a tray watcher on the session bus
// has taken its item, the X11 status icon is withdrawn; when the watcher goes away (or
// never was), the status icon comes back. The icon follows the watcher while it runs.
class GtkTrayIcon {
 public:
  GtkTrayIcon(GtkShellApp& app, TrayIconOptions desc);
  ~GtkTrayIcon();
  GtkTrayIcon(const GtkTrayIcon&) = delete;
  GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;

  const std::string& id() const { return spec_.id; }
  // Whether the person can see the icon now: a panel took its item, or an X11 tray
  // embedded its status icon.
  bool shown() const;
  // Whether a tray is about to show the icon: a watcher is answering, or an X11 tray is
  // there to embed it.
  bool coming() const;
  // The picture in the tray; null leaves the place empty.
  void set_icon(GdkPixbuf* icon);
  void set_tooltip(const std::optional<std::string>& tooltip);
  void set_title(const std::optional<std::string>& title);
  void set_visible(bool visible);
  // The menu a click opens; null for none.
  void set_menu(std::shared_ptr<Menu> menu);
  const std::shared_ptr<Menu>& menu() const { return spec_.menu; }
  void set_menu_on_left_click(bool on_left_click);

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_embedded(GObject*, GParamSpec*, gpointer self);
  static void on_item_activate(GtkMenuItem* item, gpointer self);
  void on_item_action(StatusNotifierAction action, int x, int y);
  void deliver(const TrayIconEvent& event);
  void connect_menu_items();
  void disconnect_menu_items();
  void export_menu();
  void make_status_icon();
  void drop_status_icon();
  void name_plug();
  // Shows the status icon only where the item is not shown, and tells the application
  // when the icon's being shown changes.
  void update_form();

  GtkShellApp& app_;
  TrayIconOptions spec_;
  // The X11 tray's form, present only while it is the one shown.
  platform::GObjectPtr<GtkStatusIcon> status_icon_;
  platform::GObjectPtr<GdkPixbuf> picture_;
  std::unique_ptr<StatusNotifierItem> item_;
  bool visible_ = true;
  bool was_shown_ = false;
};

}  // namespace corvane::shell::gtk
