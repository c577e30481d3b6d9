#include "shell/bridge/grant_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::shell {
namespace {

using manifest::command_key;

const OwnPages kOwn("corvane://localhost");
constexpr std::string_view kStartPage = "corvane://localhost/index.html";

const std::vector<std::string_view> kGrantedWindows = {"main", "call-", "conv-7",
                                                       "fmaction-editar-12-a3", "mtoast-call-abc"};
const std::vector<std::string_view> kOtherWindows = {"Main", "main2",   "xmain",
                                                     "call", "toast-1", "settings"};
const std::vector<std::string_view> kHostCommands = {
    "quit_app",    "get_config",   "set_config",    "save_token",         "load_token",
    "clear_token", "is_autostart", "set_autostart", "system_idle_seconds"};

Result<GrantPass> check(std::string_view command, std::string_view window,
                        std::string_view page = kStartPage) {
  static const auto permissions = manifest::grant_permissions();
  return check_grant(permissions, GrantRequest{command, window, window, page, kOwn});
}

std::vector<std::string> granted_keys() {
  std::vector<std::string> keys;
  for (const auto& g : manifest::grant_permissions().grants) keys.emplace_back(g.key);
  return keys;
}

TEST(GrantCheck, EveryGrantedCommandPassesFromEveryGrantedWindow) {
  for (const auto window : kGrantedWindows) {
    for (const auto page : {kStartPage, std::string_view("corvane://localhost/index.html?c=7"),
                            std::string_view("corvane://localhost")}) {
      for (const auto& key : granted_keys()) {
        const auto result = check(key, window, page);
        ASSERT_TRUE(result) << key << " from " << window << ": " << result.error();
        EXPECT_EQ(result->route, CallRoute::Family);
        EXPECT_FALSE(result->entries.empty());
      }
    }
  }
}

TEST(GrantCheck, OtherWindowsAreRefusedEveryFamilyCommandButKeepTheHostCommands) {
  for (const auto window : kOtherWindows) {
    for (const auto& op : manifest::family_operations()) {
      const auto result = check(op.key, window);
      ASSERT_FALSE(result) << op.key << " from " << window;
      EXPECT_EQ(result.error(), "Command " + std::string(op.key) + " not allowed by ACL");
    }
    for (const auto command : kHostCommands) {
      const auto result = check(command, window);
      ASSERT_TRUE(result) << command;
      EXPECT_EQ(result->route, CallRoute::Host);
    }
  }
}

TEST(GrantCheck, UngrantedOperationsAreRefusedEvenFromMain) {
  const std::vector<std::string> named = {
      command_key("window", "set_size"), command_key("window", "set_position"),
      command_key("window", "set_title"), command_key("window", "destroy")};
  std::vector<std::string> refused(named);
  for (const auto& op : manifest::family_operations()) {
    if (!op.granted()) refused.emplace_back(op.key);
  }
  for (const auto& key : refused) {
    const auto result = check(key, "main");
    ASSERT_FALSE(result) << key;
    EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
  }
  EXPECT_EQ(refused.size(), named.size() + 58);
}

TEST(GrantCheck, WhatTheWebUiCallsPassesFromEveryGrantedWindow) {
  const std::vector<std::string> relied_on = {
      command_key("window", "set_badge_count"),
      command_key("dialog", "confirm"),
      command_key("dialog", "message"),
      command_key("window", "minimize"),
      command_key("window", "toggle_maximize"),
      command_key("window", "close"),
      command_key("window", "start_dragging"),
      command_key("window", "drag_zone_toggle_maximize"),
      command_key("window", "is_minimized"),
      command_key("window", "unminimize"),
      command_key("window", "show"),
      command_key("window", "set_focus"),
      command_key("window", "current_monitor"),
      command_key("window", "list_windows"),
      command_key("webview", "create_webview_window"),
      command_key("event", "emit"),
      command_key("event", "listen"),
      command_key("event", "unlisten"),
      command_key("notification", "is_permission_granted"),
      command_key("notification", "request_permission"),
      command_key("notification", "notify"),
      command_key("app", "version"),
      command_key("updater", "check"),
      command_key("updater", "download_and_install"),
      command_key("process", "restart"),
  };
  for (const auto window : kGrantedWindows) {
    for (const auto& key : relied_on) EXPECT_TRUE(check(key, window)) << key << " " << window;
  }
}

TEST(GrantCheck, PagesFromElsewhereAreRefusedEvenInMain) {
  for (const auto page :
       {"https://evil.example/", "corvane://evil.example/index.html",
        "corvane://localhost.evil.example/index.html", "corvane://localhost:8080/index.html",
        "corvane://localhost@evil/", "http://localhost/index.html", "about:blank", ""}) {
    for (const auto& key : granted_keys()) {
      const auto result = check(key, "main", page);
      ASSERT_FALSE(result) << key << " from " << page;
      EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
    }
  }
}

TEST(GrantCheck, KeysOutsideTheTableAreRefusedAsSent) {
  for (const auto key : {"plugin:window|nope", "plugin:Window|close", "plugin:window|close ",
                         "plugin:window|", "plugin:window", "plugin:"}) {
    const auto result = check(key, "main");
    ASSERT_FALSE(result) << key;
    EXPECT_EQ(result.error(), "Command " + std::string(key) + " not allowed by ACL");
  }
}

TEST(GrantCheck, TwoEntriesBehaveAsOne) {
  const auto doubled = command_key("dialog", "open");
  const auto single = command_key("dialog", "message");
  std::vector<std::string_view> windows(kGrantedWindows);
  windows.insert(windows.end(), kOtherWindows.begin(), kOtherWindows.end());
  for (const auto window : windows) {
    for (const auto page : {kStartPage, std::string_view("https://evil.example/")}) {
      const auto a = check(doubled, window, page);
      const auto b = check(single, window, page);
      ASSERT_EQ(a.ok(), b.ok()) << window << " " << page;
      if (!a) continue;
      EXPECT_EQ(a->entries.size(), 2u);
      for (const auto* entry : a->entries) {
        EXPECT_EQ(entry->context, b->entries.front()->context);
        EXPECT_TRUE(std::equal(entry->window_patterns.begin(), entry->window_patterns.end(),
                               b->entries.front()->window_patterns.begin(),
                               b->entries.front()->window_patterns.end()));
      }
    }
  }
}

TEST(GrantCheck, ARefusalLeavesTheNextCallAlone) {
  const auto set_title = command_key("window", "set_title");
  const auto close = command_key("window", "close");
  EXPECT_FALSE(check(set_title, "conv-7"));
  EXPECT_TRUE(check(close, "conv-7"));
  EXPECT_FALSE(check(close, "settings"));
  EXPECT_TRUE(check(close, "conv-7"));
}

TEST(GrantCheck, ChannelFetchSkipsTheCheck) {
  for (const auto window : {"main", "settings"}) {
    const auto result = check(kChannelFetchCommand, window, "https://evil.example/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->route, CallRoute::ChannelFetch);
  }
}

// A small table of its own shows the parts the product's table never uses: a denied
// entry, a web-view pattern and a remote entry.
TEST(GrantCheck, DeniedFirstThenWebViewOrWindowPatternsAndRemoteEntries) {
  static constexpr std::string_view main_only[] = {"main"};
  static constexpr std::string_view panels[] = {"panel-*"};
  static constexpr manifest::GrantEntry local_main{
      manifest::ExecutionContext::Local, {}, main_only, {}, std::nullopt};
  static constexpr manifest::GrantEntry local_panels{
      manifest::ExecutionContext::Local, {}, {}, panels, std::nullopt};
  static constexpr manifest::GrantEntry trusted{
      manifest::ExecutionContext::Remote, "https://trusted.example/*", main_only, {}, 7};
  static constexpr manifest::GrantEntry deny_local[] = {
      {manifest::ExecutionContext::Local, {}, {}, {}, std::nullopt}};
  static constexpr manifest::GrantEntry deny_remote[] = {
      {manifest::ExecutionContext::Remote, "https://*", {}, {}, std::nullopt}};
  static constexpr manifest::GrantEntry a_entries[] = {local_main};
  static constexpr manifest::GrantEntry b_entries[] = {local_main, trusted};
  static constexpr manifest::GrantEntry c_entries[] = {local_panels};
  static constexpr manifest::GrantKey grants[] = {
      {"plugin:x|a", a_entries}, {"plugin:x|b", b_entries}, {"plugin:x|c", c_entries}};
  static constexpr manifest::GrantKey denied[] = {{"plugin:x|a", deny_local},
                                                  {"plugin:x|b", deny_remote}};
  const manifest::Permissions permissions{grants, denied, false};

  struct Case {
    std::string_view command, window, webview, page;
    bool passes;
    std::size_t entries;
  };
  const std::vector<Case> cases = {
      {"plugin:x|a", "main", "main", kStartPage, false, 0},  // denied for local pages
      {"plugin:x|b", "main", "main", kStartPage, true, 1},   // remote denial: not this page
      {"plugin:x|b", "main", "main", "https://trusted.example/p", false, 0},  // denied
      {"plugin:x|c", "settings", "panel-3", kStartPage, true, 1},  // web-view label suffices
      {"plugin:x|c", "panel-3", "settings", kStartPage, false, 0},
      {"plugin:x|c", "settings", "panel-3", "https://trusted.example/p", false, 0},
  };
  for (const auto& c : cases) {
    const auto result =
        check_grant(permissions, GrantRequest{c.command, c.window, c.webview, c.page, kOwn});
    ASSERT_EQ(result.ok(), c.passes) << c.command << " " << c.window << " " << c.page;
    if (result) {
      EXPECT_EQ(result->entries.size(), c.entries);
    }
  }

  // Without the remote denial, the remote entry admits its own site only.
  const manifest::Permissions no_denials{grants, {}, false};
  const auto remote = check_grant(
      no_denials, GrantRequest{"plugin:x|b", "main", "main", "https://trusted.example/p", kOwn});
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote->entries.size(), 1u);
  EXPECT_EQ(remote->entries[0]->scope, 7u);
  EXPECT_FALSE(check_grant(no_denials, GrantRequest{"plugin:x|b", "main", "main",
                                                    "https://trusted.example.evil/", kOwn}));
}

TEST(GrantCheck, ADevelopmentBuildGrantsTheDevelopmentServersPages) {
  const auto permissions = manifest::grant_permissions();
  const OwnPages dev("corvane://localhost", "http://localhost:1420");
  auto from = [&](std::string_view page) {
    return check_grant(permissions,
                       GrantRequest{"plugin:dialog|message", "main", "main", page, dev})
        .ok();
  };
  EXPECT_TRUE(from("http://localhost:1420/index.html"));
  EXPECT_TRUE(from(kStartPage));
  EXPECT_FALSE(from("http://localhost:14200/index.html"));
  EXPECT_FALSE(from("http://127.0.0.1:1420/index.html"));
  // Without a development server only the embedded pages are ours.
  EXPECT_FALSE(check_grant(permissions, GrantRequest{"plugin:dialog|message", "main", "main",
                                                     "http://localhost:1420/index.html", kOwn}));
}

TEST(LabelMatches, WholeLabelCaseSensitiveStarIsAnyRun) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"call-*", "call-", true},
      {"call-*", "call-42", true},
      {"call-*", "call", false},
      {"call-*", "xcall-1", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "a-b-c-d", false},
      {"*-*", "mtoast-call-abc", true},
      {"**a", "a", true},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
  }
}

}  // namespace
}  // namespace corvane::shell
