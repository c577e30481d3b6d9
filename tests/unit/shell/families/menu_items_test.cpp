// Menu item descriptions and keyboard shortcuts as pages write them.
#include "shell/families/menu_items.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/families/menu_accelerator.h"

namespace corvane::shell {
namespace {

// toolkit_accelerator() writes modifiers in angle brackets and lowercases single letters.
// CmdOrCtrl becomes Control, Cmd becomes Super and Option becomes Alt, in any letter case. Named
// keys map to toolkit names such as comma, minus, Page_Down and Return, and a repeated modifier
// appears once.
TEST(MenuAccelerator, TurnsPageShortcutsIntoToolkitAccelerators) {
  const struct {
    const char* page;
    const char* toolkit;
  } cases[] = {
      {"CmdOrCtrl+Q", "<Control>q"},
      {"commandorcontrol+shift+n", "<Control><Shift>n"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"Super+Space", "<Super>space"},
      {"Cmd+,", "<Super>comma"},
      {"Option+Plus", "<Alt>plus"},
      {"Shift+F12", "<Shift>F12"},
      {"F1", "F1"},
      {"Ctrl+Ctrl+PageDown", "<Control>Page_Down"},
      {"Alt+Enter", "<Alt>Return"},
      {"Ctrl+7", "<Control>7"},
      {"Ctrl+-", "<Control>minus"},
  };
  for (const auto& c : cases) {
    auto toolkit = toolkit_accelerator(c.page);
    ASSERT_TRUE(toolkit.ok()) << c.page << ": " << toolkit.error();
    EXPECT_EQ(*toolkit, c.toolkit) << c.page;
  }
}

// Messages are compared by substring. Everything before the last "+" must be a modifier, so a
// trailing "+" makes "Q" a modifier. F0 and F25 are refused.
TEST(MenuAccelerator, RefusesWhatIsNoShortcut) {
  const struct {
    const char* page;
    const char* says;
  } cases[] = {
      {"", "an empty keyboard shortcut"},
      {"Ctrl+", "names no key"},
      {"Hyper+Q", "\"Hyper\" in the shortcut \"Hyper+Q\" is not a modifier"},
      {"Ctrl+Banana", "\"Banana\" is not a key a shortcut can use"},
      {"F0", "is not a key"},
      {"F25", "is not a key"},
      {"Ctrl+Q+", "\"Q\" in the shortcut \"Ctrl+Q+\" is not a modifier"},
  };
  for (const auto& c : cases) {
    auto toolkit = toolkit_accelerator(c.page);
    ASSERT_FALSE(toolkit.ok()) << c.page << " gave " << *toolkit;
    EXPECT_NE(toolkit.error().find(c.says), std::string::npos) << toolkit.error();
  }
}

// parse_menu_items() derives the kind from the keys present: "checked" makes a check item and
// "items" makes a submenu. A bare number is a resource id (rid), at the top level and inside a
// submenu. "enabled" defaults to true.
TEST(MenuDescription, ReadsItemsWithTheirDefaultsAndKindsFromTheKeysGiven) {
  auto descs = parse_menu_items(Json::parse(R"([
    {"id": "open", "text": "Open", "accelerator": "CmdOrCtrl+O"},
    {"text": "Muted", "checked": true, "enabled": false},
    {"kind": "separator"},
    {"text": "More", "items": [{"id": "about", "text": "About"}, 7]},
    12
  ])"));
  ASSERT_TRUE(descs.ok()) << descs.error();
  ASSERT_EQ(descs->size(), 5u);

  const MenuItemDescription& open = (*descs)[0];
  EXPECT_EQ(open.kind, MenuItemKind::Normal);
  EXPECT_EQ(open.id, "open");
  EXPECT_EQ(open.text, "Open");
  EXPECT_TRUE(open.enabled);
  // The accelerator is stored already converted to the toolkit form.
  EXPECT_EQ(open.accelerator, "<Control>o");

  const MenuItemDescription& muted = (*descs)[1];
  EXPECT_EQ(muted.kind, MenuItemKind::Check);
  EXPECT_FALSE(muted.id.has_value()) << "the shell gives it an id";
  EXPECT_TRUE(muted.checked);
  EXPECT_FALSE(muted.enabled);

  EXPECT_EQ((*descs)[2].kind, MenuItemKind::Separator);

  const MenuItemDescription& more = (*descs)[3];
  EXPECT_EQ(more.kind, MenuItemKind::Submenu);
  ASSERT_EQ(more.items.size(), 2u);
  EXPECT_EQ(more.items[0].id, "about");
  EXPECT_EQ(more.items[1].rid, 7u);

  EXPECT_EQ((*descs)[4].rid, 12u);
}

// Errors are prefixed with the entry's path, e.g. "[0].items[0].accelerator", and keys are checked
// against the kind, so "checked" is allowed only on check items and "items" only on submenus.
TEST(MenuDescription, ErrorsNameTheEntryAndTheKey) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"("open")", "invalid type: string \"open\", expected a sequence"},
      {R"([{"text": 5}])", "[0].text: invalid type: integer `5`, expected a string"},
      {R"([{}, {"enabled": "yes"}])",
       "[1].enabled: invalid type: string \"yes\", expected a boolean"},
      {R"([{"kind": "radio"}])",
       "[0].kind: unknown variant \"radio\", expected one of `item`, `check`, `submenu`, "
       "`separator`"},
      {R"([{"kind": "item", "checked": true}])",
       "[0].checked: only a check item can be checked, not a item"},
      {R"([{"kind": "check", "items": []}])", "[0].items: only a submenu has items, not a check"},
      {R"([{"items": [{"accelerator": "Ctrl+Banana"}]}])",
       "[0].items[0].accelerator: \"Banana\" is not a key a shortcut can use (in the shortcut "
       "\"Ctrl+Banana\")"},
      {R"([-1])", "[0]: invalid value: integer `-1`, expected a non-negative integer"},
      {R"([true])", "[0]: invalid type: boolean `true`, expected a menu item or a resource id"},
  };
  for (const auto& c : cases) {
    auto descs = parse_menu_items(Json::parse(c.json));
    ASSERT_FALSE(descs.ok()) << c.json;
    EXPECT_EQ(descs.error(), c.error) << c.json;
  }
}

// Starting from one leaf level and wrapping kMaxMenuDepth times is accepted; one more wrap must be
// refused with the nesting limit in its message.
TEST(MenuDescription, RefusesMenusNestedBeyondTheLimit) {
  Json items = Json::array({Json{{"text", "leaf"}}});
  for (std::size_t depth = 0; depth < kMaxMenuDepth; ++depth) {
    items = Json::array({Json{{"items", items}}});
  }
  EXPECT_TRUE(parse_menu_items(items).ok());
  items = Json::array({Json{{"items", items}}});
  auto deeper = parse_menu_items(items);
  ASSERT_FALSE(deeper.ok());
  EXPECT_NE(deeper.error().find("menus may nest at most 16 deep"), std::string::npos);
}

// parse_menu_item() reads a single object: "checked" defaults to false, the key "onEvent" does not
// cause an error, and errors carry no index prefix.
TEST(MenuDescription, ReadsOneItemFromTheArgumentsThemselves) {
  auto desc = parse_menu_item(
      Json::parse(R"({"kind": "check", "id": "mute", "text": "Mute", "onEvent": 3})"));
  ASSERT_TRUE(desc.ok()) << desc.error();
  EXPECT_EQ(desc->kind, MenuItemKind::Check);
  EXPECT_FALSE(desc->checked);
  auto bad = parse_menu_item(Json::parse(R"({"kind": "item", "id": 4})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "id: invalid type: integer `4`, expected a string");
}

}  // namespace
}  // namespace corvane::shell
