// The per-device settings record and its readers and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/bridge/invoke.h"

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

// The record's fields by number, in the record's own order: the order of the keys in the
// file and in answers, and of the positions in the array form.
enum class AppConfigField : std::uint8_t {
  Skip = 0,  // not a key of the record: the reader passes over it and its value
  ServerUrl = 1,
  Theme,
  Accent,
  LaunchAtLogin,
  NotificationPreview,
  SoundEnabled,
  MessageSound,
  CallSound,
  MeetingSound,
  Density,
  SendOnEnter,
};
inline constexpr std::size_t kAppConfigFieldCount = 11;

std::string default_server_url();
std::string default_theme();
std::string default_accent();
std::string default_message_sound();
std::string default_call_sound();
std::string default_meeting_sound();
std::string default_density();
inline constexpr bool kDefaultLaunchAtLogin = false;
inline constexpr bool kDefaultNotificationPreview = true;
inline constexpr bool kDefaultSoundEnabled = true;
inline constexpr bool kDefaultSendOnEnter = true;

AppConfig default_app_config();

// The field a key names, compared whole and case-sensitively; Skip for any other key.
AppConfigField app_config_field(std::string_view key);
// What type errors about the record as a whole say was expected.
std::string_view app_config_expecting();

// Reads the settings file's text: one object or array and JSON whitespace around it. The
// error is the reader's message ending in the line and column where reading stopped.
Result<AppConfig> parse_app_config(std::string_view text);
// Reads a value the page sent; the error is the reader's message, with no position.
Result<AppConfig> app_config_from_value(const shell::Json& value);

// Appends the file's written form: one key a line in the record's order, two blanks of
// indent, no line feed after the closing brace.
void write_app_config_pretty(const AppConfig& config, std::string& buffer);
// The record as an answer: an object with the eleven keys in the record's order.
shell::Json app_config_to_json(const AppConfig& config);

}  // namespace corvane::native
