// A tray icon as the panels of most desktops show it: an item object on the session bus,
// registered with the tray's watcher, with its menu exported beside it. While no watcher
// is on the bus (or it refuses the item) the item is not shown, and the tray icon falls
// back to the X11 system tray.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/glib_ptr.h"

namespace corvane::shell::gtk {

struct StatusNotifierPixmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> argb;  // network byte order, as shell/families/argb_pixmap.h
};

// What the person does to the item through the panel, at a screen position.
enum class StatusNotifierAction { Activate, SecondaryActivate, ContextMenu };

class StatusNotifierItem {
 public:
  struct Callbacks {
    std::function<void(StatusNotifierAction, int x, int y)> on_action;
    // The item became shown (registered with a watcher) or stopped being shown.
    std::function<void()> on_shown_changed;
  };

  // Nothing is exported when the session bus cannot be reached; the item then never shows.
  StatusNotifierItem(std::string item_id, std::string title, Callbacks callbacks);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Whether a watcher has taken the item and a panel is there to show it (a watcher may
  // run with no panel behind it).
  bool shown() const { return registered_ && panel_present_; }
  // Whether a watcher's presence is still unknown; until then the item is neither shown
  // nor known to be missing.
  bool deciding() const { return connection_ && !watch_known_; }

  void set_icon(StatusNotifierPixmap icon);
  void set_title(std::string title);
  void set_tooltip(std::string tooltip);
  // A passive item is one the panel may leave out.
  void set_active(bool active);
  void set_item_is_menu(bool item_is_menu);
  // The menu the panel opens; its later changes are followed. Null for none.
  void set_menu(GtkMenu* menu);

 private:
  static void on_method(GDBusConnection*, const char* sender, const char* path,
                        const char* interface, const char* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self);
  static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
  static void on_name_lost(GDBusConnection*, const char* name, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
  static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
  static void on_panel_signal(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant*, gpointer self);
  static void on_panel_answer(GObject* source, GAsyncResult* result, gpointer self);

  bool attach(GDBusConnection* connection);
  void detach();
  void answer_properties(const std::string& method, GVariant* parameters,
                         GDBusMethodInvocation* invocation) const;
  GVariant* property(const std::string& name) const;
  void emit(const char* signal, GVariant* parameters);
  void property_changed(const char* name);
  void register_with_watcher();
  void set_registered(bool registered);
  void ask_for_panel();

  std::string item_id_;
  std::string title_;
  std::string tooltip_;
  StatusNotifierPixmap icon_;
  bool active_ = true;
  bool item_is_menu_ = false;
  Callbacks callbacks_;

  unsigned number_;
  std::string bus_name_;
  std::string menu_path_;
  platform::GObjectPtr<GDBusConnection> connection_;
  platform::GObjectPtr<DbusmenuServer> menu_server_;
  platform::GObjectPtr<GCancellable> registering_;
  platform::GObjectPtr<GCancellable> asking_;
  unsigned panel_signals_ = 0;
  bool panel_present_ = true;
  unsigned own_id_ = 0;
  bool name_owned_ = false;
  unsigned watch_id_ = 0;
  bool watcher_present_ = false;
  bool watch_known_ = false;
  bool registered_ = false;
};

}  // namespace corvane::shell::gtk
