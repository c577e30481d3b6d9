// The grants that let pages of the five window kinds call the shell's command families.
// Build-time data: the table lives in read-only memory and is referenced, never copied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::manifest {

// A family command's key is kCommandPrefix + family + kFamilySeparator + operation, e.g.
// "plugin:window|start_dragging". Names without the prefix are the host's own commands.
inline constexpr std::string_view kCommandPrefix = "plugin:";
inline constexpr char kFamilySeparator = '|';

std::string command_key(std::string_view family, std::string_view operation);

// The shell's command families, in byte order.
inline constexpr std::string_view kCommandFamilies[] = {
    "app",  "autostart", "dialog",    "event", "image",   "menu",    "notification",
    "path", "process",   "resources", "tray",  "updater", "webview", "window"};

enum class ExecutionContext { Local, Remote };

struct GrantEntry {
  ExecutionContext context;
  std::string_view remote_url_pattern;  // only for Remote entries
  std::span<const std::string_view> window_patterns;
  std::span<const std::string_view> webview_patterns;
  std::optional<std::uint64_t> scope;
};

struct GrantKey {
  std::string_view key;
  std::span<const GrantEntry> entries;
};

struct Permissions {
  std::span<const GrantKey> grants;   // byte order of the key
  std::span<const GrantKey> denied;   // byte order of the key; empty in this product
  bool app_has_own_manifest = false;  // why the host's bare commands skip the check
};

Permissions grant_permissions();

// The window labels every grant names: the main window and the call, conversation,
// graduate-action and toast windows.
std::span<const std::string_view> granted_window_patterns();

// One operation that a family offers, granted or not. `grants` counts the grants that
// name it: 0 when no window may call it, 2 when a further grant repeats its family's
// default one.
struct FamilyOperation {
  std::string_view family;
  std::string_view operation;
  std::string_view key;
  unsigned grants;

  constexpr bool granted() const { return grants > 0; }
};

// Every operation of every family, in byte order of the key.
std::span<const FamilyOperation> family_operations();

}  // namespace corvane::manifest
