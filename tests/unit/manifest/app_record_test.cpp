/*
 * Checks the generated application record field by field against the set values, and checks the
 * version parser and its ordering. A fixture builds one record per test over a single empty set of
 * embedded tables, so a test can confirm the record keeps that very object. Some checks reach
 * outside the process: icon and key files under the source folder, and two shell commands run
 * through run(). One command decodes base64 and the other turns the icon PNG into raw pixels, so
 * those tests need the base64 and convert tools.
 */
#include "manifest/app_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "manifest/build_settings.h"
#include "manifest/content_policy.h"
#include "manifest/window_icon.h"

namespace corvane::manifest {
namespace {

namespace fs = std::filesystem;

// Source folder given at build time; the icon list and the key file are checked against files in
// it.
const fs::path kSourceDir = CORVANE_SOURCE_DIR;

std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as empty, which then fails the comparison instead of
  // throwing.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The standard output of a shell command, or nullopt when it fails.
std::optional<std::string> run(const std::string& command) {
  // Deleter so the pipe is closed even when a step returns early.
  struct PcloseFile {
    void operator()(FILE* f) const { pclose(f); }
  };
  std::unique_ptr<FILE, PcloseFile> pipe(popen(command.c_str(), "r"));
  if (!pipe) return std::nullopt;
  std::string out;
  // Output is read in 4 KB chunks until fread returns 0 at its end.
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  // release() takes the stream out of the unique_ptr before pclose, so it is not closed twice; any
  // non-zero exit status, such as a failed decode, counts as failure.
  if (pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

class AppRecordTest : public testing::Test {
 protected:
  // Static inline, so every test shares one empty table set whose address the record can be
  // compared against.
  static inline const EmbeddedTables tables{};
  AppRecord record = generated_context(EmbeddedFiles(tables));
  // Declared after record, so it binds to a record that is already built.
  const Config& config = record.config;
};

TEST_F(AppRecordTest, Identity) {
  EXPECT_EQ(config.product_name, "Zenquil Corvane");
  EXPECT_EQ(config.main_binary_name, "Zenquil Corvane");
  EXPECT_EQ(config.identifier, "app.zenquil.corvane");
}

TEST_F(AppRecordTest, VersionIsTheSameInConfigurationAndPackage) {
  EXPECT_EQ(config.version, "0.3.8");
  EXPECT_EQ(record.package_info.version, (SemVer{0, 3, 8, "", ""}));
  // Parsing the configuration string must give the package version, so the two cannot drift apart.
  EXPECT_EQ(parse_semver(config.version), record.package_info.version);
}

TEST_F(AppRecordTest, PackageInformation) {
  const PackageInfo& p = record.package_info;
  EXPECT_EQ(p.name, "Zenquil Corvane");
  EXPECT_EQ(p.authors, "Kelvardo");
  EXPECT_EQ(p.description, "Zenquil - Corvane (comunicador interno)");
  EXPECT_EQ(p.crate_name, "app_corvane");
}

TEST_F(AppRecordTest, OneMainWindowWithItsSetValues) {
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowDefinition& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Zenquil Corvane");
  EXPECT_EQ(w.width, 1340);
  EXPECT_EQ(w.height, 860);
  EXPECT_EQ(w.min_width, 940);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_EQ(w.max_width, std::nullopt);
  EXPECT_EQ(w.max_height, std::nullopt);
  EXPECT_EQ(w.x, std::nullopt);
  EXPECT_EQ(w.y, std::nullopt);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  EXPECT_EQ(w.background_color, (Rgba{10, 12, 24, 255}));
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::Default);
  EXPECT_EQ(w.theme, std::nullopt);
  EXPECT_EQ(w.devtools, std::nullopt);
  EXPECT_EQ(w.background_throttling, std::nullopt);
}

TEST_F(AppRecordTest, MainWindowSwitches) {
  // Each row pairs a configuration key, used only to label a failure, with a pointer to the bool
  // it sets and the expected value.
  struct Case {
    const char* key;
    bool WindowDefinition::*member;
    bool expected;
  };
  const Case cases[] = {
      {"resizable", &WindowDefinition::resizable, true},
      {"maximizable", &WindowDefinition::maximizable, true},
      {"minimizable", &WindowDefinition::minimizable, true},
      {"closable", &WindowDefinition::closable, true},
      {"visible", &WindowDefinition::visible, true},
      {"focus", &WindowDefinition::focus, true},
      {"focusable", &WindowDefinition::focusable, true},
      {"fullscreen", &WindowDefinition::fullscreen, false},
      {"maximized", &WindowDefinition::maximized, false},
      {"transparent", &WindowDefinition::transparent, false},
      {"alwaysOnTop", &WindowDefinition::always_on_top, false},
      {"alwaysOnBottom", &WindowDefinition::always_on_bottom, false},
      {"visibleOnAllWorkspaces", &WindowDefinition::visible_on_all_workspaces, false},
      {"contentProtected", &WindowDefinition::content_protected, false},
      {"skipTaskbar", &WindowDefinition::skip_taskbar, false},
      {"shadow", &WindowDefinition::shadow, true},
      {"hiddenTitle", &WindowDefinition::hidden_title, false},
      {"acceptFirstMouse", &WindowDefinition::accept_first_mouse, false},
      {"dragDropEnabled", &WindowDefinition::drag_drop_enabled, true},
      {"incognito", &WindowDefinition::incognito, false},
      {"zoomHotkeysEnabled", &WindowDefinition::zoom_hotkeys_enabled, false},
      {"browserExtensionsEnabled", &WindowDefinition::browser_extensions_enabled, false},
      {"useHttpsScheme", &WindowDefinition::use_https_scheme, false},
      {"javascriptDisabled", &WindowDefinition::javascript_disabled, false},
      {"allowLinkPreview", &WindowDefinition::allow_link_preview, true},
      {"disableInputAccessoryView", &WindowDefinition::disable_input_accessory_view, false},
      {"generalAutofillEnabled", &WindowDefinition::general_autofill_enabled, true},
  };
  ASSERT_EQ(config.windows.size(), 1u);
  for (const Case& c : cases) {
    // Applies the member pointer to the one window.
    EXPECT_EQ(config.windows[0].*c.member, c.expected) << c.key;
  }
}

TEST_F(AppRecordTest, MainWindowTextSettingsAreAllUnset) {
  using Member = std::optional<std::string> WindowDefinition::*;
  // Every optional text setting listed here must be nullopt; the key only names the failing row.
  const std::pair<const char*, Member> unset[] = {
      {"userAgent", &WindowDefinition::user_agent},
      {"windowClassname", &WindowDefinition::window_classname},
      {"tabbingIdentifier", &WindowDefinition::tabbing_identifier},
      {"additionalBrowserArgs", &WindowDefinition::additional_browser_args},
      {"parent", &WindowDefinition::parent},
      {"proxyUrl", &WindowDefinition::proxy_url},
      {"dataDirectory", &WindowDefinition::data_directory},
      {"dataStoreIdentifier", &WindowDefinition::data_store_identifier},
      {"trafficLightPosition", &WindowDefinition::traffic_light_position},
      {"windowEffects", &WindowDefinition::window_effects},
      {"preventOverflow", &WindowDefinition::prevent_overflow},
      {"activityName", &WindowDefinition::activity_name},
      {"createdByActivityName", &WindowDefinition::created_by_activity_name},
      {"requestedBySceneIdentifier", &WindowDefinition::requested_by_scene_identifier},
  };
  ASSERT_EQ(config.windows.size(), 1u);
  for (const auto& [key, member] : unset) {
    EXPECT_EQ(config.windows[0].*member, std::nullopt) << key;
  }
}

TEST_F(AppRecordTest, PolicyTextIsTwelveDirectives) {
  // The policy is 447 characters and is also the CSP the configuration carries.
  EXPECT_EQ(kPolicyText.size(), 447u);
  EXPECT_EQ(config.security.csp, kPolicyText);
  EXPECT_FALSE(config.security.global_shell_object);

  std::vector<std::string_view> directives;
  std::string_view rest = kPolicyText;
  // Splits only on "; ": each separator found ends one directive, and the remainder after the loop
  // is the last. For "a; b; c" the loop pushes a and b and the line after it pushes c, giving 3.
  for (auto at = rest.find("; "); at != rest.npos; at = rest.find("; ")) {
    directives.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 2);
  }
  directives.push_back(rest);
  // Twelve pieces means eleven separators; a stray ";" or doubled space inside a piece, which the
  // split cannot see, is caught by the checks below.
  ASSERT_EQ(directives.size(), 12u);
  for (std::string_view d : directives) {
    EXPECT_FALSE(d.empty());
    EXPECT_EQ(d.find(';'), d.npos) << d;
    EXPECT_EQ(d.find("  "), d.npos) << d;
    EXPECT_NE(d.front(), ' ') << d;
    EXPECT_NE(d.back(), ' ') << d;
  }
  EXPECT_EQ(directives.front(), "default-src 'self'");
  EXPECT_EQ(directives.back(), "form-action 'self'");
}

TEST_F(AppRecordTest, BuildSettings) {
  // Compared with the build settings rather than literals, so these follow whatever the build
  // sets.
  EXPECT_EQ(config.build.dev_url, build_settings::kDevUrl);
  EXPECT_EQ(config.build.dev_build, build_settings::kDevBuild);
  EXPECT_EQ(config.build.frontend_dist, "../dist");
}

TEST_F(AppRecordTest, BundleSettingsNameCommittedIconFiles) {
  const BundleSettings& b = config.bundle;
  const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png",
                                          "icons/128x128@2x.png", "icons/icon.icns",
                                          "icons/icon.ico"};
  EXPECT_EQ(b.icons, icons);
  // Every listed icon must exist as a regular file under the source folder.
  for (const std::string& icon : b.icons) {
    EXPECT_TRUE(fs::is_regular_file(kSourceDir / icon)) << icon;
  }
  EXPECT_EQ(b.linux_rpm_release, "1");
  EXPECT_EQ(b.macos_minimum_system_version, "10.13");
  EXPECT_EQ(b.ios_minimum_system_version, "14.0");
  EXPECT_EQ(b.dmg.width, 660u);
  EXPECT_EQ(b.dmg.height, 400u);
  EXPECT_EQ(b.dmg.app_x, 180u);
  EXPECT_EQ(b.dmg.app_y, 170u);
  EXPECT_EQ(b.dmg.applications_link_x, 480u);
  EXPECT_EQ(b.dmg.applications_link_y, 170u);
}

TEST_F(AppRecordTest, UpdaterIsTheOnlyPluginWithItsKeysInOrder) {
  ASSERT_EQ(config.plugins.size(), 1u);
  ASSERT_TRUE(config.plugins.contains("updater"));
  const nlohmann::ordered_json& updater = config.plugins["updater"];
  std::vector<std::string> keys;
  // ordered_json keeps insertion order, so this key list shows the order the configuration gives.
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));

  ASSERT_TRUE(updater["endpoints"].is_array());
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  // Built from the update host build setting, so only the path part is fixed here.
  EXPECT_EQ(updater["endpoints"][0],
            std::string("https://") + build_settings::kUpdateHost + "/corvane-updates/latest.json");
  EXPECT_EQ(updater["windows"], nlohmann::ordered_json({{"installMode", "passive"}}));
}

TEST_F(AppRecordTest, UpdatePubkeyIsTheBase64OfTheKeyFile) {
  const auto& pubkey = config.plugins["updater"]["pubkey"];
  ASSERT_TRUE(pubkey.is_string());
  const std::string key = pubkey.get<std::string>();
  // 152 base64 characters are 38 groups of 4, which decode to at most 38 × 3 = 114 bytes.
  ASSERT_EQ(key.size(), 152u);
  // Only the base64 alphabet and "=", so the key holds no quote and can sit inside single quotes
  // in the command.
  ASSERT_EQ(
      key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      key.npos);  // safe to hand to the shell below
  // printf %s adds no trailing newline; the decoded output is compared byte for byte with the key
  // file.
  const auto decoded = run("printf %s '" + key + "' | base64 -d");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, read_file(kSourceDir / "manifest/update-key.pub"));
}

TEST_F(AppRecordTest, DefaultWindowIconIsTheReferencedPixelsOfThePng) {
  const Image& icon = record.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 bytes of RGBA = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.data(), kWindowIconRgba.data());  // referenced, not copied

  const fs::path png = kSourceDir / "icons/32x32.png";
  // convert writes raw 8-bit RGBA with no header, so its output must also be 4096 bytes and match
  // the table byte for byte.
  const auto pixels = run("convert '" + png.string() + "' -depth 8 RGBA:-");
  ASSERT_TRUE(pixels.has_value()) << "ImageMagick could not decode " << png;
  ASSERT_EQ(pixels->size(), 4096u);
  // The pipe output is chars, so it is read as bytes for the comparison.
  EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(),
                         reinterpret_cast<const std::uint8_t*>(pixels->data())));

  EXPECT_EQ(record.app_icon, std::nullopt);
  EXPECT_EQ(record.tray_icon, std::nullopt);
}

TEST_F(AppRecordTest, TakesTheEmbeddedFilesItIsGivenAndAsksForNoPageScripts) {
  // Compares addresses: the record holds the fixture's tables object itself.
  EXPECT_EQ(&record.assets.tables(), &tables);
  EXPECT_FALSE(record.global_page_scripts);
}

TEST(ParseSemver, AcceptsVersionsWithPreReleaseAndBuild) {
  // Pre-release and build parts are kept as text; the last row is the largest 64-bit value, 2^64 −
  // 1.
  const std::pair<const char*, SemVer> cases[] = {
      {"0.3.8", {0, 3, 8, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0+001.exp", {1, 0, 0, "", "001.exp"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+build-1", {1, 0, 0, "", "build-1"}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_semver(text), expected) << text;
  }
}

TEST(ParseSemver, RefusesWhatIsNoVersion) {
  // Refuses leading zeros in numbers, including a numeric pre-release part, as well as empty
  // parts, spaces, a "v" prefix and wrong part counts; it also refuses 2^64, one past the largest
  // value.
  const char* cases[] = {
      "",          "1",
      "1.2",       "1.2.3.4",
      "v1.2.3",    " 1.2.3",
      "1.2.3 ",    "01.2.3",
      "1.02.3",    "1.2.03",
      "1.2.-3",    "1..3",
      "1.2.3-",    "1.2.3+",
      "1.2.3-01",  "1.2.3-a..b",
      "1.2.3-a.",  "1.2.3-a_b",
      "1.2.3+b+c", "1.2.3+a..b",
      "a.b.c",     "18446744073709551616.0.0",
      "1.2.3-+",
  };
  for (const char* text : cases) {
    EXPECT_EQ(parse_semver(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(SemverPrecedence, FollowsTheVersionRules) {
  // Numbers compare as numbers (0.9 before 0.10), a pre-release sorts before its release, and
  // numeric identifiers compare numerically (beta.2 before beta.11).
  const char* ascending[] = {
      "0.9.0",      "0.10.0",       "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
      "1.0.1",      "1.1.0",        "2.0.0"};
  // Checks each adjacent pair in both directions; i + 1 < size stops one short of the end.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = parse_semver(ascending[i]), b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*b, *a) << ascending[i + 1] << " > " << ascending[i];
  }
  // Two versions differing only in build text: ordering calls them equal while == still tells them
  // apart.
  const auto x = *parse_semver("1.0.0+a"), y = *parse_semver("1.0.0+b");
  EXPECT_TRUE((x <=> y) == 0);  // build metadata plays no part in precedence
  EXPECT_NE(x, y);
}

}  // namespace
}  // namespace corvane::manifest
