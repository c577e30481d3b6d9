#include "shell/plugins/updater/updater_settings.h"

#include <string_view>

#include "shell/bridge/base64.h"
#include "shell/plugins/updater/update_client.h"

namespace corvane::shell {

namespace {

Error invalid(std::string_view why) {
  return error("invalid update settings: " + std::string(why));
}

}  // namespace

Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json& settings) {
  if (!settings.is_object()) return invalid("not an object");
  UpdaterSettings out{};

  auto endpoints = settings.find("endpoints");
  // A missing key, a non-list and an empty list are all refused, so check_for_update never starts
  // with no endpoint.
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty()) {
    return invalid("\"endpoints\" must be a non-empty list of addresses");
  }
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return invalid("every endpoint must be a text");
    const auto& url = endpoint.get_ref<const std::string&>();
    if (!is_https_url(url)) return invalid("the endpoint " + url + " is not an https:// address");
    out.endpoints.push_back(url);
  }

  auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) {
    return invalid("\"pubkey\" must be the base64 text of a minisign public-key file");
  }
  // Two layers: the JSON text is base64, and the decoded bytes are the text of the public-key file
  // that parse_minisign_public_key reads.
  auto file = base64_decode(pubkey->get_ref<const std::string&>());
  if (!file) return invalid("\"pubkey\" is not base64");
  auto key = parse_minisign_public_key(
      std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (!key) return invalid(key.error());
  out.pubkey = *key;

  // "windows" may be absent; it is only checked when present, and windows_install_mode otherwise
  // stays unset.
  if (auto windows = settings.find("windows"); windows != settings.end()) {
    if (!windows->is_object()) return invalid("\"windows\" must be an object");
    if (auto mode = windows->find("installMode"); mode != windows->end()) {
      if (!mode->is_string()) return invalid("\"windows.installMode\" must be a text");
      out.windows_install_mode = mode->get<std::string>();
    }
  }
  return out;
}

Result<UpdaterSettings> updater_settings(const manifest::Config& config) {
  if (!config.plugins.is_object() || !config.plugins.contains("updater")) {
    return invalid("the application record has no \"updater\" settings");
  }
  return parse_updater_settings(config.plugins.at("updater"));
}

}  // namespace corvane::shell
