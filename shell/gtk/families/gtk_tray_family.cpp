// Tray icons for pages. Each is a resource of the window that made it (and of any window
// that found it by its id); it leaves the tray when the last of them lets it go, when it
// is removed by id, or when those windows are gone. Clicks reach the page callback given
// at creation in the form of shell/tray_event_json.h; the items of its menu report to the
// menu's own callback.
//
// X11 trays show icons as they are: there is no template image (a monochrome icon that
// the system tints) to mark an icon as, so asking for one is answered as not supported
// and changes nothing, while the plain form (not a template) is accepted.
#include <set>

#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/tray_event_json.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_resources.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_image.h"
#include "shell/gtk/gtk_tray.h"

namespace corvane::shell::gtk {

namespace {

constexpr std::string_view kTrayKind = "a tray icon";
constexpr std::string_view kMenuKind = "a menu";
constexpr const char* kNoTemplates =
    "X11 trays show icons as they are and have no template images; set the icon without the "
    "template mark";

struct PageTray {
  std::unique_ptr<GtkTrayIcon> icon;
  std::optional<std::string> temp_dir;  // kept for the page; icons here need no files
};

class TrayService {
 public:
  explicit TrayService(GtkShellApp& app) : app_(app) {}

  ResourceTable& table() { return resources(app_); }
  GtkShellApp& app() { return app_; }

  std::shared_ptr<PageTray> by_id(std::string_view id) {
    for (auto& [rid, tray] : table().all<PageTray>()) {
      if (tray->icon->id() == id) return tray;
    }
    return nullptr;
  }

  Result<std::shared_ptr<PageTray>> tray(const Invoke& call) {
    auto rid = decode_arg<ResourceId>(call, "rid", read_unsigned);
    if (!rid) return Error{rid.error()};
    return table().get<PageTray>(call.window_label, *rid, kTrayKind);
  }

  // A menu argument: the rid of one of the caller's menus that is no submenu, or null.
  Result<std::shared_ptr<GtkMenuHandle>> menu(const Invoke& call, ResourceId rid) {
    auto menu = table().get<GtkMenuHandle>(call.window_label, rid, kMenuKind);
    if (!menu) return menu;
    if ((*menu)->attached()) {
      return error("menu " + std::to_string(rid) + " is a submenu; a tray shows a menu of its own");
    }
    return menu;
  }

  std::string next_id() { return "corvane-tray-" + std::to_string(++generated_ids_); }

 private:
  GtkShellApp& app_;
  std::uint64_t generated_ids_ = 0;
};

Result<std::shared_ptr<GtkMenuHandle>> optional_menu(TrayService& service, const Invoke& call) {
  auto rid = decode_optional_arg<ResourceId>(call, "menu", read_unsigned);
  if (!rid) return Error{rid.error()};
  if (!*rid) return std::shared_ptr<GtkMenuHandle>();
  auto menu = service.menu(call, **rid);
  if (!menu) return error(argument_error(call.command, "menu", menu.error()));
  return menu;
}

Result<std::optional<platform::GObjectPtr<GdkPixbuf>>> optional_icon(TrayService& service,
                                                                     const Invoke& call) {
  return decode_optional_arg<platform::GObjectPtr<GdkPixbuf>>(call, "icon", [&](const Json& value) {
    return image_argument(service.app(), call.window_label, value);
  });
}

template <class Body>
auto on_tray(std::shared_ptr<TrayService> service, Body body) {
  return [service, body](Invoke& call) {
    auto tray = service->tray(call);
    if (!tray) return call.responder.reject(tray.error());
    body(call, **tray);
  };
}

}  // namespace

std::shared_ptr<CommandFamily> make_tray_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("tray");
  auto service = std::make_shared<TrayService>(app);

  // {id?, icon?: image rid or {rgba, width, height}, tooltip?, title?, menu?: rid,
  //  showMenuOnLeftClick? (true), tempDirPath?, iconAsTemplate?, onEvent?: callback id}
  //  -> {rid, id}
  family->on("new", [service](Invoke& call) {
    auto id = decode_optional_arg<std::string>(call, "id", read_string);
    if (!id) return call.responder.reject(id.error());
    auto icon = optional_icon(*service, call);
    if (!icon) return call.responder.reject(icon.error());
    auto tooltip = decode_optional_arg<std::string>(call, "tooltip", read_string);
    if (!tooltip) return call.responder.reject(tooltip.error());
    auto title = decode_optional_arg<std::string>(call, "title", read_string);
    if (!title) return call.responder.reject(title.error());
    auto menu = optional_menu(*service, call);
    if (!menu) return call.responder.reject(menu.error());
    auto left = decode_optional_arg<bool>(call, "showMenuOnLeftClick", read_bool);
    if (!left) return call.responder.reject(left.error());
    auto temp_dir = decode_optional_arg<std::string>(call, "tempDirPath", read_string);
    if (!temp_dir) return call.responder.reject(temp_dir.error());
    auto as_template = decode_optional_arg<bool>(call, "iconAsTemplate", read_bool);
    if (!as_template) return call.responder.reject(as_template.error());
    auto on_event = decode_optional_arg<std::uint64_t>(call, "onEvent", read_unsigned);
    if (!on_event) return call.responder.reject(on_event.error());
    if (as_template->value_or(false)) return answer_unsupported(call, kNoTemplates);

    std::string tray_id = id->value_or(service->next_id());
    if (tray_id.empty()) return call.responder.reject("a tray icon's id must not be empty");
    if (service->by_id(tray_id)) {
      return call.responder.reject("a tray icon with the id \"" + tray_id + "\" already exists");
    }

    TrayIconOptions desc;
    desc.id = tray_id;
    desc.tooltip = *tooltip;
    desc.title = *title;
    desc.menu = *menu;
    desc.menu_on_left_click = left->value_or(true);
    if (*on_event) {
      GtkShellApp* shell = &service->app();
      desc.on_tray_icon_event = [shell, label = call.window_label, handler = **on_event](
                                    App&, const TrayIconEvent& event) {
        try {
          shell->deliver_to_page(label, handler, tray_event_json(event));
        } catch (...) {
          // Nothing may be thrown into GTK; the page misses this one event.
        }
      };
    }
    auto tray = std::make_shared<PageTray>();
    tray->icon = std::make_unique<GtkTrayIcon>(service->app(), std::move(desc));
    if (*icon) tray->icon->set_icon((*icon)->get());
    tray->temp_dir = *temp_dir;
    ResourceId rid = service->table().add(call.window_label, tray, kTrayKind);
    call.responder.resolve(Json{{"rid", rid}, {"id", tray_id}});
  });

  // {id} -> rid (the caller's handle on that icon) or null
  family->on("get_by_id", [service](Invoke& call) {
    auto id = decode_arg<std::string>(call, "id", read_string);
    if (!id) return call.responder.reject(id.error());
    auto tray = service->by_id(*id);
    if (!tray) return call.responder.resolve(nullptr);
    call.responder.resolve(service->table().ensure(call.window_label, tray, kTrayKind));
  });

  // {id} -> null; the icon leaves the tray and every handle on it is let go. An id no
  // icon has is nothing to remove.
  family->on("remove_by_id", [service](Invoke& call) {
    auto id = decode_arg<std::string>(call, "id", read_string);
    if (!id) return call.responder.reject(id.error());
    if (auto tray = service->by_id(*id)) service->table().forget(tray.get());
    call.responder.resolve(nullptr);
  });

  // {rid, icon: image rid or {rgba, width, height} or null} -> null
  family->on("set_icon", on_tray(service, [service](Invoke& call, PageTray& tray) {
               auto icon = optional_icon(*service, call);
               if (!icon) return call.responder.reject(icon.error());
               tray.icon->set_icon(*icon ? (*icon)->get() : nullptr);
               call.responder.resolve(nullptr);
             }));
  // {rid, menu: rid or null} -> null
  family->on("set_menu", on_tray(service, [service](Invoke& call, PageTray& tray) {
               auto menu = optional_menu(*service, call);
               if (!menu) return call.responder.reject(menu.error());
               tray.icon->set_menu(*menu);
               call.responder.resolve(nullptr);
             }));
  // {rid, tooltip: text or null} -> null
  family->on("set_tooltip", on_tray(service, [](Invoke& call, PageTray& tray) {
               auto tooltip = decode_optional_arg<std::string>(call, "tooltip", read_string);
               if (!tooltip) return call.responder.reject(tooltip.error());
               tray.icon->set_tooltip(*tooltip);
               call.responder.resolve(nullptr);
             }));
  // {rid, title: text or null} -> null
  family->on("set_title", on_tray(service, [](Invoke& call, PageTray& tray) {
               auto title = decode_optional_arg<std::string>(call, "title", read_string);
               if (!title) return call.responder.reject(title.error());
               tray.icon->set_title(*title);
               call.responder.resolve(nullptr);
             }));
  // {rid, visible} -> null
  family->on("set_visible", on_tray(service, [](Invoke& call, PageTray& tray) {
               auto visible = decode_arg<bool>(call, "visible", read_bool);
               if (!visible) return call.responder.reject(visible.error());
               tray.icon->set_visible(*visible);
               call.responder.resolve(nullptr);
             }));
  // {rid, path: text or null} -> null; kept, since icons here are never written to files
  family->on("set_temp_dir_path", on_tray(service, [](Invoke& call, PageTray& tray) {
               auto path = decode_optional_arg<std::string>(call, "path", read_string);
               if (!path) return call.responder.reject(path.error());
               tray.temp_dir = *path;
               call.responder.resolve(nullptr);
             }));
  // {rid, asTemplate} -> null for false; true is not supported
  family->on("set_icon_as_template", on_tray(service, [](Invoke& call, PageTray&) {
               auto as_template = decode_arg<bool>(call, "asTemplate", read_bool);
               if (!as_template) return call.responder.reject(as_template.error());
               if (*as_template) return answer_unsupported(call, kNoTemplates);
               call.responder.resolve(nullptr);
             }));
  // {rid, icon, asTemplate} -> null when asTemplate is false; true is not supported and
  // leaves the icon as it was
  family->on("set_icon_with_template", on_tray(service, [service](Invoke& call, PageTray& tray) {
               auto icon = optional_icon(*service, call);
               if (!icon) return call.responder.reject(icon.error());
               auto as_template = decode_arg<bool>(call, "asTemplate", read_bool);
               if (!as_template) return call.responder.reject(as_template.error());
               if (*as_template) return answer_unsupported(call, kNoTemplates);
               tray.icon->set_icon(*icon ? (*icon)->get() : nullptr);
               call.responder.resolve(nullptr);
             }));
  // {rid, onLeft} -> null
  family->on("set_show_menu_on_left_click", on_tray(service, [](Invoke& call, PageTray& tray) {
               auto on_left = decode_arg<bool>(call, "onLeft", read_bool);
               if (!on_left) return call.responder.reject(on_left.error());
               tray.icon->set_menu_on_left_click(*on_left);
               call.responder.resolve(nullptr);
             }));

  return family;
}

}  // namespace corvane::shell::gtk
