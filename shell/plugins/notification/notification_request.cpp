/*
 * Decodes the notification family's arguments into request structs. Notification objects go
 * through read_notification, whose fields are read by field and prefixed with their key on
 * failure; batch and id readers call it or read_integer per entry. parse_notify accepts the
 * notification either under "options" or as the argument object itself, and reports errors under
 * the key a page would recognise. notification_icon separately decides which icon strings are
 * passed on.
 */
#include "shell/plugins/notification/notification_request.h"

#include "shell/bridge/family_args.h"

namespace corvane::shell {

namespace {

// Reads one field of an object the page sent inside the arguments; absent and null give
// the fallback.
template <class T, class Reader>
Result<std::optional<T>> field(const Json& object, std::string_view key, Reader reader) {
  // Unlike decode_optional_arg, this reads any JSON object, and its error names the field: a
  // number as title gives "field `title`: " followed by read_string's text.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<T>();
  Result<T> value = reader(*it);
  if (!value) return error("field `" + std::string(key) + "`: " + value.error());
  return std::optional<T>(std::move(*value));
}

Result<NotificationRequest> read_notification(const Json& value) {
  if (!value.is_object()) return error(invalid_type(value, "a notification {title, body, ...}"));
  NotificationRequest request;
  auto title = field<std::string>(value, "title", read_string);
  if (!title) return error(title.error());
  // A null title counts as missing; parse_notify matches this exact text.
  if (!*title) return error("missing field `title`");
  auto body = field<std::string>(value, "body", read_string);
  if (!body) return error(body.error());
  auto icon = field<std::string>(value, "icon", read_string);
  if (!icon) return error(icon.error());
  auto tag = field<std::string>(value, "tag", read_string);
  if (!tag) return error(tag.error());
  auto silent = field<bool>(value, "silent", read_bool);
  if (!silent) return error(silent.error());
  auto id = field<std::int64_t>(value, "id", read_integer);
  if (!id) return error(id.error());
  auto handler = field<std::uint64_t>(value, "handler", read_unsigned);
  if (!handler) return error(handler.error());
  auto action_type = field<std::string>(value, "actionTypeId", read_string);
  if (!action_type) return error(action_type.error());
  // The title is known to be present here, so it is unwrapped twice. Body defaults to the empty
  // string and silent to false; icon, tag, id, handler and action type stay absent when not sent.
  request.title = std::move(**title);
  request.body = body->value_or("");
  request.icon = std::move(*icon);
  request.tag = std::move(*tag);
  request.silent = silent->value_or(false);
  request.id = *id;
  request.handler = *handler;
  request.action_type = std::move(*action_type);
  return request;
}

const Json& arguments(const Invoke& call) {
  // A static empty object is returned when the body is not a JSON object, so the reference stays
  // valid after the call returns and every key lookup finds nothing.
  static const Json kEmpty = Json::object();
  const Json* args = std::get_if<Json>(&call.body);
  return args != nullptr && args->is_object() ? *args : kEmpty;
}

Result<std::vector<NotificationRequest>> read_notifications(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence"));
  std::vector<NotificationRequest> out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    Result<NotificationRequest> one = read_notification(value[i]);
    // Errors carry the position: a bad body in the third entry reads "notification 2: field
    // `body`: ...".
    if (!one) return error("notification " + std::to_string(i) + ": " + one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

Result<std::vector<std::int64_t>> read_ids(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence"));
  std::vector<std::int64_t> ids;
  for (const Json& entry : value) {
    // Each entry is either the id itself or an object holding it under "id", so [3, {"id": 4}]
    // gives 3 and 4.
    const Json* id = &entry;
    if (entry.is_object()) {
      auto it = entry.find("id");
      if (it == entry.end()) return error("missing field `id`");
      id = &*it;
    }
    Result<std::int64_t> number = read_integer(*id);
    if (!number) return error(number.error());
    ids.push_back(*number);
  }
  return ids;
}

Result<std::vector<NotificationAction>> read_actions(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence"));
  std::vector<NotificationAction> actions;
  for (const Json& entry : value) {
    if (!entry.is_object()) return error(invalid_type(entry, "an action {id, title}"));
    auto id = field<std::string>(entry, "id", read_string);
    if (!id) return error(id.error());
    if (!*id) return error("missing field `id`");
    auto title = field<std::string>(entry, "title", read_string);
    if (!title) return error(title.error());
    std::string action_id = std::move(**id);
    // An action without a title shows its id.
    std::string shown = title->value_or(action_id);
    actions.push_back({std::move(action_id), std::move(shown)});
  }
  return actions;
}

Result<std::vector<ActionType>> read_action_types(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence"));
  std::vector<ActionType> types;
  for (const Json& entry : value) {
    if (!entry.is_object()) return error(invalid_type(entry, "an action type {id, actions}"));
    auto id = field<std::string>(entry, "id", read_string);
    if (!id) return error(id.error());
    if (!*id) return error("missing field `id`");
    auto actions = field<std::vector<NotificationAction>>(entry, "actions", read_actions);
    if (!actions) return error(actions.error());
    // A type whose actions are absent or null gets an empty list.
    types.push_back({std::move(**id), actions->value_or(std::vector<NotificationAction>{})});
  }
  return types;
}

}  // namespace

Result<NotificationRequest> parse_notify(const Invoke& call) {
  const Json& args = arguments(call);
  auto options = args.find("options");
  // An "options" value that is not an object is ignored, and the top-level arguments are read as
  // the notification instead.
  if (options != args.end() && options->is_object()) {
    Result<NotificationRequest> request = read_notification(*options);
    if (!request) return error(argument_error(call.command, "options", request.error()));
    return request;
  }
  // Here title, body and the other fields are read straight from the argument object.
  Result<NotificationRequest> request = read_notification(args);
  if (!request) {
    // The one required field is reported as its own key, like any other argument.
    if (request.error() == "missing field `title`") {
      return error(argument_error(call.command, "title",
                                  "command " + call.command + " missing required key title"));
    }
    return error(argument_error(call.command, "options", request.error()));
  }
  return request;
}

Result<std::vector<NotificationRequest>> parse_batch(const Invoke& call) {
  return decode_arg<std::vector<NotificationRequest>>(call, "notifications", read_notifications);
}

Result<std::vector<std::int64_t>> parse_notification_ids(const Invoke& call) {
  // Absent or null notifications give an empty list rather than an error.
  auto ids = decode_optional_arg<std::vector<std::int64_t>>(call, "notifications", read_ids);
  if (!ids) return error(ids.error());
  return ids->value_or(std::vector<std::int64_t>{});
}

Result<std::vector<ActionType>> parse_action_types(const Invoke& call) {
  return decode_arg<std::vector<ActionType>>(call, "types", read_action_types);
}

// Both event and handler are required; the event text is not checked against any list.
Result<ListenerRequest> parse_listener(const Invoke& call) {
  Result<std::string> event = decode_arg<std::string>(call, "event", read_string);
  if (!event) return error(event.error());
  Result<std::uint64_t> handler = decode_arg<std::uint64_t>(call, "handler", read_unsigned);
  if (!handler) return error(handler.error());
  return ListenerRequest{std::move(*event), *handler};
}

std::optional<std::string> notification_icon(std::string_view icon) {
  if (icon.empty()) return std::nullopt;
  if (icon.starts_with('/') || icon.starts_with("file:")) return std::string(icon);
  // A name from the icon theme has neither a path nor a scheme.
  if (icon.find_first_of("/:") != std::string_view::npos) return std::nullopt;
  return std::string(icon);
}

}  // namespace corvane::shell
