/*
 * Builds, entirely at compile time, the table of command operations the windows may call and the
 * grants that name them. kOperationList gives each family and operation with its grant count.
 * kKeyText lays every key out in one character buffer, and kOperations views those keys as
 * FamilyOperation records sorted by key. kGrants keeps only the granted ones as GrantKey records
 * carrying one or two grant entries. At run time the functions at the end return views of these
 * constants, and command_key builds the same key text from its parts.
 */
#include "manifest/grant_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace corvane::manifest {

namespace {

// One row of the source list. Its strings view literals, so the records built from it can keep
// pointing at them.
struct OperationEntry {
  std::string_view family;
  std::string_view operation;
  // A value of 1 means exactly one grant names the operation, either the default set or a further
  // grant.
  unsigned grants;  // 0 refused; 2 when named by the family's default set and a further grant
};

// Each family's whole list, granted and refused, grouped as the grant is composed: the
// family's default set, the further grants, then what no window may call. The keys are
// made and sorted at compile time below.
constexpr OperationEntry kOperationList[] = {
    // Application: the default set is the eight granted operations.
    {"app", "version", 1},
    {"app", "name", 1},
    {"app", "shell_version", 1},
    {"app", "bundle_identifier", 1},
    {"app", "bundle_type", 1},
    {"app", "register_listener", 1},
    {"app", "remove_listener", 1},
    {"app", "supports_multiple_windows", 1},
    {"app", "hide", 0},
    {"app", "show", 0},
    {"app", "default_window_icon", 0},
    {"app", "list_data_stores", 0},
    {"app", "remove_data_store", 0},
    {"app", "set_theme", 0},
    {"app", "set_dock_visibility", 0},

    // Launch at login: default set, granted again.
    {"autostart", "enable", 2},
    {"autostart", "disable", 2},
    {"autostart", "is_enabled", 2},

    // Dialogs: message, open and save by default; open and save again, and confirm.
    {"dialog", "message", 1},
    {"dialog", "open", 2},
    {"dialog", "save", 2},
    {"dialog", "confirm", 1},

    // Events: default set, granted again.
    {"event", "emit", 2},
    {"event", "emit_to", 2},
    {"event", "listen", 2},
    {"event", "unlisten", 2},

    // Images: the whole family.
    {"image", "from_rgba", 1},
    {"image", "from_bytes", 1},
    {"image", "from_path", 1},
    {"image", "rgba", 1},
    {"image", "size", 1},

    // Menus: the whole family.
    {"menu", "new", 1},
    {"menu", "append", 1},
    {"menu", "prepend", 1},
    {"menu", "insert", 1},
    {"menu", "remove", 1},
    {"menu", "remove_at", 1},
    {"menu", "items", 1},
    {"menu", "get", 1},
    {"menu", "popup", 1},
    {"menu", "create_default", 1},
    {"menu", "set_as_app_menu", 1},
    {"menu", "set_as_window_menu", 1},
    {"menu", "text", 1},
    {"menu", "set_text", 1},
    {"menu", "is_enabled", 1},
    {"menu", "set_enabled", 1},
    {"menu", "set_accelerator", 1},
    {"menu", "set_as_app_window_menu", 1},
    {"menu", "set_as_app_help_menu", 1},
    {"menu", "is_checked", 1},
    {"menu", "set_checked", 1},
    {"menu", "set_icon", 1},

    // Notifications: the whole family; the three the page's Notification interface uses
    // are granted again.
    {"notification", "is_permission_granted", 2},
    {"notification", "request_permission", 2},
    {"notification", "notify", 2},
    {"notification", "register_action_types", 1},
    {"notification", "register_listener", 1},
    {"notification", "cancel_pending", 1},
    {"notification", "list_pending", 1},
    {"notification", "remove_delivered", 1},
    {"notification", "list_delivered", 1},
    {"notification", "check_permissions", 1},
    {"notification", "show", 1},
    {"notification", "send_batch", 1},
    {"notification", "list_channels", 1},
    {"notification", "delete_channel", 1},
    {"notification", "create_channel", 1},
    {"notification", "permission_state", 1},

    // Paths: the whole family.
    {"path", "resolve_directory", 1},
    {"path", "resolve", 1},
    {"path", "normalize", 1},
    {"path", "join", 1},
    {"path", "dirname", 1},
    {"path", "extname", 1},
    {"path", "basename", 1},
    {"path", "is_absolute", 1},

    // Process: the whole family; restart granted again.
    {"process", "exit", 1},
    {"process", "restart", 2},

    // Resources: the whole family.
    {"resources", "close", 1},

    // Tray: the whole family.
    {"tray", "new", 1},
    {"tray", "get_by_id", 1},
    {"tray", "remove_by_id", 1},
    {"tray", "set_icon", 1},
    {"tray", "set_menu", 1},
    {"tray", "set_tooltip", 1},
    {"tray", "set_title", 1},
    {"tray", "set_visible", 1},
    {"tray", "set_temp_dir_path", 1},
    {"tray", "set_icon_as_template", 1},
    {"tray", "set_icon_with_template", 1},
    {"tray", "set_show_menu_on_left_click", 1},

    // Updater: default set, granted again.
    {"updater", "check", 2},
    {"updater", "download", 2},
    {"updater", "install", 2},
    {"updater", "download_and_install", 2},

    // Web views: list, the two readers and the developer tools by default; creating a
    // window with its web view as a further grant.
    {"webview", "list_webviews", 1},
    {"webview", "position", 1},
    {"webview", "size", 1},
    {"webview", "toggle_devtools", 1},
    {"webview", "create_webview_window", 1},
    {"webview", "create_webview", 0},
    {"webview", "close", 0},
    {"webview", "hide", 0},
    {"webview", "show", 0},
    {"webview", "set_size", 0},
    {"webview", "set_position", 0},
    {"webview", "set_focus", 0},
    {"webview", "set_zoom", 0},
    {"webview", "set_auto_resize", 0},
    {"webview", "set_background_color", 0},
    {"webview", "reparent", 0},
    {"webview", "print", 0},
    {"webview", "clear_all_browsing_data", 0},

    // Windows: the 27 queries and the drag-zone maximise toggle by default ...
    {"window", "list_windows", 1},
    {"window", "scale_factor", 1},
    {"window", "inner_position", 1},
    {"window", "outer_position", 1},
    {"window", "inner_size", 1},
    {"window", "outer_size", 1},
    {"window", "is_fullscreen", 1},
    {"window", "is_minimized", 1},
    {"window", "is_maximized", 1},
    {"window", "is_focused", 1},
    {"window", "is_decorated", 1},
    {"window", "is_resizable", 1},
    {"window", "is_maximizable", 1},
    {"window", "is_minimizable", 1},
    {"window", "is_closable", 1},
    {"window", "is_visible", 1},
    {"window", "is_enabled", 1},
    {"window", "is_always_on_top", 1},
    {"window", "title", 1},
    {"window", "current_monitor", 2},
    {"window", "primary_monitor", 1},
    {"window", "monitor_from_point", 1},
    {"window", "available_monitors", 1},
    {"window", "cursor_position", 1},
    {"window", "theme", 1},
    {"window", "activity_name", 1},
    {"window", "scene_identifier", 1},
    {"window", "drag_zone_toggle_maximize", 1},
    // ... and twelve actions as a further grant (current_monitor above is granted again).
    {"window", "center", 1},
    {"window", "close", 1},
    {"window", "hide", 1},
    {"window", "maximize", 1},
    {"window", "minimize", 1},
    {"window", "set_focus", 1},
    {"window", "show", 1},
    {"window", "start_dragging", 1},
    {"window", "toggle_maximize", 1},
    {"window", "unmaximize", 1},
    {"window", "unminimize", 1},
    {"window", "set_badge_count", 1},
    {"window", "create", 0},
    {"window", "destroy", 0},
    {"window", "request_user_attention", 0},
    {"window", "set_always_on_bottom", 0},
    {"window", "set_always_on_top", 0},
    {"window", "set_background_color", 0},
    {"window", "set_badge_label", 0},
    {"window", "set_closable", 0},
    {"window", "set_content_protected", 0},
    {"window", "set_cursor_grab", 0},
    {"window", "set_cursor_icon", 0},
    {"window", "set_cursor_position", 0},
    {"window", "set_cursor_visible", 0},
    {"window", "set_decorations", 0},
    {"window", "set_effects", 0},
    {"window", "set_enabled", 0},
    {"window", "set_focusable", 0},
    {"window", "set_fullscreen", 0},
    {"window", "set_icon", 0},
    {"window", "set_ignore_cursor_events", 0},
    {"window", "set_max_size", 0},
    {"window", "set_maximizable", 0},
    {"window", "set_min_size", 0},
    {"window", "set_minimizable", 0},
    {"window", "set_overlay_icon", 0},
    {"window", "set_position", 0},
    {"window", "set_progress_bar", 0},
    {"window", "set_resizable", 0},
    {"window", "set_shadow", 0},
    {"window", "set_simple_fullscreen", 0},
    {"window", "set_size", 0},
    {"window", "set_size_constraints", 0},
    {"window", "set_skip_taskbar", 0},
    {"window", "set_theme", 0},
    {"window", "set_title", 0},
    {"window", "set_title_bar_style", 0},
    {"window", "set_visible_on_all_workspaces", 0},
    {"window", "start_resize_dragging", 0},
};

// Gives the length of one key: prefix, family, one separator character and operation. So "app" and
// "version" take the prefix length plus 3 + 1 + 7 characters. kKeyText and kOperations both step
// through the buffer by this length, which is how they agree on where each key starts.
constexpr std::size_t key_size(const OperationEntry& desc) {
  return kCommandPrefix.size() + desc.family.size() + 1 + desc.operation.size();
}

// All keys back to back in one constant buffer, so the table's keys can view it.
constexpr auto kKeyText = [] {
  // The total is computed in its own constant expression so that it can serve as the array's size.
  constexpr std::size_t size = [] {
    std::size_t n = 0;
    for (const auto& desc : kOperationList) n += key_size(desc);
    return n;
  }();
  // Value-initialised so that every element has a value in the constant expression. at ends
  // exactly at size, because each row writes key_size characters. No terminator is stored, since
  // each key is a view with its own length.
  std::array<char, size> text{};
  std::size_t at = 0;
  const auto put = [&](std::string_view part) {
    for (const char c : part) text[at++] = c;
  };
  // Rows are written in list order, the same order kOperations below walks them in.
  for (const auto& desc : kOperationList) {
    put(kCommandPrefix);
    put(desc.family);
    text[at++] = kFamilySeparator;
    put(desc.operation);
  }
  return text;
}();

// Each record views its key at the running offset at. This matches where kKeyText wrote the key
// only because both loops visit kOperationList in the same order using the same key_size;
// reordering either would give keys the wrong text. The family and operation views point at the
// list's literals.
constexpr auto kOperations = [] {
  std::array<FamilyOperation, std::size(kOperationList)> ops{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const auto& desc = kOperationList[i];
    ops[i] = FamilyOperation{desc.family, desc.operation,
                             std::string_view(kKeyText.data() + at, key_size(desc)), desc.grants};
    at += key_size(desc);
  }
  // Sorting by key puts the granted keys in key order and places any duplicates side by side for
  // the check below.
  std::sort(ops.begin(), ops.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return ops;
}();

// A pair listed twice, or two pairs that join to the same key, stops the build here.
static_assert(std::adjacent_find(kOperations.begin(), kOperations.end(),
                                 [](const auto& a, const auto& b) { return a.key == b.key; }) ==
                  kOperations.end(),
              "every operation has a key of its own");

// These are the window labels each grant entry applies to; "main" is the label of the main window
// that the generated context creates.
constexpr std::string_view kWindowPatterns[] = {"call-*", "conv-*", "fmaction-*", "main",
                                                "mtoast-*"};

// One grant entry for the local execution context over those window patterns, with its other
// fields empty. An operation named by two grants carries two copies, one per grant.
constexpr GrantEntry kLocalEntry{ExecutionContext::Local, {}, kWindowPatterns, {}, std::nullopt};
constexpr GrantEntry kOneEntry[] = {kLocalEntry};
constexpr GrantEntry kTwoEntries[] = {kLocalEntry, kLocalEntry};

// Counted with the same granted() test the loop below uses, so the array has exactly one slot per
// granted operation and every slot gets filled.
constexpr std::size_t kGrantedCount = static_cast<std::size_t>(std::count_if(
    kOperations.begin(), kOperations.end(), [](const auto& op) { return op.granted(); }));

// Operations that fail granted() are left out, and the rest come in key order because kOperations
// is sorted. A granted operation whose grants is above 1 gets the two-entry span; one with grants
// 1 gets the one-entry span.
constexpr auto kGrants = [] {
  std::array<GrantKey, kGrantedCount> grants{};
  std::size_t at = 0;
  for (const auto& op : kOperations) {
    if (!op.granted()) continue;
    grants[at++] = GrantKey{op.key, op.grants > 1 ? std::span<const GrantEntry>(kTwoEntries)
                                                  : std::span<const GrantEntry>(kOneEntry)};
  }
  return grants;
}();

}  // namespace

// This is the run-time counterpart of the key layout in kKeyText: prefix, family, separator,
// operation. It must stay in step with key_size and kKeyText, or a built key would never equal a
// table key. The reserve sizes the string once for all four appends.
std::string command_key(std::string_view family, std::string_view operation) {
  std::string key;
  key.reserve(kCommandPrefix.size() + family.size() + 1 + operation.size());
  key += kCommandPrefix;
  key += family;
  key += kFamilySeparator;
  key += operation;
  return key;
}

// The grant keys come from kGrants, already in key order.
Permissions grant_permissions() { return Permissions{kGrants, {}, false}; }

// Returns the same patterns that every grant entry carries.
std::span<const std::string_view> granted_window_patterns() { return kWindowPatterns; }

// Returns every operation, including refused ones with grants 0, sorted by key.
std::span<const FamilyOperation> family_operations() { return kOperations; }

}  // namespace corvane::manifest
