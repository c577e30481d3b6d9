// The notification plugin's page script: the page's Notification interface shows native
// notifications through the notification family and reports the permission the family
// gives. There is no system-specific branch in it: this host runs where notifications go
// through the desktop's notification service.
#pragma once

#include <string_view>

namespace corvane::shell {

std::string_view notification_page_script();

}  // namespace corvane::shell
