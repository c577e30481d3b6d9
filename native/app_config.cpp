/*
 * Builds the default settings record and converts between the record and decoded JSON values. Both
 * directions walk detail::kFieldSlots, whose index i holds field number i + 1, so a key, an array
 * position and a written key all map through one table. Reading starts from default_app_config(),
 * so a field the value leaves out keeps its default, and the first value of the wrong type ends
 * the reading with that field's error.
 */
#include "native/app_config.h"

#include <algorithm>

#include "manifest/build_settings.h"
#include "native/app_config_fields.h"
#include "shell/bridge/args.h"

namespace corvane::native {

std::string default_server_url() { return manifest::build_settings::kDefaultServerUrl; }
std::string default_theme() { return "dark"; }
std::string default_accent() { return "#5b6bff"; }
std::string default_message_sound() { return "message-notification"; }
std::string default_call_sound() { return "default"; }
// The page's own defaults say "message-outgoing" here; the desktop keeps its own choice.
std::string default_meeting_sound() { return "message-alert"; }
std::string default_density() { return "comfortable"; }

AppConfig default_app_config() {
  return AppConfig{
      .serverUrl = default_server_url(),
      .theme = default_theme(),
      .accent = default_accent(),
      .launchAtLogin = kDefaultLaunchAtLogin,
      .notificationPreview = kDefaultNotificationPreview,
      .soundEnabled = kDefaultSoundEnabled,
      .messageSound = default_message_sound(),
      .callSound = default_call_sound(),
      .meetingSound = default_meeting_sound(),
      .density = default_density(),
      .sendOnEnter = kDefaultSendOnEnter,
  };
}

// A linear search over the eleven keys, offset by one because Skip takes number 0; for example
// "theme" sits at index 1 and gives Theme, numbered 2.
AppConfigField app_config_field(std::string_view key) {
  for (std::size_t i = 0; i < detail::kFieldSlots.size(); ++i) {
    if (detail::kFieldSlots[i].key == key) return static_cast<AppConfigField>(i + 1);
  }
  return AppConfigField::Skip;
}

std::string_view app_config_expecting() { return "struct AppConfig"; }

namespace detail {

std::optional<std::string> set_field(AppConfig& config, AppConfigField field,
                                     const shell::Json& value) {
  const FieldSlot& slot = slot_of(field);
  // Each slot has exactly one of text and flag set, so the null test picks the field's type; the
  // match must be exact, so a number 1 given for a boolean field is a type error, not true.
  if (slot.text != nullptr) {
    if (!value.is_string()) return shell::invalid_type(value, expected_of(field));
    config.*slot.text = value.get_ref<const std::string&>();
  } else {
    if (!value.is_boolean()) return shell::invalid_type(value, expected_of(field));
    config.*slot.flag = value.get<bool>();
  }
  return std::nullopt;
}

}  // namespace detail

Result<AppConfig> app_config_from_value(const shell::Json& value) {
  AppConfig config = default_app_config();
  if (value.is_object()) {
    // A decoded object holds each key once, so there is no duplicate to report here.
    for (const auto& [key, item] : value.items()) {
      AppConfigField field = app_config_field(key);
      // Unknown keys are passed over together with their values, whatever type those values have.
      if (field == AppConfigField::Skip) continue;
      if (auto failure = detail::set_field(config, field, item)) return error(*failure);
    }
    return config;
  }
  if (value.is_array()) {
    // Elements are read in order before the length is judged, so a bad early element is
    // the error a reader meets first.
    const std::size_t used = std::min(value.size(), kAppConfigFieldCount);
    for (std::size_t i = 0; i < used; ++i) {
      auto field = static_cast<AppConfigField>(i + 1);
      if (auto failure = detail::set_field(config, field, value[i])) return error(*failure);
    }
    // An array of 12 elements whose first eleven all fit gives "invalid length 12, expected fewer
    // elements in array"; the twelfth element is never examined.
    if (value.size() > kAppConfigFieldCount) {
      return error("invalid length " + std::to_string(value.size()) +
                   ", expected fewer elements in array");
    }
    return config;
  }
  // Null, numbers, strings and booleans at the top level end here.
  return error(shell::invalid_type(value, app_config_expecting()));
}

shell::Json app_config_to_json(const AppConfig& config) {
  shell::Json object = shell::Json::object();
  for (const detail::FieldSlot& slot : detail::kFieldSlots) {
    if (slot.text != nullptr) {
      object[std::string(slot.key)] = config.*slot.text;
    } else {
      object[std::string(slot.key)] = config.*slot.flag;
    }
  }
  return object;
}

}  // namespace corvane::native
