// The unread count on the application's launcher icon, as desktop docks and panels take
// it: a signal on the session bus that names the application by its desktop entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

inline constexpr std::string_view kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr std::string_view kLauncherEntrySignal = "Update";

struct LauncherBadge {
  std::int64_t count = 0;
  bool visible = false;  // a count of zero, or none, shows no badge
};

// The call's "count": a non-negative integer, or null (or absent) to clear the badge.
Result<LauncherBadge> decode_badge_count(const Invoke& call);

// "application://<identifier>.desktop"
std::string launcher_app_uri(std::string_view identifier);

// An object path of the application's own: "/" and the identifier's parts, with every
// character an object path cannot hold replaced by "_".
std::string launcher_object_path(std::string_view identifier);

}  // namespace corvane::shell
