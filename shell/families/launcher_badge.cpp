/*
 * Turns a page's badge call into a count and a visibility flag. It also builds the application URI
 * and the object path that name the application in a launcher entry signal.
 */
#include "shell/families/launcher_badge.h"

#include "shell/bridge/family_args.h"

namespace corvane::shell {

Result<LauncherBadge> decode_badge_count(const Invoke& call) {
  // An absent or null count gives no value, which becomes 0 and hides the badge. A count of -1 is
  // refused, and errors from read_integer pass through unchanged.
  auto count = decode_optional_arg<std::int64_t>(
      call, "count", [](const Json& value) -> Result<std::int64_t> {
        auto number = read_integer(value);
        if (number && *number < 0) {
          return error("invalid value: " + describe_json_value(value) +
                       ", expected a non-negative integer or null");
        }
        return number;
      });
  if (!count) return error(count.error());
  LauncherBadge badge;
  badge.count = count->value_or(0);
  badge.visible = badge.count > 0;
  return badge;
}

std::string launcher_app_uri(std::string_view identifier) {
  return "application://" + std::string(identifier) + ".desktop";
}

// "org.example.My-App" gives "/org/example/My_App/LauncherEntry". Runs of dots collapse into one
// separator. An empty identifier gives "/_/LauncherEntry", and "a." gives "/a/_/LauncherEntry".
std::string launcher_object_path(std::string_view identifier) {
  std::string path = "/";
  for (char c : identifier) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (c == '.') {
      if (!path.ends_with('/')) path += '/';
    } else {
      path += allowed ? c : '_';
    }
  }
  if (path.ends_with('/')) path += "_";
  return path + "/LauncherEntry";
}

}  // namespace corvane::shell
