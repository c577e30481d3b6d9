/*
 * Checks the notification plugin's argument parsers. Each test builds a
 * `plugin:notification|<operation>` invocation with call_with, passes it to one parser, and
 * compares either the parsed fields or the exact error text. The notify cases show three rules:
 * fields are read at the top level or nested under `options`, absent optional fields get defaults,
 * and every error names the command and the argument it blames. Further tests cover batches, id
 * lists, action types and listeners, which icon strings are passed on, and how the permission
 * answer maps to text.
 */
#include "shell/plugins/notification/notification_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::shell {
namespace {

// Builds a command invocation whose name is the plugin prefix followed by `operation`. Only the
// name and the arguments vary between tests. The responder discards any answer, so the parsers run
// without a reply path.
Invoke call_with(std::string operation, Json args) {
  return Invoke{"plugin:notification|" + operation,
                std::move(args),
                nullptr,
                "main",
                "main",
                "corvane://localhost/",
                Responder([](Answer) {})};
}

TEST(NotificationArguments, NotifyReadsTheNotificationDirectlyOrUnderOptions) {
  // A notify carrying only a title parses. The checks below pin the defaults: an empty body, not
  // silent, and no icon or handler.
  auto bare = parse_notify(call_with("notify", {{"title", "Nova mensagem"}}));
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->title, "Nova mensagem");
  EXPECT_EQ(bare->body, "");
  EXPECT_FALSE(bare->silent);
  EXPECT_EQ(bare->icon, std::nullopt);
  EXPECT_EQ(bare->handler, std::nullopt);

  // Every optional field at once. The loop parses it both at the top level and wrapped in
  // `options`, and each check must hold for both forms.
  const Json full = {{"title", "t"},    {"body", "b"},          {"icon", "mail-unread"},
                     {"tag", "conv-7"}, {"silent", true},       {"id", -12},
                     {"handler", 4},    {"actionTypeId", "msg"}};
  for (const Json& args : {full, Json{{"options", full}}}) {
    SCOPED_TRACE(args.dump());
    auto request = parse_notify(call_with("notify", args));
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->body, "b");
    EXPECT_EQ(request->icon, "mail-unread");
    EXPECT_EQ(request->tag, "conv-7");
    EXPECT_TRUE(request->silent);
    // `id` keeps its sign (-12 here), while `handler` is compared as unsigned; the next test shows
    // a negative handler being refused.
    EXPECT_EQ(request->id, -12);
    EXPECT_EQ(request->handler, 4u);
    EXPECT_EQ(request->action_type, "msg");
  }
}

TEST(NotificationArguments, NotifyRefusesBadFields) {
  struct Case {
    Json args;
    std::string error;
  };
  // The errors differ in which argument they blame. An empty object is reported against `title`. A
  // title of the wrong type, any other bad field, and an `options` object without a title are all
  // reported against `options`.
  const Case cases[] = {
      {Json::object(),
       "invalid args `title` for command `plugin:notification|notify`: command "
       "plugin:notification|notify missing required key title"},
      {{{"title", 1}},
       "invalid args `options` for command `plugin:notification|notify`: field `title`: invalid "
       "type: integer `1`, expected a string"},
      {{{"title", "t"}, {"silent", "no"}},
       "invalid args `options` for command `plugin:notification|notify`: field `silent`: invalid "
       "type: string \"no\", expected a boolean"},
      {{{"title", "t"}, {"handler", -1}},
       "invalid args `options` for command `plugin:notification|notify`: field `handler`: invalid "
       "value: integer `-1`, expected a non-negative integer"},
      {{{"options", {{"body", "b"}}}},
       "invalid args `options` for command `plugin:notification|notify`: missing field `title`"},
  };
  for (const Case& c : cases) {
    auto request = parse_notify(call_with("notify", c.args));
    // ASSERT stops at the first case that wrongly parses, so error() is only ever read from a
    // failed result.
    ASSERT_FALSE(request) << c.args.dump();
    EXPECT_EQ(request.error(), c.error);
  }
}

TEST(NotificationArguments, BatchesIdsActionTypesAndListeners) {
  // Two entries; only the second has a body, which is read back at index 1.
  auto batch = parse_batch(call_with(
      "send_batch", {{"notifications", {{{"title", "a"}}, {{"title", "b"}, {"body", "c"}}}}}));
  ASSERT_TRUE(batch) << batch.error();
  ASSERT_EQ(batch->size(), 2u);
  EXPECT_EQ((*batch)[1].body, "c");
  // The second entry has no title. Entries are counted from zero, so the error names notification
  // 1.
  auto bad_batch = parse_batch(
      call_with("send_batch", {{"notifications", {{{"title", "a"}}, {{"body", "c"}}}}}));
  ASSERT_FALSE(bad_batch);
  EXPECT_EQ(bad_batch.error(),
            "invalid args `notifications` for command `plugin:notification|send_batch`: "
            "notification 1: missing field `title`");
  // A batch with no `notifications` key at all is refused rather than read as empty.
  EXPECT_FALSE(parse_batch(call_with("send_batch", Json::object())));

  // Ids may be bare numbers or objects with an `id` field, and both forms can be mixed in one
  // list: {3, {id: 4}} gives 3, 4.
  auto ids =
      parse_notification_ids(call_with("remove_delivered", {{"notifications", {3, {{"id", 4}}}}}));
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_EQ(*ids, (std::vector<std::int64_t>{3, 4}));
  // Unlike a batch, an id list with no `notifications` key parses as an empty list.
  EXPECT_TRUE(parse_notification_ids(call_with("cancel_pending", Json::object()))->empty());
  // A string entry, and below it an object without `id`, are both refused.
  EXPECT_FALSE(parse_notification_ids(call_with("remove_delivered", {{"notifications", {"x"}}})));
  EXPECT_FALSE(
      parse_notification_ids(call_with("remove_delivered", {{"notifications", {{{"n", 1}}}}})));

  // One action type `msg` with two actions; the second has no title.
  auto types = parse_action_types(call_with(
      "register_action_types",
      {{"types",
        {{{"id", "msg"},
          {"actions", {{{"id", "reply"}, {"title", "Responder"}}, {{"id", "read"}}}}}}}}));
  ASSERT_TRUE(types) << types.error();
  ASSERT_EQ(types->size(), 1u);
  ASSERT_EQ((*types)[0].actions.size(), 2u);
  EXPECT_EQ((*types)[0].actions[0].title, "Responder");
  EXPECT_EQ((*types)[0].actions[1].title, "read");  // untitled actions show their id
  // An action type without an `id` is refused even when its actions list is empty.
  EXPECT_FALSE(
      parse_action_types(call_with("register_action_types", {{"types", {{{"actions", {}}}}}})));

  auto listener = parse_listener(
      call_with("register_listener", {{"event", "actionPerformed"}, {"handler", 9}}));
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_EQ(listener->event, "actionPerformed");
  EXPECT_EQ(listener->handler, 9u);
  // A listener needs a handler; an event given without one is refused.
  EXPECT_FALSE(parse_listener(call_with("register_listener", {{"event", "x"}})));
}

TEST(NotificationArguments, OnlyIconsTheServiceCanFindAreGiven) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"mail-unread", "mail-unread"},
      {"/usr/share/icons/x.png", "/usr/share/icons/x.png"},
      {"file:///tmp/a.png", "file:///tmp/a.png"},
      {"", std::nullopt},
      {"corvane://localhost/icon.png", std::nullopt},
      {"https://example.invalid/a.png", std::nullopt},
      {"data:image/png;base64,AAAA", std::nullopt},
      {"icons/avatar.png", std::nullopt},
  };
  for (const auto& [icon, expected] : cases) EXPECT_EQ(notification_icon(icon), expected) << icon;
}

TEST(NotificationPermission, IsWhetherTheServiceAnswers) {
  // The permission text depends only on the boolean: true gives granted, false gives denied.
  EXPECT_EQ(permission_state(true), "granted");
  EXPECT_EQ(permission_state(false), "denied");
}

}  // namespace
}  // namespace corvane::shell
