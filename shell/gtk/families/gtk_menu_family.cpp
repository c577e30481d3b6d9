// Menus and menu items for pages: made from descriptions (shell/menu_items.h), held by
// resource id, changed item by item, shown as pop-ups or by a tray icon. Activating an
// item runs the page callback given when the item, or the nearest menu around it, was
// made, with {"id": the item's id}.
//
// This desktop has no global menu bar and windows carry no menu bar of their own, so the
// operations that place a menu there answer that they are not supported.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <set>

#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/menu_accelerator.h"
#include "shell/families/menu_items.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_resources.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_image.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_window.h"

namespace corvane::shell::gtk {

namespace {

constexpr std::string_view kMenuKind = "a menu";
constexpr std::string_view kItemKind = "a menu item";
// Keys under which GObject data is attached to widgets: a PageTarget, a BuiltinAction, or a menu's
// id string. on_activate reads an item's id under the same "corvane-id" string as kMenuIdKey.
constexpr const char* kTargetKey = "corvane-page-target";
constexpr const char* kActionKey = "corvane-menu-action";
constexpr const char* kMenuIdKey = "corvane-id";

// Where an activation is reported: a page callback of one window.
struct PageTarget {
  // Held raw; the PageTarget lives as widget data and is deleted by the destroy notify in
  // set_target, not by this pointer's owner.
  GtkShellApp* app;
  std::string label;
  std::uint64_t callback;
};

// What an item of the default menu does by itself, for the window that made the menu.
struct BuiltinAction {
  GtkShellApp* app;
  std::string label;
  // Chosen when default_menu builds the item; run_builtin looks the window up by label each time,
  // so a closed window makes the action a no-op.
  std::string action;  // "close_window", "quit", or an editing command of the web view
};

// Attaches nothing when no callback is given, so activations fall through to an outer menu or
// item. A second call replaces the data, and the destroy notify deletes the old PageTarget.
void set_target(GtkWidget* widget, GtkShellApp& app, const std::string& label,
                std::optional<std::uint64_t> callback) {
  if (!callback) return;
  g_object_set_data_full(G_OBJECT(widget), kTargetKey, new PageTarget{&app, label, *callback},
                         [](gpointer data) { delete static_cast<PageTarget*>(data); });
}

// Returns the first window with this label that is still alive, or nullptr when none is; dead
// windows with the same label are skipped.
std::shared_ptr<GtkShellWindow> window_of(GtkShellApp& app, std::string_view label) {
  for (const auto& window : app.windows()) {
    if (window->label() == label && window->alive()) return window;
  }
  return nullptr;
}

void run_builtin(const BuiltinAction& builtin) {
  // Quit needs no window, so it runs even when the menu's window is gone.
  if (builtin.action == "quit") {
    builtin.app->request_exit(0);
    return;
  }
  auto window = window_of(*builtin.app, builtin.label);
  if (!window) return;
  if (builtin.action == "close_window") {
    gtk_window_close(window->gtk_window());
  } else {
    webkit_web_view_execute_editing_command(window->web_view(), builtin.action.c_str());
  }
}

// The menu an item sits in, then the item that shows that menu as its submenu, and so on
// outwards: the first with a page target takes the activation.
const PageTarget* target_of(GtkWidget* item) {
  // An item's parent is the GtkMenu holding it, and a menu's attach widget is the submenu item
  // that shows it. For an item in the Edit submenu of menu M, the walk visits the item, Edit's
  // GtkMenu, the Edit item, then M's GtkMenu. It ends at nullptr when a top-level menu or a loose
  // item has nothing above it.
  for (GtkWidget* widget = item; widget != nullptr;) {
    if (auto* target = static_cast<PageTarget*>(g_object_get_data(G_OBJECT(widget), kTargetKey))) {
      return target;
    }
    widget = GTK_IS_MENU(widget) ? gtk_menu_get_attach_widget(GTK_MENU(widget))
                                 : gtk_widget_get_parent(widget);
  }
  return nullptr;
}

void on_activate(GtkMenuItem* item, gpointer) {
  // An activate signal for which the handle reports changed_by_program is dropped before any
  // builtin or page target sees it.
  if (GtkMenuItemHandle::changed_by_program(item)) return;
  try {
    GtkWidget* widget = GTK_WIDGET(item);
    // A builtin action wins: such an item never reports to a page, even if a target sits on a menu
    // around it.
    if (auto* builtin =
            static_cast<BuiltinAction*>(g_object_get_data(G_OBJECT(item), kActionKey))) {
      run_builtin(*builtin);
      return;
    }
    const PageTarget* target = target_of(widget);
    if (target == nullptr) return;
    // An item without an id string is reported with an empty id rather than skipped.
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "corvane-id"));
    target->app->deliver_to_page(target->label, target->callback,
                                 Json{{"id", id != nullptr ? id : ""}});
  } catch (...) {
    // Nothing may be thrown into GTK; the page misses this one activation.
  }
}

// Only menus made by new_menu carry an id, so a submenu built by build_one answers an empty
// string.
std::string menu_id(const GtkMenuHandle& menu) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(menu.widget()), kMenuIdKey));
  return id != nullptr ? id : "";
}

class MenuService {
 public:
  explicit MenuService(GtkShellApp& app) : app_(app) {}

  ResourceTable& table() { return resources(app_); }

  Result<std::shared_ptr<GtkMenuItemHandle>> item(const Invoke& call, const char* key = "rid") {
    auto rid = decode_arg<ResourceId>(call, key, read_unsigned);
    if (!rid) return Error{rid.error()};
    return table().get<GtkMenuItemHandle>(call.window_label, *rid, kItemKind);
  }

  // A menu, or the submenu of a submenu item.
  Result<std::shared_ptr<GtkMenuHandle>> menu(const Invoke& call) {
    // Tries the id as a menu first, then as a submenu item, so operations on menus also accept a
    // submenu item's rid.
    auto rid = decode_arg<ResourceId>(call, "rid", read_unsigned);
    if (!rid) return Error{rid.error()};
    auto menu = table().get<GtkMenuHandle>(call.window_label, *rid, kMenuKind);
    if (menu) return menu;
    auto item = table().get<GtkMenuItemHandle>(call.window_label, *rid, kItemKind);
    if (item && (*item)->submenu()) return (*item)->submenu();
    // When the id is neither, the menu lookup's error is answered, not the item lookup's.
    return menu;
  }

  // The rid comes from table().ensure for this owner rather than from the item. Separators omit
  // text and enabled, and only check items carry checked.
  Json describe(const std::string& owner, const std::shared_ptr<GtkMenuItemHandle>& item) {
    Json out = Json::object();
    out["rid"] = table().ensure(owner, item, kItemKind);
    out["id"] = item->id();
    out["kind"] = menu_item_kind_name(item->kind());
    if (item->kind() != MenuItemKind::Separator) {
      out["text"] = item->text();
      out["enabled"] = item->enabled();
    }
    if (item->kind() == MenuItemKind::Check) out["checked"] = item->checked();
    return out;
  }

  Json describe(const std::string& owner, const std::shared_ptr<GtkMenuHandle>& menu) {
    return Json{
        {"rid", table().ensure(owner, menu, kMenuKind)}, {"id", menu_id(*menu)}, {"kind", "menu"}};
  }

  // Items that are not GtkMenuItemHandle describe as null, so an "items" list keeps one entry per
  // position.
  Json describe_any(const std::string& owner, const std::shared_ptr<MenuItem>& item) {
    if (auto gtk_item = std::dynamic_pointer_cast<GtkMenuItemHandle>(item)) {
      return describe(owner, gtk_item);
    }
    return nullptr;
  }

  // Checks every existing item that `descs` name before anything is made, so a refused
  // call changes nothing: each must be the caller's, in no menu, named once, and must not
  // hold `into` (a menu cannot end up inside itself).
  Result<void> check_existing(const std::string& owner,
                              const std::vector<MenuItemDescription>& descs, GtkMenuHandle* into,
                              std::set<ResourceId>& named) {
    // Descriptions without a rid are new items whose nested items are checked by recursion.
    // Descriptions with a rid are existing items, and their own contents are not looked at.
    // `named` is shared across every level, so the same rid at two depths is caught.
    for (const MenuItemDescription& desc : descs) {
      if (!desc.rid) {
        if (auto nested = check_existing(owner, desc.items, into, named); !nested) return nested;
        continue;
      }
      auto item = table().get<GtkMenuItemHandle>(owner, *desc.rid, kItemKind);
      if (!item) return Error{item.error()};
      if (!named.insert(*desc.rid).second) {
        return error("menu item " + std::to_string(*desc.rid) + " is named twice");
      }
      // An item already placed in a menu has a parent widget, and a widget can have only one.
      if (gtk_widget_get_parent((*item)->widget()) != nullptr) {
        return error("menu item " + std::to_string(*desc.rid) +
                     " is already in a menu; remove it from there first");
      }
      // With `into` null, as for a brand-new menu or item, this check is skipped, since nothing
      // can yet hold the new container. For example, adding the submenu item that shows menu M
      // into M is refused here.
      if (into != nullptr && contains(**item, *into)) {
        return error("menu item " + std::to_string(*desc.rid) +
                     " holds the menu it would be added to");
      }
    }
    return success();
  }

  // Makes the items (existing ones are taken as they are). Only after check_existing.
  std::vector<std::shared_ptr<GtkMenuItemHandle>> build(
      const std::string& owner, const std::vector<MenuItemDescription>& descs,
      std::optional<std::uint64_t> callback) {
    std::vector<std::shared_ptr<GtkMenuItemHandle>> items;
    for (const MenuItemDescription& desc : descs) items.push_back(build_one(owner, desc, callback));
    return items;
  }

  std::shared_ptr<GtkMenuItemHandle> build_one(const std::string& owner,
                                               const MenuItemDescription& desc,
                                               std::optional<std::uint64_t> callback) {
    // Dereferenced without a check, which holds only because check_existing has already proved the
    // rid is the caller's item.
    if (desc.rid) return *table().get<GtkMenuItemHandle>(owner, *desc.rid, kItemKind);
    std::shared_ptr<GtkMenuHandle> submenu;
    if (desc.kind == MenuItemKind::Submenu) {
      submenu = std::make_shared<GtkMenuHandle>(std::vector<std::shared_ptr<MenuItem>>{});
      // The submenu's items report to the page target of the item, found by walking out.
      for (auto& child : build(owner, desc.items, std::nullopt)) {
        submenu->insert(submenu->size(), std::move(child));
      }
    }
    // Without a page-given id, ids run "corvane-menu-item-1", "-2" and so on, per MenuService.
    // They are not checked against ids a page chose.
    auto item = std::make_shared<GtkMenuItemHandle>(desc.kind, desc.id ? *desc.id : next_id(),
                                                    desc.text, desc.enabled, desc.accelerator,
                                                    desc.checked, std::move(submenu));
    // Only normal and check items report activation; submenu items and separators get no handler.
    if (desc.kind == MenuItemKind::Normal || desc.kind == MenuItemKind::Check) {
      g_signal_connect(item->widget(), "activate", G_CALLBACK(on_activate), nullptr);
    }
    set_target(item->widget(), app_, owner, callback);
    // Every built item is registered, nested children included, because the recursion runs through
    // build_one.
    table().add(owner, item, kItemKind);
    return item;
  }

  std::shared_ptr<GtkMenuHandle> new_menu(const std::string& owner, std::string id,
                                          std::optional<std::uint64_t> callback) {
    auto menu = std::make_shared<GtkMenuHandle>(std::vector<std::shared_ptr<MenuItem>>{});
    // The id is copied with g_strdup and freed with g_free along with the widget. The new menu is
    // not added to the table here; callers do that.
    g_object_set_data_full(G_OBJECT(menu->widget()), kMenuIdKey, g_strdup(id.c_str()), g_free);
    set_target(GTK_WIDGET(menu->widget()), app_, owner, callback);
    return menu;
  }

  // Adds the items described by the call's "items" (one entry or a list) at `position`.
  void add_items(Invoke& call, std::optional<std::size_t> position) {
    auto menu = this->menu(call);
    if (!menu) return call.responder.reject(menu.error());
    auto descs = decode_arg<std::vector<MenuItemDescription>>(call, "items", [](const Json& value) {
      // A single entry object is wrapped into a one-element list, so both forms parse the same
      // way.
      return value.is_array() ? parse_menu_items(value) : parse_menu_items(Json::array({value}));
    });
    if (!descs) return call.responder.reject(descs.error());
    std::size_t at = position.value_or((*menu)->size());
    // Position equal to the size appends. A menu of 3 items accepts positions 0 to 3 and refuses
    // 4.
    if (at > (*menu)->size()) {
      return call.responder.reject("position " + std::to_string(at) +
                                   " is past the end of the menu, which has " +
                                   std::to_string((*menu)->size()) + " items");
    }
    std::set<ResourceId> named;
    // All checks finish before anything is built, so a refused call leaves the menu and the table
    // as they were.
    if (auto checked = check_existing(call.window_label, *descs, menu->get(), named); !checked) {
      return call.responder.reject(checked.error());
    }
    // `at` advances per item, so the items keep their given order. Inserting [a, b] at 1 into [x,
    // y] gives [x, a, b, y].
    for (auto& item : build(call.window_label, *descs, std::nullopt)) {
      (*menu)->insert(at++, std::move(item));
    }
    call.responder.resolve(nullptr);
  }

  // The menu gets the id "default" and no page callback; its leaf items act through BuiltinAction
  // instead.
  std::shared_ptr<GtkMenuHandle> default_menu(const std::string& owner) {
    auto menu = new_menu(owner, "default", std::nullopt);
    struct Entry {
      const char* id;
      const char* text;
      const char* accelerator;
      const char* action;
    };
    auto submenu = [&](const char* id, const char* text, std::initializer_list<Entry> entries) {
      MenuItemDescription desc;
      desc.kind = MenuItemKind::Submenu;
      desc.id = id;
      desc.text = text;
      auto item = build_one(owner, desc, std::nullopt);
      for (const Entry& entry : entries) {
        MenuItemDescription child;
        // An entry without an action becomes a separator; every other entry becomes a normal item,
        // so it gets the activate handler.
        child.kind = entry.action != nullptr ? MenuItemKind::Normal : MenuItemKind::Separator;
        child.id = entry.id;
        child.text = entry.text;
        if (entry.accelerator != nullptr) child.accelerator = entry.accelerator;
        auto built = build_one(owner, child, std::nullopt);
        if (entry.action != nullptr) {
          g_object_set_data_full(G_OBJECT(built->widget()), kActionKey,
                                 new BuiltinAction{&app_, owner, entry.action},
                                 [](gpointer data) { delete static_cast<BuiltinAction*>(data); });
        }
        // Entries are built one by one and inserted into the submenu made empty by build_one, so
        // the BuiltinAction is attached before the item is placed.
        item->submenu()->insert(item->submenu()->size(), std::move(built));
      }
      menu->insert(menu->size(), std::move(item));
    };
    submenu("file", "File",
            {{"close_window", "Close Window", "<Control>w", "close_window"},
             {"quit", "Quit", "<Control>q", "quit"}});
    submenu("edit", "Edit",
            {{"undo", "Undo", "<Control>z", WEBKIT_EDITING_COMMAND_UNDO},
             {"redo", "Redo", "<Control><Shift>z", WEBKIT_EDITING_COMMAND_REDO},
             {"edit-separator-1", "", nullptr, nullptr},
             {"cut", "Cut", "<Control>x", WEBKIT_EDITING_COMMAND_CUT},
             {"copy", "Copy", "<Control>c", WEBKIT_EDITING_COMMAND_COPY},
             {"paste", "Paste", "<Control>v", WEBKIT_EDITING_COMMAND_PASTE},
             {"edit-separator-2", "", nullptr, nullptr},
             {"select_all", "Select All", "<Control>a", WEBKIT_EDITING_COMMAND_SELECT_ALL}});
    return menu;
  }

  // Depth-first in item order, answering the first id match. Submenus are entered only while depth
  // is below kMaxMenuDepth, so items nested deeper are not found.
  std::optional<Json> find(const std::string& owner, const GtkMenuHandle& menu,
                           const std::string& id, std::size_t depth = 0) {
    for (const auto& held : menu.items()) {
      auto item = std::dynamic_pointer_cast<GtkMenuItemHandle>(held);
      if (!item) continue;
      // describe registers the found item for this owner through ensure.
      if (item->id() == id) return describe(owner, item);
      if (item->submenu() && depth < kMaxMenuDepth) {
        if (auto found = find(owner, *item->submenu(), id, depth + 1)) return found;
      }
    }
    return std::nullopt;
  }

  GtkShellApp& app() { return app_; }

 private:
  // Whether `menu` is `item`'s submenu or lies somewhere inside it.
  static bool contains(const GtkMenuItemHandle& item, const GtkMenuHandle& menu) {
    // Walks up from `menu`: its attach widget is the submenu item showing it, and that item's
    // parent is the menu one level out, and so on.
    for (GtkWidget* widget = GTK_WIDGET(menu.widget()); widget != nullptr;) {
      GtkWidget* holder = gtk_menu_get_attach_widget(GTK_MENU(widget));
      // A menu with no attach widget is top-level, so the walk has reached the outside without
      // meeting `item`.
      if (holder == nullptr) return false;
      if (holder == item.widget()) return true;
      widget = gtk_widget_get_parent(holder);
      // A holder that sits in no GtkMenu, such as a loose item, ends the chain.
      if (widget != nullptr && !GTK_IS_MENU(widget)) return false;
    }
    return false;
  }

  std::string next_id() { return "corvane-menu-item-" + std::to_string(++generated_ids_); }

  GtkShellApp& app_;
  // Counts up from 0 for this service, so the first generated id ends in "-1".
  std::uint64_t generated_ids_ = 0;
};

template <class Reader>
auto item_query(std::shared_ptr<MenuService> service, Reader reader) {
  return [service, reader](Invoke& call) {
    auto item = service->item(call);
    if (!item) return call.responder.reject(item.error());
    reader(call, **item);
  };
}

Result<std::size_t> read_position(const Json& value) {
  auto position = read_unsigned(value);
  if (!position) return Error{position.error()};
  return static_cast<std::size_t>(*position);
}

}  // namespace

std::shared_ptr<CommandFamily> make_menu_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("menu");
  // One service is shared by every handler of the family, so generated ids are unique across all
  // calls to it.
  auto service = std::make_shared<MenuService>(app);
  const std::string no_menu_bar =
      "this desktop has no global menu bar and its windows carry no menu bar; show the menu "
      "with \"plugin:menu|popup\" or in a tray icon instead";

  // {kind?: "menu" (default) | "item" | "check" | "submenu" | "separator", id?, items?,
  //  text?, enabled?, accelerator?, checked?, onEvent?: callback id} -> {rid, id, kind, ...}
  family->on("new", [service](Invoke& call) {
    auto on_event = decode_optional_arg<std::uint64_t>(call, "onEvent", read_unsigned);
    if (!on_event) return call.responder.reject(on_event.error());
    auto kind = decode_optional_arg<std::string>(call, "kind", read_string);
    if (!kind) return call.responder.reject(kind.error());
    const std::string& owner = call.window_label;

    // No kind, or "menu", makes a menu; every other kind is parsed as a single item description
    // below.
    if (!*kind || **kind == "menu") {
      auto id = decode_optional_arg<std::string>(call, "id", read_string);
      if (!id) return call.responder.reject(id.error());
      auto descs =
          decode_optional_arg<std::vector<MenuItemDescription>>(call, "items", parse_menu_items);
      if (!descs) return call.responder.reject(descs.error());
      std::vector<MenuItemDescription> entries =
          descs->value_or(std::vector<MenuItemDescription>{});
      std::set<ResourceId> named;
      if (auto checked = service->check_existing(owner, entries, nullptr, named); !checked) {
        return call.responder.reject(checked.error());
      }
      // The page callback goes on the menu itself, and its items are built without one, so they
      // report through it by walking out.
      auto menu = service->new_menu(owner, id->value_or(""), *on_event);
      for (auto& item : service->build(owner, entries, std::nullopt)) {
        menu->insert(menu->size(), std::move(item));
      }
      // The menu joins the table only after its items are placed, so describe's ensure finds it
      // already registered.
      service->table().add(owner, menu, kMenuKind);
      return call.responder.resolve(service->describe(owner, menu));
    }

    // For an item, the call's arguments themselves are the description, so text, enabled and the
    // rest are top-level keys.
    const Json& args = std::get<Json>(call.body);
    auto desc = parse_menu_item(args);
    if (!desc) {
      // The description is the arguments themselves; its first key names the argument.
      const std::string& why = desc.error();
      // The key is the text before the first '.', '[' or ':'. For "text: expected a string", the
      // key is "text" and the message left is "expected a string". For "items[0].text: ...", the
      // key is "items" and the whole text is kept.
      const std::string key = why.substr(0, why.find_first_of(".[:"));
      // The size test keeps the index and the substr in range. When no separator exists, the key
      // is the whole text and plain is false.
      const bool plain = key.size() + 2 <= why.size() && why[key.size()] == ':';
      return call.responder.reject(
          argument_error(call.command, key, plain ? why.substr(key.size() + 2) : why));
    }
    std::set<ResourceId> named;
    if (auto checked = service->check_existing(owner, desc->items, nullptr, named); !checked) {
      return call.responder.reject(checked.error());
    }
    // Only the new item gets the onEvent callback; its nested children are built without one.
    call.responder.resolve(service->describe(owner, service->build_one(owner, *desc, *on_event)));
  });

  // {rid: menu, items: entry or [entries]} -> null
  family->on("append", [service](Invoke& call) { service->add_items(call, std::nullopt); });
  // Prepend is insertion at position 0.
  family->on("prepend", [service](Invoke& call) { service->add_items(call, 0); });
  // {rid, items, position} -> null
  family->on("insert", [service](Invoke& call) {
    auto position = decode_arg<std::size_t>(call, "position", read_position);
    if (!position) return call.responder.reject(position.error());
    service->add_items(call, *position);
  });

  // {rid: menu, item: rid} -> null
  family->on("remove", [service](Invoke& call) {
    auto menu = service->menu(call);
    if (!menu) return call.responder.reject(menu.error());
    auto rid = decode_arg<ResourceId>(call, "item", read_unsigned);
    if (!rid) return call.responder.reject(rid.error());
    auto item = service->table().get<GtkMenuItemHandle>(call.window_label, *rid, kItemKind);
    if (!item) return call.responder.reject(item.error());
    // Refused when the item is the caller's but sits in some other menu or in none.
    if (!(*menu)->remove(item->get())) {
      return call.responder.reject("menu item " + std::to_string(*rid) + " is not in this menu");
    }
    call.responder.resolve(nullptr);
  });

  // {rid: menu, position} -> the removed item, or null past the end
  family->on("remove_at", [service](Invoke& call) {
    auto menu = service->menu(call);
    if (!menu) return call.responder.reject(menu.error());
    auto position = decode_arg<std::size_t>(call, "position", read_position);
    if (!position) return call.responder.reject(position.error());
    // An empty result, past the end per the route comment, answers null.
    auto removed = (*menu)->remove_at(*position);
    call.responder.resolve(removed ? service->describe_any(call.window_label, removed)
                                   : Json(nullptr));
  });

  // {rid: menu} -> [item, ...]
  family->on("items", [service](Invoke& call) {
    auto menu = service->menu(call);
    if (!menu) return call.responder.reject(menu.error());
    Json out = Json::array();
    for (const auto& item : (*menu)->items()) {
      out.push_back(service->describe_any(call.window_label, item));
    }
    call.responder.resolve(out);
  });

  // {rid: menu, id} -> the item with that id (submenus searched too), or null
  family->on("get", [service](Invoke& call) {
    auto menu = service->menu(call);
    if (!menu) return call.responder.reject(menu.error());
    auto id = decode_arg<std::string>(call, "id", read_string);
    if (!id) return call.responder.reject(id.error());
    call.responder.resolve(service->find(call.window_label, **menu, *id).value_or(Json(nullptr)));
  });

  // {rid: menu, at?: {x, y} in the calling window, else where the pointer is} -> null
  family->on("popup", [service](Invoke& call) {
    auto menu = service->menu(call);
    if (!menu) return call.responder.reject(menu.error());
    // An attached menu is a submenu and is shown only by its item.
    if ((*menu)->attached()) {
      return call.responder.reject("a submenu is shown by its item, not as a pop-up");
    }
    auto at = decode_optional_arg<Json>(call, "at", [](const Json& value) -> Result<Json> {
      if (!value.is_object()) return error(invalid_type(value, "a position {x, y}"));
      for (const char* key : {"x", "y"}) {
        auto it = value.find(key);
        if (it == value.end()) return error(std::string("missing field `") + key + "`");
        // Each of x and y must be present and numeric before the value is accepted.
        if (auto number = read_number(*it); !number) return error(key + (": " + number.error()));
      }
      return value;
    });
    if (!at) return call.responder.reject(at.error());
    auto window = window_of(service->app(), call.window_label);
    GdkWindow* surface = window ? gtk_widget_get_window(GTK_WIDGET(window->gtk_window())) : nullptr;
    // The window must be live, realized so it has a GdkWindow, and visible.
    if (surface == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window->gtk_window()))) {
      return call.responder.reject("the window \"" + call.window_label +
                                   "\" is not shown, so it cannot show a pop-up menu");
    }
    GdkRectangle point{0, 0, 1, 1};
    if (*at) {
      // Coordinates are cast to int, which drops any fraction.
      point.x = static_cast<int>((**at)["x"].get<double>());
      point.y = static_cast<int>((**at)["y"].get<double>());
    } else {
      GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
      GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer != nullptr) {
        // With no pointer device, the point stays at 0, 0 in the window.
        gdk_window_get_device_position(surface, pointer, &point.x, &point.y, nullptr);
      }
    }
    // A 1×1 rectangle whose north-west corner is anchored to the menu's north-west corner puts the
    // menu's top-left corner at the point.
    gtk_menu_popup_at_rect((*menu)->widget(), surface, &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    call.responder.resolve(nullptr);
  });

  // {} -> {rid, id, kind}: File (Close Window, Quit) and Edit (Undo ... Select All), which
  // act on the window that made the menu.
  family->on("create_default", [service](Invoke& call) {
    auto menu = service->default_menu(call.window_label);
    // default_menu leaves the menu unregistered, so it is added here before describe.
    service->table().add(call.window_label, menu, kMenuKind);
    call.responder.resolve(service->describe(call.window_label, menu));
  });

  for (const char* operation : {"set_as_app_menu", "set_as_window_menu", "set_as_app_window_menu",
                                "set_as_app_help_menu"}) {
    // Each placement operation is registered so that it answers not supported with the same
    // explanation.
    family->on(operation, [no_menu_bar](Invoke& call) { answer_unsupported(call, no_menu_bar); });
  }

  // Answers the rejection itself. A false result means the caller must not respond again.
  auto needs_text = [](Invoke& call, const GtkMenuItemHandle& item) {
    if (item.kind() != MenuItemKind::Separator) return true;
    call.responder.reject("a separator has no text, no state and no icon");
    return false;
  };

  // {rid: item} -> text
  family->on("text", item_query(service, [needs_text](Invoke& call, GtkMenuItemHandle& item) {
               if (needs_text(call, item)) call.responder.resolve(item.text());
             }));
  // {rid: item, text} -> null
  family->on("set_text", item_query(service, [needs_text](Invoke& call, GtkMenuItemHandle& item) {
               // The text argument is read before the separator test, so a missing text errors
               // first even on a separator.
               auto text = decode_arg<std::string>(call, "text", read_string);
               if (!text) return call.responder.reject(text.error());
               if (!needs_text(call, item)) return;
               item.set_text(*text);
               call.responder.resolve(nullptr);
             }));
  // {rid: item} -> bool
  family->on("is_enabled", item_query(service, [](Invoke& call, GtkMenuItemHandle& item) {
               call.responder.resolve(item.enabled());
             }));
  // {rid: item, enabled} -> null
  family->on("set_enabled", item_query(service, [](Invoke& call, GtkMenuItemHandle& item) {
               auto enabled = decode_arg<bool>(call, "enabled", read_bool);
               if (!enabled) return call.responder.reject(enabled.error());
               item.set_enabled(*enabled);
               call.responder.resolve(nullptr);
             }));
  // {rid: item, accelerator: "CmdOrCtrl+Q" or null} -> null
  family->on("set_accelerator",
             item_query(service, [needs_text](Invoke& call, GtkMenuItemHandle& item) {
               auto accelerator = decode_optional_arg<std::string>(
                   call, "accelerator", [](const Json& value) -> Result<std::string> {
                     // The page's accelerator form is converted with toolkit_accelerator, and a
                     // text it cannot convert rejects the call.
                     auto text = read_string(value);
                     if (!text) return text;
                     return toolkit_accelerator(*text);
                   });
               if (!accelerator) return call.responder.reject(accelerator.error());
               if (!needs_text(call, item)) return;
               // An empty optional reaches set_accelerator as is; that happens when the key is
               // absent or null, per the route comment.
               if (auto set = item.set_accelerator(*accelerator); !set) {
                 return call.responder.reject(set.error());
               }
               call.responder.resolve(nullptr);
             }));
  // Like needs_text, answers its own rejection and returns false so the caller stops.
  auto check_item = [](Invoke& call, const GtkMenuItemHandle& item) {
    if (item.kind() == MenuItemKind::Check) return true;
    call.responder.reject(std::string("only a check item is ticked or not, and this is a ") +
                          menu_item_kind_name(item.kind()));
    return false;
  };
  // {rid: check item} -> bool
  family->on("is_checked", item_query(service, [check_item](Invoke& call, GtkMenuItemHandle& item) {
               if (check_item(call, item)) call.responder.resolve(item.checked());
             }));
  // {rid: check item, checked} -> null; no activation is reported for it
  family->on("set_checked",
             item_query(service, [check_item](Invoke& call, GtkMenuItemHandle& item) {
               auto checked = decode_arg<bool>(call, "checked", read_bool);
               if (!checked) return call.responder.reject(checked.error());
               if (!check_item(call, item)) return;
               // Per the route comment, this tick produces no page activation; on_activate skips
               // activations that changed_by_program marks.
               item.set_checked(*checked);
               call.responder.resolve(nullptr);
             }));
  // {rid: item, icon: image rid or {rgba, width, height} or null} -> null
  family->on("set_icon", [service, needs_text](Invoke& call) {
    auto item = service->item(call);
    if (!item) return call.responder.reject(item.error());
    GtkShellApp& shell = service->app();
    // image_argument takes either an image rid of this window or inline RGBA; an absent icon
    // clears it with nullptr.
    auto icon = decode_optional_arg<platform::GObjectPtr<GdkPixbuf>>(
        call, "icon",
        [&](const Json& value) { return image_argument(shell, call.window_label, value); });
    if (!icon) return call.responder.reject(icon.error());
    // The icon is decoded before the separator test, so a bad icon argument errors first.
    if (!needs_text(call, **item)) return;
    (*item)->set_icon(*icon ? (*icon)->get() : nullptr);
    call.responder.resolve(nullptr);
  });

  return family;
}

}  // namespace corvane::shell::gtk
