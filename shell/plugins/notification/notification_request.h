// shell/plugins/notification: the notification plugin's page script and its calls.
//
// The notification family's calls as the page sends them, decoded into what the
// notification service needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

struct NotificationRequest {
  std::string title;
  std::string body;
  std::optional<std::string> icon;  // as the page gave it; see notification_icon
  std::optional<std::string> tag;   // a later notification of the same tag replaces it
  bool silent = false;
  std::optional<std::int64_t> id;          // the page's own number, to remove it by later
  std::optional<std::uint64_t> handler;    // a page callback told of clicks and closing
  std::optional<std::string> action_type;  // one of the registered action types
};

// notify and show: {title, body?, icon?, tag?, silent?, id?, handler?, actionTypeId?},
// either as the arguments themselves or under the key "options".
Result<NotificationRequest> parse_notify(const Invoke& call);
// send_batch: {notifications: [notification, ...]}
Result<std::vector<NotificationRequest>> parse_batch(const Invoke& call);
// remove_delivered and cancel_pending: {notifications: [id or {id}, ...]}
Result<std::vector<std::int64_t>> parse_notification_ids(const Invoke& call);

struct NotificationAction {
  std::string id;
  std::string title;
};
struct ActionType {
  std::string id;
  std::vector<NotificationAction> actions;
};
// register_action_types: {types: [{id, actions: [{id, title}, ...]}, ...]}
Result<std::vector<ActionType>> parse_action_types(const Invoke& call);

struct ListenerRequest {
  std::string event;
  std::uint64_t handler;
};
// register_listener: {event, handler}
Result<ListenerRequest> parse_listener(const Invoke& call);

// The icon as the notification service can use it: a themed icon name, an absolute file
// path or a file: URI. A page address (relative, or with a scheme of its own) means
// nothing to the service and gives none.
std::optional<std::string> notification_icon(std::string_view icon);

// The permission as the page reads it: the service is there or it is not; there is
// nobody on this system to ask.
inline constexpr std::string_view kGranted = "granted";
inline constexpr std::string_view kDenied = "denied";
inline std::string_view permission_state(bool service_answers) {
  return service_answers ? kGranted : kDenied;
}

}  // namespace corvane::shell
