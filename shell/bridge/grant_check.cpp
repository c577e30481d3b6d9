/*
 * Decides whether a page's command call may run and where it goes. Names without the family prefix
 * go to the host, and the channel fetch passes unchecked. For a family command, any denied entry
 * whose context matches refuses the call before grants are looked at. Otherwise every grant entry
 * matching both the context and a web view or window pattern is collected, and an empty collection
 * means refusal.
 */
#include "shell/bridge/grant_check.h"

#include <algorithm>

namespace corvane::shell {

namespace {

bool any_matches(std::span<const std::string_view> patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](std::string_view p) { return label_matches(p, label); });
}

bool context_matches(const manifest::GrantEntry& entry, const GrantRequest& request) {
  switch (entry.context) {
    case manifest::ExecutionContext::Local:
      return request.own_pages.contains(request.page_url);
    case manifest::ExecutionContext::Remote:
      return label_matches(entry.remote_url_pattern, request.page_url);
  }
  // Reached only for a context value outside the enum's named cases.
  return false;
}

const manifest::GrantKey* find_key(std::span<const manifest::GrantKey> keys,
                                   std::string_view command) {
  // Binary search: each key list must be sorted ascending by key, or a present command goes
  // unfound.
  const auto it =
      std::lower_bound(keys.begin(), keys.end(), command,
                       [](const manifest::GrantKey& k, std::string_view c) { return k.key < c; });
  return it != keys.end() && it->key == command ? &*it : nullptr;
}

}  // namespace

std::string refusal_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

bool label_matches(std::string_view pattern, std::string_view label) {
  // Greedy scan that returns to the last "*" on a mismatch: linear in practice, and
  // never exponential however many stars a pattern holds.
  std::size_t p = 0, l = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  // Example: "a*b" against "aXbYb" takes the first "b" and fails at "Y". It then retries from the
  // star one character later, until the last "b" ends both strings.
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<GrantPass> check_grant(const manifest::Permissions& permissions,
                              const GrantRequest& request) {
  if (!request.command.starts_with(manifest::kCommandPrefix)) {
    return GrantPass{CallRoute::Host, {}};
  }
  if (request.command == kChannelFetchCommand) return GrantPass{CallRoute::ChannelFetch, {}};

  if (const auto* denied = find_key(permissions.denied, request.command)) {
    for (const auto& entry : denied->entries) {
      if (context_matches(entry, request)) return error(refusal_text(request.command));
    }
  }

  GrantPass pass{CallRoute::Family, {}};
  if (const auto* granted = find_key(permissions.grants, request.command)) {
    for (const auto& entry : granted->entries) {
      if (context_matches(entry, request) &&
          (any_matches(entry.webview_patterns, request.webview_label) ||
           any_matches(entry.window_patterns, request.window_label))) {
        pass.entries.push_back(&entry);
      }
    }
  }
  if (pass.entries.empty()) return error(refusal_text(request.command));
  return pass;
}

}  // namespace corvane::shell
