// The record's field table, shared by its two readers and its writers. Internal to the
// settings code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "native/app_config.h"
#include "shell/bridge/invoke.h"

namespace corvane::native::detail {

// Exactly one of the two members is set: the field is a string or a boolean.
struct FieldSlot {
  std::string_view key;
  std::string AppConfig::*text;
  bool AppConfig::*flag;
};

inline constexpr std::array<FieldSlot, kAppConfigFieldCount> kFieldSlots = {{
    {"serverUrl", &AppConfig::serverUrl, nullptr},
    {"theme", &AppConfig::theme, nullptr},
    {"accent", &AppConfig::accent, nullptr},
    {"launchAtLogin", nullptr, &AppConfig::launchAtLogin},
    {"notificationPreview", nullptr, &AppConfig::notificationPreview},
    {"soundEnabled", nullptr, &AppConfig::soundEnabled},
    {"messageSound", &AppConfig::messageSound, nullptr},
    {"callSound", &AppConfig::callSound, nullptr},
    {"meetingSound", &AppConfig::meetingSound, nullptr},
    {"density", &AppConfig::density, nullptr},
    {"sendOnEnter", nullptr, &AppConfig::sendOnEnter},
}};

// The slot of a field other than Skip.
inline const FieldSlot& slot_of(AppConfigField field) {
  return kFieldSlots[static_cast<std::size_t>(field) - 1];
}

// What a type error about the field says was expected.
inline std::string_view expected_of(AppConfigField field) {
  return slot_of(field).text != nullptr ? "a string" : "a boolean";
}

// Stores `value` in the field; the reader's type error when it is not the field's type.
std::optional<std::string> set_field(AppConfig& config, AppConfigField field,
                                     const shell::Json& value);

}  // namespace corvane::native::detail
