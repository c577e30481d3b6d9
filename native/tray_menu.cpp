/*
 * Builds the tray icon and its two-item menu at set-up, then routes their events: a released left
 * click on the icon or the "show" item brings the main window back through show_main_window, and
 * "quit" ends the application through quit_application.
 */
#include "native/tray_menu.h"

#include <optional>
#include <utility>

#include "native/quit.h"
#include "native/startup.h"

namespace corvane::native {

Result<std::shared_ptr<shell::MenuItem>> make_menu_item(shell::App& app, std::string id,
                                                        std::string text) {
  return app.create_menu_item(std::move(id), std::move(text), true, std::nullopt);
}

Result<void> setup_tray(shell::App& app) {
  auto show = make_menu_item(app, "show", "Abrir Zenquil Corvane");
  if (!show) return error(show.error());
  auto quit = make_menu_item(app, "quit", "Sair");
  if (!quit) return error(quit.error());
  auto menu = app.create_menu({std::move(*show), std::move(*quit)});
  if (!menu) return error(menu.error());

  // The icon and the tooltip come from the application record, so the tray shows the product's own
  // icon and name.
  const manifest::AppRecord& record = app.record();
  shell::TrayIconOptions desc;
  desc.id = "main";
  desc.icon = record.default_window_icon;
  desc.icon_as_template = false;
  desc.title = std::nullopt;
  desc.tooltip = record.config.product_name;
  desc.menu = std::move(*menu);
  desc.menu_on_left_click = false;
  desc.on_menu_event = on_tray_menu_event;
  desc.on_tray_icon_event = on_tray_icon_event;
  // The shell's error from building the icon is returned as it is, like the earlier ones.
  return app.build_tray_icon(std::move(desc));
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  // A double click is two released clicks already; its own report must not show twice.
  if (event.kind == shell::TrayIconEventKind::Click && event.button == shell::MouseButton::Left &&
      event.button_state == shell::MouseButtonState::Up) {
    show_main_window(app);
  }
}

void on_tray_menu_event(shell::App& app, const shell::MenuEvent& event) {
  // Any other id is ignored; these match the ids given to the items in setup_tray.
  if (event.id == "show") {
    show_main_window(app);
  } else if (event.id == "quit") {
    quit_application(app);
  }
}

}  // namespace corvane::native
