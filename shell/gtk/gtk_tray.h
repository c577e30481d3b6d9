// Menus, menu items and the tray icon on the X11 system tray.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/tray.h"

namespace corvane::shell::gtk {

class GtkShellApp;

class GtkMenuItemHandle final : public MenuItem {
 public:
  GtkMenuItemHandle(std::string id, const std::string& text, bool enabled,
                    std::optional<std::string> accelerator);
  ~GtkMenuItemHandle() override;
  const std::string& id() const override { return id_; }
  std::string text() const override;
  bool enabled() const override;
  std::optional<std::string> accelerator() const override { return accelerator_; }
  GtkWidget* widget() const { return item_; }

 private:
  std::string id_;
  std::optional<std::string> accelerator_;
  GtkWidget* item_;  // one reference held (sunk)
};

class GtkMenuHandle final : public Menu {
 public:
  explicit GtkMenuHandle(std::vector<std::shared_ptr<MenuItem>> items);
  ~GtkMenuHandle() override;
  std::vector<std::shared_ptr<MenuItem>> items() const override { return items_; }
  GtkMenu* widget() const { return menu_; }

 private:
  std::vector<std::shared_ptr<MenuItem>> items_;
  GtkMenu* menu_;  // one reference held (sunk)
};

class GtkTrayIcon {
 public:
  GtkTrayIcon(GtkShellApp& app, TrayIconSpec spec);
  ~GtkTrayIcon();
  GtkTrayIcon(const GtkTrayIcon&) = delete;
  GtkTrayIcon& operator=(const GtkTrayIcon&) = delete;

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_item_activate(GtkMenuItem* item, gpointer self);

  GtkShellApp& app_;
  TrayIconSpec spec_;
  GtkStatusIcon* icon_;
};

}  // namespace corvane::shell::gtk
