// Menus, menu items and the tray icon, as the host builds them in its set-up hook.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manifest/app_record.h"

namespace corvane::shell {

// Declared only, so that the handler types below can take an App by reference without this header
// needing its definition.
class App;

// id() hands out a reference, so an implementation must keep the id string alive as long as the
// item; the other accessors return copies.
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual const std::string& id() const = 0;
  virtual std::string text() const = 0;
  virtual bool enabled() const = 0;
  virtual std::optional<std::string> accelerator() const = 0;
};

class Menu {
 public:
  virtual ~Menu() = default;
  // Shared pointers, so a caller may hold on to items beyond the menu's own list.
  virtual std::vector<std::shared_ptr<MenuItem>> items() const = 0;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct Position {
  double x = 0, y = 0;
};
struct Rect {
  Position position;
  double width = 0, height = 0;
};

struct TrayIconEvent {
  TrayIconEventKind kind;
  std::string id;
  Position position;
  Rect rect;
  MouseButton button = MouseButton::Left;                // clicks and double clicks
  MouseButtonState button_state = MouseButtonState::Up;  // clicks only
};

struct MenuEvent {
  std::string id;
};

using TrayIconHandler = std::function<void(App&, const TrayIconEvent&)>;
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;

// By default only the two flags have values; the icon, title and tooltip stay unset, and the menu
// and both handlers stay empty unless the host fills them in.
struct TrayIconOptions {
  std::string id;
  std::optional<manifest::Image> icon;
  bool icon_as_template = false;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  std::shared_ptr<Menu> menu;
  bool menu_on_left_click = true;
  MenuEventHandler on_menu_event;
  TrayIconHandler on_tray_icon_event;
};

}  // namespace corvane::shell
