// The build-time application record the host starts from. Everything here is fixed when
// the program is built; generated_context() assembles it from constants at every start.
#pragma once

#include <compare>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/embedded_files.h"
#include "manifest/grant_table.h"

namespace corvane::manifest {

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };

// Every setting of a window entry is written out, also those equal to what an entry
// without the key receives, so any shell that builds the window behaves the same.
struct WindowDefinition {
  std::string label;
  bool create;
  std::string url;
  std::string title;
  double width, height;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center;
  bool decorations;
  std::optional<Rgba> background_color;
  bool resizable, maximizable, minimizable, closable;
  bool visible;
  bool focus, focusable;
  bool fullscreen, maximized;
  bool transparent;
  bool always_on_top, always_on_bottom;
  bool visible_on_all_workspaces;
  bool content_protected;
  bool skip_taskbar;
  bool shadow;
  bool hidden_title, accept_first_mouse;
  TitleBarStyle title_bar_style;
  std::optional<std::string> theme;
  bool drag_drop_enabled;
  bool incognito;
  bool zoom_hotkeys_enabled, browser_extensions_enabled, use_https_scheme;
  bool javascript_disabled;
  bool allow_link_preview;
  bool disable_input_accessory_view;
  bool general_autofill_enabled;
  std::optional<bool> devtools, background_throttling;
  ScrollBarStyle scroll_bar_style;
  std::optional<std::string> user_agent, window_classname, tabbing_identifier,
      additional_browser_args, parent, proxy_url, data_directory, data_store_identifier,
      traffic_light_position, window_effects, prevent_overflow, activity_name,
      created_by_activity_name, requested_by_scene_identifier;
};

struct SecuritySettings {
  std::string csp;                   // the policy text; the per-page header is composed from it
  bool global_shell_object = false;  // pages reach the shell only through its bridge
};

struct BuildSettings {
  std::string dev_url;
  std::string frontend_dist;
  bool dev_build = false;  // the pages come from dev_url instead of the embedded files
};

struct DiskImageLayout {
  unsigned width, height;
  unsigned app_x, app_y;
  unsigned applications_link_x, applications_link_y;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::string linux_rpm_release;
  std::string macos_minimum_system_version;
  std::string ios_minimum_system_version;
  DiskImageLayout dmg;
};

struct Config {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  BuildSettings build;
  BundleSettings bundle;
  nlohmann::ordered_json plugins;  // {"updater": {"endpoints", "pubkey", "windows"}}
};

struct SemVer {
  std::uint64_t major, minor, patch;
  std::string pre;    // dot-separated identifiers after "-", empty when none
  std::string build;  // after "+", empty when none
  bool operator==(const SemVer&) const = default;
};

// Version precedence: the core numbers, then a release above its pre-releases, then the
// pre-release identifiers one by one (numbers numerically, below text). Build metadata
// plays no part, so versions that differ only in it are equivalent but not equal.
std::weak_ordering operator<=>(const SemVer& a, const SemVer& b);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Raw RGBA pixels, rows from the top, referenced from constant data.
struct Image {
  std::span<const std::uint8_t> rgba;
  unsigned width, height;
};

struct AppRecord {
  Config config;
  EmbeddedFiles assets;
  Image default_window_icon;
  std::optional<Image> app_icon;   // none
  std::optional<Image> tray_icon;  // none: the tray is made in code
  PackageInfo package_info;
  Permissions permissions;
  bool global_page_scripts = false;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nullopt when the text is no semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

AppRecord generated_context(EmbeddedFiles assets);

}  // namespace corvane::manifest
