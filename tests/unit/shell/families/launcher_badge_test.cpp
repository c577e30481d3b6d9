/*
 * Checks the launcher badge support. decode_badge_count() reads the "count" argument of a call
 * into a count and a visibility flag. launcher_app_uri() and launcher_object_path() turn the
 * application identifier into the names used to announce the badge.
 */
#include "shell/families/launcher_badge.h"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

// Builds a call in which only the arguments change; the name and the page are fixed.
Invoke badge_call(Json args) {
  return Invoke{"plugin:window|set_badge_count",  std::move(args),         nullptr, "main", "main",
                "corvane://localhost/index.html", Responder([](Answer) {})};
}

TEST(LauncherBadge, CountsShowAndZeroOrNullClears) {
  // A positive count is shown, while 0, null or a missing key give count 0 and hide the badge.
  const std::pair<Json, LauncherBadge> cases[] = {
      {{{"count", 3}}, {3, true}},  {{{"count", 1000000}}, {1000000, true}},
      {{{"count", 0}}, {0, false}}, {{{"count", nullptr}}, {0, false}},
      {Json::object(), {0, false}},
  };
  for (const auto& [args, expected] : cases) {
    auto badge = decode_badge_count(badge_call(args));
    ASSERT_TRUE(badge) << args.dump() << ": " << badge.error();
    EXPECT_EQ(badge->count, expected.count) << args.dump();
    EXPECT_EQ(badge->visible, expected.visible) << args.dump();
  }
}

TEST(LauncherBadge, RefusesWhatIsNoCount) {
  // Only whole, non-negative numbers or null are counts; each error follows the same "invalid
  // args" prefix as other commands.
  const std::pair<Json, std::string> cases[] = {
      {{{"count", -1}}, "invalid value: integer `-1`, expected a non-negative integer or null"},
      {{{"count", 2.5}}, "invalid type: floating point `2.5`, expected an integer"},
      {{{"count", "3"}}, "invalid type: string \"3\", expected an integer"},
  };
  for (const auto& [args, detail] : cases) {
    auto badge = decode_badge_count(badge_call(args));
    ASSERT_FALSE(badge) << args.dump();
    EXPECT_EQ(badge.error(),
              "invalid args `count` for command `plugin:window|set_badge_count`: " + detail);
  }
}

// The identifier's dots become path separators and "-" becomes "_". The empty identifier still
// gets one "_" segment before "LauncherEntry".
TEST(LauncherBadge, NamesTheApplicationAndAnObjectPathOfItsOwn) {
  EXPECT_EQ(launcher_app_uri("app.zenquil.corvane"), "application://app.zenquil.corvane.desktop");
  EXPECT_EQ(launcher_object_path("app.zenquil.corvane"), "/app/zenquil/corvane/LauncherEntry");
  EXPECT_EQ(launcher_object_path("org.my-app..x."), "/org/my_app/x/_/LauncherEntry");
  EXPECT_EQ(launcher_object_path(""), "/_/LauncherEntry");
}

}  // namespace
}  // namespace corvane::shell
