#!/usr/bin/env python3
"""A stand-in for a desktop panel's tray on the session bus: it owns the tray watcher's
name, records the items that register with it and the signals they send, reads their
properties and menus, and acts on them as a panel does (a left click, a menu click).

    with StatusNotifierHost(desk.env) as host:
        item = host.wait_item()
        host.properties(item)["Title"]
        host.menu_labels(item)

The bus is the one named by DBUS_SESSION_BUS_ADDRESS in the environment given (or in the
process's own). Needs Debian's python3-gi. As a command, it plays the panel on the session
bus and tells what registers.
"""
import os
import threading
import time

from gi.repository import Gio, GLib

from desktop import wait_until

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>"""


class Item:
    """A registered item: the bus name that serves it and its object path."""

    def __init__(self, service, path):
        self.service, self.path = service, path

    def __repr__(self):
        return f"Item({self.service}{self.path})"

    def __eq__(self, other):
        return isinstance(other, Item) and (self.service, self.path) == (other.service, other.path)

    def __hash__(self):
        return hash((self.service, self.path))


class StatusNotifierHost:
    def __init__(self, env=None, address=None, panel=True):
        """`panel` False plays a watcher with no panel behind it (nothing shows its items)."""
        env = os.environ if env is None else env
        self.panel = panel
        self.address = address or env["DBUS_SESSION_BUS_ADDRESS"]
        self._lock = threading.Lock()
        self._items = []        # registered and still on the bus, in order of registration
        self.registrations = []  # every registration, as the item gave it
        self.signals = []        # (sender, path, interface, member, arguments)
        self._senders = {}       # an item's bus name -> the connection that registered it
        self._connection = None
        self._thread = None
        self._loop = None

    # -- lifecycle -------------------------------------------------------------------
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        """Joins the bus and takes the watcher's name; returns once the name is ours."""
        ready = threading.Event()
        failure = []

        def run():
            context = GLib.MainContext()
            context.push_thread_default()
            try:
                self._connection = Gio.DBusConnection.new_for_address_sync(
                    self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
                info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
                self._connection.register_object(WATCHER_PATH, info, self._on_method,
                                                 self._on_property, None)
                self._connection.signal_subscribe(None, None, None, None, None,
                                                  Gio.DBusSignalFlags.NONE, self._on_signal)
                answer = self._bus_call("RequestName", GLib.Variant("(su)", (WATCHER_NAME, 4)))
                if answer != (1,):
                    raise RuntimeError(f"the watcher's name is taken ({answer})")
                self._loop = GLib.MainLoop(context)
            except Exception as error:  # handed to the caller
                failure.append(error)
                ready.set()
                return
            ready.set()
            self._loop.run()
            context.pop_thread_default()

        self._thread = threading.Thread(target=run, daemon=True)
        self._thread.start()
        ready.wait(10)
        if failure:
            raise failure[0]
        if not ready.is_set():
            raise TimeoutError("the stand-in watcher did not start")

    def stop(self):
        """The watcher leaves the bus, as when the panel quits."""
        if self._connection is None:
            return
        connection, self._connection = self._connection, None
        try:
            connection.close_sync(None)
        except GLib.Error:
            pass
        if self._loop is not None:
            self._loop.quit()
        self._thread.join(5)
        with self._lock:
            self._items.clear()

    # -- the watcher's side ----------------------------------------------------------
    def _bus_call(self, method, parameters):
        return self._connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            parameters, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def _on_method(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = parameters.unpack()
            # An item gives its object path (served under the caller's own name) or a bus
            # name (served at the protocol's default path).
            item = (Item(sender, service) if service.startswith("/")
                    else Item(service, "/StatusNotifierItem"))
            with self._lock:
                self.registrations.append(service)
                # Its signals come from the connection's own name.
                self._senders[item.service] = sender
                if item not in self._items:
                    self._items.append(item)
            invocation.return_value(None)
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (item.service + item.path,)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _on_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            with self._lock:
                return GLib.Variant("as", [i.service + i.path for i in self._items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.panel)
        return GLib.Variant("i", 0)

    def _on_signal(self, connection, sender, path, interface, member, parameters):
        with self._lock:
            self.signals.append((sender, path, interface, member, parameters.unpack()))
            if member == "NameOwnerChanged" and interface == "org.freedesktop.DBus":
                name, _, new_owner = parameters.unpack()
                if not new_owner:
                    self._items = [i for i in self._items if i.service != name]

    def set_panel(self, present):
        """A panel starts (or stops) showing the watcher's items."""
        self.panel = present
        member = "StatusNotifierHostRegistered" if present else "StatusNotifierHostUnregistered"
        self._connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, member, None)

    # -- what a panel reads and does -------------------------------------------------
    def items(self):
        with self._lock:
            return list(self._items)

    def wait_item(self, timeout=30, where=None):
        """The first registered item (that `where` accepts)."""
        return wait_until(
            lambda: next((i for i in self.items() if where is None or where(i)), None),
            timeout=timeout, what="an item to register")

    def item_with_id(self, item_id, timeout=30):
        return self.wait_item(timeout, lambda i: self._id_of(i) == item_id)

    def _id_of(self, item):
        try:
            return self.property(item, "Id")
        except GLib.Error:
            return None

    def call(self, item, interface, method, parameters=None, reply_type=None):
        connection = self._connection
        if connection is None:
            raise RuntimeError("the stand-in watcher has left the bus")
        reply = connection.call_sync(item.service, item.path, interface, method, parameters,
                                     GLib.VariantType(reply_type) if reply_type else None,
                                     Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else None

    def properties(self, item):
        (values,) = self.call(item, "org.freedesktop.DBus.Properties", "GetAll",
                              GLib.Variant("(s)", (ITEM_INTERFACE,)))
        return values

    def property(self, item, name):
        (value,) = self.call(item, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (ITEM_INTERFACE, name)))
        return value

    def activate(self, item, x=0, y=0):
        """A left click on the item in the panel."""
        self.call(item, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (x, y)))

    def secondary_activate(self, item, x=0, y=0):
        self.call(item, ITEM_INTERFACE, "SecondaryActivate", GLib.Variant("(ii)", (x, y)))

    def signals_of(self, item, member=None):
        """The signals the item's objects sent, oldest first: [(path, interface, member, args)]."""
        with self._lock:
            senders = {item.service, self._senders.get(item.service)}
            return [(p, i, m, a) for s, p, i, m, a in self.signals
                    if s in senders and (member is None or m == member)]

    # -- the item's menu -------------------------------------------------------------
    def menu(self, item):
        """The item's menu as Item(service, menu path)."""
        return Item(item.service, self.property(item, "Menu"))

    def menu_layout(self, item):
        """The whole menu: {"id", "properties", "children": [...]} from its root."""
        menu = self.menu(item)
        self.call(menu, MENU_INTERFACE, "AboutToShow", GLib.Variant("(i)", (0,)))
        _, layout = self.call(menu, MENU_INTERFACE, "GetLayout",
                              GLib.Variant("(iias)", (0, -1, [])))

        def node(entry):
            ident, props, children = entry
            return {"id": ident, "properties": props, "children": [node(c) for c in children]}
        return node(layout)

    def menu_entries(self, item):
        """The menu's top-level entries: [(id, label, enabled)] with the protocol's defaults
        filled in (an entry without "enabled" is enabled)."""
        return [(c["id"], c["properties"].get("label", ""), c["properties"].get("enabled", True))
                for c in self.menu_layout(item)["children"]]

    def menu_labels(self, item):
        return [label for _, label, _ in self.menu_entries(item)]

    def click_menu_entry(self, item, label):
        """A click on the entry labelled `label`, as the panel sends it."""
        entry = next((i for i, text, _ in self.menu_entries(item) if text == label), None)
        if entry is None:
            raise LookupError(f"no menu entry {label!r}")
        self.call(self.menu(item), MENU_INTERFACE, "Event",
                  GLib.Variant("(isvu)", (entry, "clicked", GLib.Variant("i", 0),
                                          int(time.time()) & 0xFFFFFFFF)))
        return entry


def main():
    """Plays the panel on the session bus until interrupted, telling each registration and
    the item's identity and menu."""
    seen = set()
    with StatusNotifierHost() as host:
        print(f"watching on {host.address}", flush=True)
        try:
            while True:
                for item in host.items():
                    if item in seen:
                        continue
                    seen.add(item)
                    try:
                        props = host.properties(item)
                        print(item, props.get("Id"), repr(props.get("Title")),
                              host.menu_labels(item), flush=True)
                    except GLib.Error as error:
                        print(item, "unreadable:", error.message, flush=True)
                time.sleep(0.2)
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
