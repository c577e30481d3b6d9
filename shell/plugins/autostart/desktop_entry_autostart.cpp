/*
 * Enables, disables and queries launch at login through a platform::AutostartEntry built fresh for
 * each call from the configuration folder and the item name. enable installs an entry that starts
 * program_, and disable removes it.
 */
#include "shell/plugins/autostart/desktop_entry_autostart.h"

#include <utility>

#include "shell/paths.h"

namespace corvane::shell {

DesktopEntryAutostart::DesktopEntryAutostart(std::string name, std::filesystem::path program)
    : name_(std::move(name)), program_(std::move(program)) {}

Result<platform::AutostartEntry> DesktopEntryAutostart::entry() const {
  auto config_home = config_home_dir();
  if (!config_home) return error(config_home.error());
  return platform::AutostartEntry(std::move(*config_home), name_);
}

// A failed folder lookup turns into false here rather than an error, so the answer stays a plain
// yes or no.
Result<bool> DesktopEntryAutostart::is_enabled() {
  auto autostart_entry = entry();
  return autostart_entry && autostart_entry->is_installed();
}

Result<void> DesktopEntryAutostart::enable() {
  auto autostart_entry = entry();
  if (!autostart_entry) return error(autostart_entry.error());
  return autostart_entry->install(program_);
}

Result<void> DesktopEntryAutostart::disable() {
  auto autostart_entry = entry();
  if (!autostart_entry) return error(autostart_entry.error());
  return autostart_entry->uninstall();
}

}  // namespace corvane::shell
