// A per-user XDG autostart entry: the desktop entry in the user's autostart folder that the
// session (GNOME, KDE, XFCE and every session manager that follows the autostart rules of
// freedesktop.org) starts when the user logs in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::platform {

class AutostartEntry {
 public:
  // The entry `name` of the user whose configuration folder ($XDG_CONFIG_HOME, by default
  // ~/.config) is `config_home`; its file is CONFIG_HOME/autostart/<name>.desktop.
  AutostartEntry(std::filesystem::path config_home, std::string name);

  std::filesystem::path entry_path() const;

  // Whether the entry is there as a regular file. A file that cannot be examined is not.
  bool is_installed() const;

  // Writes the entry that starts `program` (absolute and existing) at login, replacing any
  // earlier one at once. The configuration folder (mode 0700, as the XDG folders are made)
  // and its autostart folder are created when missing; the folders above them are not.
  Result<void> install(const std::filesystem::path& program) const;

  // Removes the entry; none there is no error.
  Result<void> uninstall() const;

 private:
  std::filesystem::path autostart_dir() const;
  Result<void> check_name() const;

  std::filesystem::path config_home_;
  std::string name_;
};

// The text of the entry: Type=Application, Name (`name`), Exec holding `program` as its one
// argument, Terminal=false and X-GNOME-Autostart-enabled=true. Fails for text an entry
// cannot carry: not UTF-8, or holding control characters.
Result<std::string> autostart_entry_text(std::string_view name, std::string_view program);

}  // namespace corvane::platform
