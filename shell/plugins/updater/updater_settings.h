// The self-update settings the application record holds under the plugin name "updater":
// {"endpoints": [https address], "pubkey": base64 of the minisign public-key file,
//  "windows": {"installMode": ...}}.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "manifest/app_record.h"
#include "platform/result.h"
#include "shell/plugins/updater/minisign_key.h"

namespace corvane::shell {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // tried in order, each an https:// address
  MinisignPublicKey pubkey;
  // Concerns installers of another platform only; kept so that nothing of the record is lost.
  std::optional<std::string> windows_install_mode;
};

Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json& settings);

// The "updater" object of the record's plugin settings.
Result<UpdaterSettings> updater_settings(const manifest::Config& config);

}  // namespace corvane::shell
