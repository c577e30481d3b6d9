/*
 * Parses a page's JSON menu descriptions into MenuItemDescription trees. parse_entry reads one
 * entry and calls parse_list for a submenu's items. parse_list calls parse_entry for each element,
 * and depth grows by one per submenu. Both carry a dotted path so that errors point at the failing
 * key. The first error stops parsing and no partial result is returned.
 */
#include "shell/families/menu_items.h"

#include "shell/bridge/args.h"
#include "shell/bridge/family_args.h"
#include "shell/families/menu_accelerator.h"

namespace corvane::shell {

namespace {

// Declared ahead because parse_list and parse_entry call each other.
Result<std::vector<MenuItemDescription>> parse_list(const Json& value, const std::string& path,
                                                    std::size_t depth);

Result<MenuItemDescription> parse_entry(const Json& value, const std::string& path,
                                        std::size_t depth) {
  // With path "[1]" and key "text" the error reads "[1].text: why". With an empty path it reads
  // "text: why", and with both empty just "why".
  auto fail = [&](const std::string& key, const std::string& why) -> Result<MenuItemDescription> {
    const std::string where = key.empty() ? path : path.empty() ? key : path + "." + key;
    return error(where.empty() ? why : where + ": " + why);
  };
  MenuItemDescription desc;
  // A number is a resource id and nothing else of the entry is read.
  if (value.is_number()) {
    auto rid = read_unsigned(value);
    if (!rid) return fail("", rid.error());
    desc.rid = *rid;
    return desc;
  }
  if (!value.is_object()) return fail("", invalid_type(value, "a menu item or a resource id"));

  // A null value counts as absent, so "accelerator": null leaves no shortcut.
  auto field = [&](const char* key) -> const Json* {
    auto it = value.find(key);
    return it == value.end() || it->is_null() ? nullptr : &*it;
  };
  // An explicit kind wins. Without one, "checked" implies a check item and "items" a submenu. The
  // kind is settled here because the checks on checked and items below depend on it.
  if (const Json* kind = field("kind")) {
    if (!kind->is_string()) return fail("kind", invalid_type(*kind, "a string"));
    const auto& name = kind->get_ref<const std::string&>();
    if (name == "item") {
      desc.kind = MenuItemKind::Normal;
    } else if (name == "check") {
      desc.kind = MenuItemKind::Check;
    } else if (name == "submenu") {
      desc.kind = MenuItemKind::Submenu;
    } else if (name == "separator") {
      desc.kind = MenuItemKind::Separator;
    } else {
      return fail("kind", "unknown variant " + kind->dump() +
                              ", expected one of `item`, `check`, `submenu`, `separator`");
    }
  } else if (field("checked")) {
    desc.kind = MenuItemKind::Check;
  } else if (field("items")) {
    desc.kind = MenuItemKind::Submenu;
  }

  if (const Json* id = field("id")) {
    auto text = read_string(*id);
    if (!text) return fail("id", text.error());
    desc.id = std::move(*text);
  }
  if (const Json* text = field("text")) {
    auto read = read_string(*text);
    if (!read) return fail("text", read.error());
    desc.text = std::move(*read);
  }
  if (const Json* enabled = field("enabled")) {
    auto read = read_bool(*enabled);
    if (!read) return fail("enabled", read.error());
    desc.enabled = *read;
  }
  if (const Json* accelerator = field("accelerator")) {
    auto read = read_string(*accelerator);
    if (!read) return fail("accelerator", read.error());
    // Converted now, so a description only ever holds toolkit text, and a bad shortcut fails the
    // whole entry.
    auto toolkit = toolkit_accelerator(*read);
    if (!toolkit) return fail("accelerator", toolkit.error());
    desc.accelerator = std::move(*toolkit);
  }
  if (const Json* checked = field("checked")) {
    // {"kind": "item", "checked": true} is refused here rather than ignored.
    if (desc.kind != MenuItemKind::Check) {
      return fail("checked", std::string("only a check item can be checked, not a ") +
                                 menu_item_kind_name(desc.kind));
    }
    auto read = read_bool(*checked);
    if (!read) return fail("checked", read.error());
    desc.checked = *read;
  }
  if (const Json* items = field("items")) {
    if (desc.kind != MenuItemKind::Submenu) {
      return fail("items",
                  std::string("only a submenu has items, not a ") + menu_item_kind_name(desc.kind));
    }
    // The entry at "[1]" passes "[1].items", and its elements become "[1].items[0]" and so on. A
    // lone top-level item passes "items".
    auto list = parse_list(*items, path.empty() ? "items" : path + ".items", depth + 1);
    // The message already carries its full path, so it passes through unchanged.
    if (!list) return Error{list.error()};
    desc.items = std::move(*list);
  }
  return desc;
}

Result<std::vector<MenuItemDescription>> parse_list(const Json& value, const std::string& path,
                                                    std::size_t depth) {
  // The top list is at depth 0 and each submenu adds one, so a list at depth 17 is refused, which
  // bounds the recursion.
  if (depth > kMaxMenuDepth) {
    return error(path + ": menus may nest at most " + std::to_string(kMaxMenuDepth) + " deep");
  }
  if (!value.is_array()) {
    return error(path.empty() ? invalid_type(value, "a sequence")
                              : path + ": " + invalid_type(value, "a sequence"));
  }
  std::vector<MenuItemDescription> descs;
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto desc = parse_entry(value[i], path + "[" + std::to_string(i) + "]", depth);
    if (!desc) return Error{desc.error()};
    descs.push_back(std::move(*desc));
  }
  return descs;
}

}  // namespace

const char* menu_item_kind_name(MenuItemKind kind) {
  switch (kind) {
    case MenuItemKind::Normal:
      return "item";
    case MenuItemKind::Check:
      return "check";
    case MenuItemKind::Submenu:
      return "submenu";
    case MenuItemKind::Separator:
      return "separator";
  }
  // Reached only for a value outside the four enumerators.
  return "item";
}

// Starts with an empty path so that errors begin at the key itself.
Result<MenuItemDescription> parse_menu_item(const Json& value) { return parse_entry(value, "", 0); }

Result<std::vector<MenuItemDescription>> parse_menu_items(const Json& value) {
  return parse_list(value, "", 0);
}

}  // namespace corvane::shell
