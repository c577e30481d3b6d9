// The grants that let pages of the five window kinds call the shell's command families.
// Build-time data: the table lives in read-only memory and is referenced, never copied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::manifest {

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
  std::span<const GrantKey> grants;  // byte order of the key
  std::span<const GrantKey> denied;  // empty
  bool app_has_own_manifest = false;  // why the host's bare commands skip the check
};

Permissions grant_permissions();

}  // namespace corvane::manifest
