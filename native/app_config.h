// The per-device settings record and its readers and writer.
#pragma once

#include <string>

#include "platform/result.h"
#include "shell/invoke.h"

namespace corvane::native {

struct AppConfig {
  std::string serverUrl;
  std::string theme;
  std::string accent;
  bool launchAtLogin;
  bool notificationPreview;
  bool soundEnabled;
  std::string messageSound;
  std::string callSound;
  std::string meetingSound;
  std::string density;
  bool sendOnEnter;
  bool operator==(const AppConfig&) const = default;
};

AppConfig default_app_config();
Result<AppConfig> app_config_from_value(const shell::Json& value);
shell::Json app_config_to_json(const AppConfig& config);

}  // namespace corvane::native
