// The notification plugin's page script: the page's Notification interface shows native
// notifications through the notification family and reports the permission the family
// gives. There is no system-specific branch in it: this host runs where notifications go
// through the desktop's notification service.
#pragma once

#include <string>
#include <string_view>

namespace corvane::shell {

// The script for pages that start while the family's permission state (as its permission
// operations answer it: "granted", "denied" or "prompt") is `permission_state`.
std::string notification_page_script(std::string_view permission_state);

}  // namespace corvane::shell
