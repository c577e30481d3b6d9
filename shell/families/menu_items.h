// Menu items as a page describes them when it makes a menu or adds to one:
//   {"kind": "item" | "check" | "submenu" | "separator", "id": text, "text": text,
//    "enabled": bool, "accelerator": text or null, "checked": bool, "items": [...]}
// or, instead of an object, the resource id of an item the page made before. Every key
// may be left out: the kind is "check" when "checked" is given, "submenu" when "items" is,
// else "item"; "enabled" is true; an item without an id gets one of the shell's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "shell/bridge/invoke.h"
#include "shell/families/resource_table.h"

namespace corvane::shell {

enum class MenuItemKind { Normal, Check, Submenu, Separator };

// "item", "check", "submenu", "separator".
const char* menu_item_kind_name(MenuItemKind kind);

struct MenuItemDescription {
  std::optional<ResourceId> rid;  // an existing item; nothing else is set then
  MenuItemKind kind = MenuItemKind::Normal;
  std::optional<std::string> id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;  // in the toolkit's form, already checked
  bool checked = false;
  std::vector<MenuItemDescription> items;  // a submenu's
};

inline constexpr std::size_t kMaxMenuDepth = 16;

// One entry (an object or a resource id). Errors name the key: "items[0].text: ...".
Result<MenuItemDescription> parse_menu_item(const Json& value);
// A list of entries. Errors name the entry: "[1].items[0].text: ...".
Result<std::vector<MenuItemDescription>> parse_menu_items(const Json& value);

}  // namespace corvane::shell
