/*
 * Publishes tray icons through the StatusNotifierItem D-Bus protocol on the session bus, and
 * reports whether a panel shows them. Every item in the process shares one object at a fixed path
 * on the shared session connection; a static map from bus name to item lets on_method route each
 * call to the item named as its destination. Each item owns a unique bus name and registers with
 * the watcher once both the name and the watcher are there, then asks whether a host panel is
 * registered. Name, watcher and host-signal callbacks keep registered_, panel_present_ and
 * watch_known_ current and fire on_shown_changed. Setters store the new state and emit the
 * protocol's signal, and the menu is exported with libdbusmenu at a per-item path.
 */
#include "shell/gtk/gtk_status_notifier.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <atomic>
#include <map>

namespace corvane::shell::gtk {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Where panels look for an item registered by its bus name.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Introspection data for the shared object; answer_properties walks its property list for GetAll,
// and GDBus uses it to check incoming calls.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The node info is never unreferenced, which keeps the borrowed interface pointer returned by
// lookup valid for the life of the process.
GDBusInterfaceInfo* item_interface() {
  // Parsed once and kept for the life of the process, as every item shares it.
  static GDBusInterfaceInfo* info = [] {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    return g_dbus_node_info_lookup_interface(node, kItemInterface);
  }();
  return info;
}

// Builds one (width, height, bytes) entry, or an empty array when the item has no icon; the bytes
// are copied into the variant, which is returned floating.
GVariant* pixmaps(const StatusNotifierPixmap& icon) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (!icon.argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(),
                                                icon.argb.size(), sizeof(std::uint8_t));
    g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

// An empty a(iiay), used for the overlay, attention and tooltip pixmaps.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Starts at 1 and is shared by all threads, so each item of the process gets its own number. With
// pid 4242, the second item is named org.kde.StatusNotifierItem-4242-2 with menu path
// /StatusNotifierItem/2/Menu.
unsigned next_item_number() {
  static std::atomic<unsigned> items{0};
  return ++items;
}

// Every item of the process lives at the one path panels look at, on the process's one
// connection; a call reaches the item whose bus name it was addressed to.
struct ItemObject {
  // Keyed by each item's own bus name; when it becomes empty, the shared object is unregistered.
  std::map<std::string, StatusNotifierItem*> by_name;
  // 0 means the object is not registered on the bus.
  unsigned object_id = 0;
};

ItemObject& item_object() {
  static ItemObject object;
  return object;
}

// Picks the item from the message's destination name; a call sent to the unique connection name
// falls through to the lone-item rule.
StatusNotifierItem* addressed_item(GDBusMethodInvocation* invocation) {
  const ItemObject& object = item_object();
  const char* destination =
      g_dbus_message_get_destination(g_dbus_method_invocation_get_message(invocation));
  if (destination != nullptr) {
    auto it = object.by_name.find(destination);
    if (it != object.by_name.end()) return it->second;
  }
  // Addressed to the connection's own name: only a lone item is certain.
  return object.by_name.size() == 1 ? object.by_name.begin()->second : nullptr;
}

}  // namespace

// Only the first item registers the shared object, and later ones just add themselves to the map.
// A failed registration returns false, and the constructor then drops its connection.
bool StatusNotifierItem::attach(GDBusConnection* connection) {
  ItemObject& object = item_object();
  if (object.object_id == 0) {
    // No property callbacks: the properties' calls come to on_method, which knows whom
    // they were addressed to.
    static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
    object.object_id = g_dbus_connection_register_object(connection, kItemPath, item_interface(),
                                                         &vtable, nullptr, nullptr, nullptr);
    if (object.object_id == 0) return false;
  }
  object.by_name[bus_name_] = this;
  return true;
}

// An item that never attached erases nothing and stops here; the last item to leave unregisters
// the object through its own connection, which is the same shared session connection.
void StatusNotifierItem::detach() {
  ItemObject& object = item_object();
  if (object.by_name.erase(bus_name_) == 0) return;
  if (object.by_name.empty() && object.object_id != 0) {
    g_dbus_connection_unregister_object(connection_.get(), object.object_id);
    object.object_id = 0;
  }
}

// Sets up in this order: session bus, shared object, menu server, own bus name, watcher host
// signals, then the watcher watch; any early failure leaves the item unconnected.
StatusNotifierItem::StatusNotifierItem(std::string item_id, std::string title, Callbacks callbacks)
    : item_id_(std::move(item_id)),
      title_(std::move(title)),
      callbacks_(std::move(callbacks)),
      number_(next_item_number()),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                std::to_string(number_)),
      menu_path_(std::string(kItemPath) + "/" + std::to_string(number_) + "/Menu") {
  GError* failure = nullptr;
  connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
  platform::GErrorPtr owned_failure(failure);
  // Without a session bus, connection_ and menu_server_ stay empty, so emit, property_changed and
  // set_menu do nothing.
  if (!connection_) return;

  if (!attach(connection_.get())) {
    connection_.reset();
    return;
  }
  menu_server_.reset(dbusmenu_server_new(menu_path_.c_str()));
  // Gives the menu server an empty root, so a panel asking for the menu before one is set gets a
  // valid tree.
  set_menu(nullptr);
  // Each item registers under a bus name of its own: watchers drop an item only when its
  // name leaves the bus, which the process's own name never does while it runs.
  own_id_ = g_bus_own_name_on_connection(connection_.get(), bus_name_.c_str(),
                                         G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                         on_name_lost, this, nullptr);
  // Only signals sent by the watcher's name on the watcher's path arrive; on_panel_signal filters
  // them further by name.
  panel_signals_ = g_dbus_connection_signal_subscribe(
      connection_.get(), kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_panel_signal, this, nullptr);
  watch_id_ =
      g_bus_watch_name_on_connection(connection_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

// Pending calls are cancelled first, so their callbacks see CANCELLED and return without touching
// this freed item. detach runs only when the constructor attached, which is when connection_ is
// set.
StatusNotifierItem::~StatusNotifierItem() {
  if (registering_) g_cancellable_cancel(registering_.get());
  if (asking_) g_cancellable_cancel(asking_.get());
  if (panel_signals_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), panel_signals_);
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  // Releasing the name is what tells the watchers the item is gone.
  if (own_id_ != 0) g_bus_unown_name(own_id_);
  if (connection_) detach();
}

// Registration needs both the name and the watcher; whichever of this and on_watcher_appeared
// comes second starts it.
void StatusNotifierItem::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->name_owned_ = true;
  if (item->watcher_present_) item->register_with_watcher();
}

// Any registration in flight is dropped, and the item is reported as not shown.
void StatusNotifierItem::on_name_lost(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->name_owned_ = false;
  if (item->registering_) g_cancellable_cancel(item->registering_.get());
  item->registering_.reset();
  // Without its name no panel can reach the item.
  item->watch_known_ = true;
  item->set_registered(false);
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*,
                                             gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->watcher_present_ = true;
  if (item->name_owned_) item->register_with_watcher();
}

// Both pending calls are dropped. A change is reported if the item was registered or if nothing
// had been reported yet, so the first outcome is always announced.
void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->watcher_present_ = false;
  if (item->registering_) g_cancellable_cancel(item->registering_.get());
  item->registering_.reset();
  if (item->asking_) g_cancellable_cancel(item->asking_.get());
  item->asking_.reset();
  const bool was_known = item->watch_known_;
  item->watch_known_ = true;
  if (item->registered_ || !was_known) {
    item->registered_ = false;
    if (item->callbacks_.on_shown_changed) item->callbacks_.on_shown_changed();
  }
}

// A new registration cancels any earlier one. NO_AUTO_START keeps the bus from launching a watcher
// that is not running.
void StatusNotifierItem::register_with_watcher() {
  if (registering_) g_cancellable_cancel(registering_.get());
  registering_.reset(g_cancellable_new());
  g_dbus_connection_call(connection_.get(), kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, registering_.get(),
                         on_registered, this);
}

// The reply is released before the cancellation test, so it never leaks. A refusal is reported as
// not shown; success does not report yet but first asks whether a panel is there.
void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer self) {
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
  platform::GErrorPtr owned_failure(failure);
  if (reply != nullptr) g_variant_unref(reply);
  // A cancelled call may belong to an item that is gone.
  if (failure != nullptr && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->registering_.reset();
  if (reply == nullptr) {
    item->watch_known_ = true;
    item->set_registered(false);
    return;
  }
  item->registered_ = true;
  item->ask_for_panel();
}

// Reads the watcher's IsStatusNotifierHostRegistered through Properties.Get, expecting a (v)
// reply; a new question cancels an older one.
void StatusNotifierItem::ask_for_panel() {
  if (asking_) g_cancellable_cancel(asking_.get());
  asking_.reset(g_cancellable_new());
  g_dbus_connection_call(
      connection_.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, asking_.get(), on_panel_answer, this);
}

// Like on_registered, a cancelled answer returns before the item pointer is used.
void StatusNotifierItem::on_panel_answer(GObject* source, GAsyncResult* result, gpointer self) {
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
  platform::GErrorPtr owned_failure(failure);
  if (failure != nullptr && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->asking_.reset();
  // A watcher that cannot say is taken to have its panel.
  bool present = true;
  if (reply != nullptr) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // A value that is not a boolean leaves present at true.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) present = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  item->panel_present_ = present;
  item->watch_known_ = true;
  // Re-announces the unchanged registration, so the listener sees the new panel_present_.
  item->set_registered(item->registered_);
}

// An unregistered item ignores host signals, because a successful registration asks the watcher
// anyway.
void StatusNotifierItem::on_panel_signal(GDBusConnection*, const char*, const char*, const char*,
                                         const char* signal, GVariant*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string name = signal;
  if (name != "StatusNotifierHostRegistered" && name != "StatusNotifierHostUnregistered") return;
  // Another panel may still be there when one leaves: the watcher is asked.
  if (item->registered_) item->ask_for_panel();
}

void StatusNotifierItem::set_registered(bool registered) {
  // A refusal is reported as well: until it came, the item was neither shown nor missing.
  registered_ = registered;
  if (callbacks_.on_shown_changed) callbacks_.on_shown_changed();
}

// Calls on the Properties interface also land here, because the vtable has no property callbacks;
// unknown destinations with several items get UnknownObject.
void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*,
                                   const char* interface, const char* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer) {
  StatusNotifierItem* item = addressed_item(invocation);
  const std::string name = method;
  if (item == nullptr) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                          "no item is served under this name");
    return;
  }
  if (std::string(interface) == kPropertiesInterface) {
    item->answer_properties(name, parameters, invocation);
    return;
  }
  // The empty reply is sent before the handler runs, so the caller is answered even if the handler
  // removes the item; Scroll has no action.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Scroll") return;
  gint32 x = 0, y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  // Every remaining method, which is only ContextMenu among those declared, becomes ContextMenu.
  StatusNotifierAction action = name == "Activate" ? StatusNotifierAction::Activate
                                : name == "SecondaryActivate"
                                    ? StatusNotifierAction::SecondaryActivate
                                    : StatusNotifierAction::ContextMenu;
  // The handler may remove this very item; nothing of it is touched afterwards.
  auto on_action = item->callbacks_.on_action;
  if (on_action) on_action(action, x, y);
}

// Get wraps one property in a variant and returns UnknownProperty for names property() does not
// know. GetAll walks the introspected list and includes each property with a value. Every other
// Properties method, such as Set, gets a read-only error.
void StatusNotifierItem::answer_properties(const std::string& method, GVariant* parameters,
                                           GDBusMethodInvocation* invocation) const {
  if (method == "Get") {
    const char* property_name = nullptr;
    g_variant_get(parameters, "(&s&s)", nullptr, &property_name);
    GVariant* value = property(property_name);
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY,
                                            "no property %s", property_name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    return;
  }
  if (method == "GetAll") {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
    for (GDBusPropertyInfo** info = item_interface()->properties; *info != nullptr; ++info) {
      if (GVariant* value = property((*info)->name)) {
        g_variant_builder_add(&all, "{sv}", (*info)->name, value);
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
    return;
  }
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY,
                                        "the item's properties are read-only");
}

// Returns a new floating variant for each known name and nullptr for any other. Names, overlay and
// attention fields are always empty, so panels use IconPixmap; Status is Active or Passive from
// active_.
GVariant* StatusNotifierItem::property(const std::string& name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(item_id_.c_str());
  if (name == "Title") return g_variant_new_string(title_.c_str());
  if (name == "Status") return g_variant_new_string(active_ ? "Active" : "Passive");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return pixmaps(icon_);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tooltip_.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(item_is_menu_);
  if (name == "Menu") return g_variant_new_object_path(menu_path_.c_str());
  return nullptr;
}

// Without a connection, floating parameters are sunk and released so they do not leak. Otherwise
// the signal is broadcast from the shared path with no destination.
void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  if (!connection_) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath, kItemInterface, signal,
                                parameters, nullptr);
}

// Sends PropertiesChanged with just this one property's current value; it is used for properties
// that have no signal of their own.
void StatusNotifierItem::property_changed(const char* name) {
  if (!connection_) return;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", name, property(name));
  g_dbus_connection_emit_signal(
      connection_.get(), nullptr, kItemPath, kPropertiesInterface, "PropertiesChanged",
      g_variant_new("(sa{sv}as)", kItemInterface, &changed, nullptr), nullptr);
}

// Emits NewIcon on every call, without comparing to the old icon; the other setters return early
// when the value is unchanged.
void StatusNotifierItem::set_icon(StatusNotifierPixmap icon) {
  icon_ = std::move(icon);
  emit("NewIcon", nullptr);
}

void StatusNotifierItem::set_title(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  emit("NewTitle", nullptr);
}

void StatusNotifierItem::set_tooltip(std::string tooltip) {
  if (tooltip == tooltip_) return;
  tooltip_ = std::move(tooltip);
  emit("NewToolTip", nullptr);
}

void StatusNotifierItem::set_active(bool active) {
  if (active == active_) return;
  active_ = active;
  emit("NewStatus", g_variant_new("(s)", active_ ? "Active" : "Passive"));
}

void StatusNotifierItem::set_item_is_menu(bool item_is_menu) {
  if (item_is_menu == item_is_menu_) return;
  item_is_menu_ = item_is_menu;
  // The protocol has no signal of its own for this one.
  property_changed("ItemIsMenu");
}

void StatusNotifierItem::set_menu(GtkMenu* menu) {
  if (!menu_server_) return;
  // The parsed tree follows the GTK menu's later changes (items added, removed, relabelled,
  // enabled, ticked) and activates its items when the panel reports a click; the server
  // tells the panel of every change of layout or property.
  auto root = platform::GObjectPtr<DbusmenuMenuitem>::adopt(
      menu != nullptr ? dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(menu))
                      : dbusmenu_menuitem_new());
  // The adopted local reference on root is released when root leaves scope at the end of this
  // call.
  dbusmenu_server_set_root(menu_server_.get(), root.get());
}

}  // namespace corvane::shell::gtk
