// The check a page's call of a family command passes before the family runs it: the
// grant table says which commands may be called, from which windows and from which pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manifest/grant_table.h"
#include "platform/result.h"
#include "shell/bridge/own_pages.h"

namespace corvane::shell {

// The shell's own fetch by which a page collects what a running command streams back;
// it carries no operation of its own, so it needs no grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel|fetch";
static_assert(kChannelFetchCommand.starts_with(manifest::kCommandPrefix));

struct GrantRequest {
  std::string_view command;  // as the page sent it
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_url;  // taken from the web view, never from the message
  const OwnPages& own_pages;
};

enum class CallRoute {
  Host,          // a bare name: the host's command handler takes it
  ChannelFetch,  // the shell's channel-data fetch
  Family,        // a family command that passed the check
};

struct GrantPass {
  CallRoute route;
  std::vector<const manifest::GrantEntry*> entries;  // the passing entries of a family command
};

// The passing entries, or the refusal text the page's call fails with. Holds no state:
// every call is checked afresh.
Result<GrantPass> check_grant(const manifest::Permissions& permissions,
                              const GrantRequest& request);

// "Command <key> not allowed by ACL", with the key as the page sent it.
std::string refusal_text(std::string_view command);

// Whole-label wildcard match, case-sensitive; "*" is any run of characters, empty included.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace corvane::shell
