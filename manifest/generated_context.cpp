/*
 * Assembles the application's AppRecord from compile-time constants and build settings. It holds
 * the configuration with its single main window, the content policy, the build and bundle settings
 * and the updater plugin settings. It also holds the package information, the default window icon,
 * the grant table's permissions and the embedded assets handed in by the caller. One product name
 * constant serves as product name, binary name, window title and package name, so these always
 * agree.
 */
#include <string_view>
#include <utility>

#include "manifest/app_record.h"
#include "manifest/build_settings.h"
#include "manifest/content_policy.h"
#include "manifest/window_icon.h"

namespace corvane::manifest {

namespace {

constexpr std::string_view kProductName = "Zenquil Corvane";
constexpr std::string_view kVersion = "0.3.8";
constexpr std::string_view kIdentifier = "app.zenquil.corvane";
constexpr std::string_view kUpdatePath = "/corvane-updates/latest.json";

// "http" or "https", "://", a host of URL characters, an optional port, then any path.
constexpr bool is_http_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  const auto authority = rest.substr(0, rest.find('/'));
  const auto colon = authority.rfind(':');
  const auto host = authority.substr(0, colon);
  if (host.empty()) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '[' || c == ']';
    if (!ok) return false;
  }
  if (colon != std::string_view::npos) {
    const auto port = authority.substr(colon + 1);
    // Allowing at most five digits keeps value within unsigned before the range check.
    // "host:99999" passes the length test but fails at 65535, and "host:" is refused as empty.
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return false;
  }
  return true;
}

// The development address is a configuration setting; checking it here keeps the record's
// promise that everything it parses always parses.
static_assert(is_http_url(build_settings::kDevUrl), "CORVANE_DEV_URL is no http(s) address");

// Every field of the window is set by a designated initialiser, and these must follow the order in
// which WindowDefinition declares its fields. The label "main" is one of the window patterns the
// grant table applies to.
WindowDefinition main_window() {
  return WindowDefinition{
      .label = "main",
      .create = true,
      .url = "index.html",
      .title = std::string(kProductName),
      .width = 1340,
      .height = 860,
      .min_width = 940,
      .min_height = 600,
      .max_width = std::nullopt,
      .max_height = std::nullopt,
      .x = std::nullopt,
      .y = std::nullopt,
      .center = true,
      .decorations = false,  // the page draws its own title bar
      .background_color = Rgba{10, 12, 24, 255},
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .visible = true,
      .focus = true,
      .focusable = true,
      .fullscreen = false,
      .maximized = false,
      .transparent = false,
      .always_on_top = false,
      .always_on_bottom = false,
      .visible_on_all_workspaces = false,
      .content_protected = false,
      .skip_taskbar = false,
      .shadow = true,
      .hidden_title = false,
      .accept_first_mouse = false,
      .title_bar_style = TitleBarStyle::Visible,
      .theme = std::nullopt,
      .drag_drop_enabled = true,
      .incognito = false,
      .zoom_hotkeys_enabled = false,
      .browser_extensions_enabled = false,
      .use_https_scheme = false,
      .javascript_disabled = false,
      .allow_link_preview = true,
      .disable_input_accessory_view = false,
      .general_autofill_enabled = true,
      .devtools = std::nullopt,
      .background_throttling = std::nullopt,
      .scroll_bar_style = ScrollBarStyle::Default,
      .user_agent = std::nullopt,
      .window_classname = std::nullopt,
      .tabbing_identifier = std::nullopt,
      .additional_browser_args = std::nullopt,
      .parent = std::nullopt,
      .proxy_url = std::nullopt,
      .data_directory = std::nullopt,
      .data_store_identifier = std::nullopt,
      .traffic_light_position = std::nullopt,
      .window_effects = std::nullopt,
      .prevent_overflow = std::nullopt,
      .activity_name = std::nullopt,
      .created_by_activity_name = std::nullopt,
      .requested_by_scene_identifier = std::nullopt,
  };
}

nlohmann::ordered_json updater_settings() {
  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  updater["endpoints"] = nlohmann::ordered_json::array(
      {std::string("https://") + build_settings::kUpdateHost + std::string(kUpdatePath)});
  updater["pubkey"] = build_settings::kUpdatePubkey;
  updater["windows"] = nlohmann::ordered_json{{"installMode", "passive"}};
  nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
  plugins["updater"] = std::move(updater);
  return plugins;
}

}  // namespace

// assets is taken by value and moved into the record, so the record holds its own EmbeddedFiles
// view of the tables.
AppRecord generated_context(EmbeddedFiles assets) {
  Config config;
  config.product_name = std::string(kProductName);
  config.main_binary_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);

  config.windows.push_back(main_window());

  // The content policy text comes from kPolicyText, and global_shell_object is switched off.
  config.security = SecuritySettings{.csp = std::string(kPolicyText), .global_shell_object = false};

  config.build = BuildSettings{.dev_url = build_settings::kDevUrl,
                               .frontend_dist = "../dist",
                               .dev_build = build_settings::kDevBuild};

  config.bundle = BundleSettings{
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .linux_rpm_release = "1",
      .macos_minimum_system_version = "10.13",
      .ios_minimum_system_version = "14.0",
      .dmg = DiskImageLayout{.width = 660,
                             .height = 400,
                             .app_x = 180,
                             .app_y = 170,
                             .applications_link_x = 480,
                             .applications_link_y = 170},
  };

  // config.plugins is replaced whole by the updater settings.
  config.plugins = updater_settings();

  PackageInfo package{
      .name = std::string(kProductName),
      .version = *parse_semver(kVersion),  // a constant that parses
      .authors = "Kelvardo",
      .description = "Zenquil - Corvane (comunicador interno)",
      .crate_name = "app_corvane",
  };

  // Permissions come from the compile-time grant table; the app and tray icons are left unset.
  return AppRecord{
      .config = std::move(config),
      .assets = std::move(assets),
      .default_window_icon =
          Image{.rgba = kWindowIconRgba, .width = kWindowIconSize, .height = kWindowIconSize},
      .app_icon = std::nullopt,
      .tray_icon = std::nullopt,
      .package_info = std::move(package),
      .permissions = grant_permissions(),
      .global_page_scripts = false,
  };
}

}  // namespace corvane::manifest
