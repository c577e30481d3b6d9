#include "shell/plugins.h"

#include <utility>

#include "shell/plugins/dialog/dialog_page_script.h"
#include "shell/plugins/notification/notification_page_script.h"

namespace corvane::shell::plugins {

namespace {

// Each plugin serves the command family of its own name.
Plugin descriptor(std::string name, nlohmann::json settings) {
  Plugin plugin;
  plugin.family = name;
  plugin.name = std::move(name);
  plugin.settings = std::move(settings);
  return plugin;
}

}  // namespace

Plugin dialog() {
  Plugin plugin = descriptor("dialog", nullptr);
  plugin.page_script = std::string(dialog_page_script());
  return plugin;
}

Plugin notification() {
  Plugin plugin = descriptor("notification", nullptr);
  // Nobody has been asked yet; the backend puts in its state once it knows it.
  plugin.page_script = notification_page_script("prompt");
  return plugin;
}

Plugin autostart(LaunchMethod method, std::vector<std::string> args, std::string name) {
  nlohmann::json settings = {
      {"method", method == LaunchMethod::LaunchAgent ? "LaunchAgent" : "AppleScript"},
      {"args", std::move(args)},
      {"name", nullptr},
  };
  if (!name.empty()) settings["name"] = std::move(name);
  return descriptor("autostart", std::move(settings));
}

// The endpoint, the public key and the install mode come from the record's update settings.
Plugin updater() { return descriptor("updater", nullptr); }

Plugin process() { return descriptor("process", nullptr); }

}  // namespace corvane::shell::plugins
