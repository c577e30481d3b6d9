// shell/plugins/autostart: launch at login.
//
// Launch at login in its launch-agent form, as a Linux session reads it: the running
// application's item is the XDG autostart entry named after the package, in the autostart
// folder of the user's configuration folder.
#pragma once

#include <filesystem>
#include <string>

#include "platform/autostart_entry.h"
#include "shell/autostart.h"

namespace corvane::shell {

class DesktopEntryAutostart final : public Autostart {
 public:
  // `name` names the item (the package name); `program` is the application to start, as
  // the running executable resolved to its real path.
  DesktopEntryAutostart(std::string name, std::filesystem::path program);

  // Never an error: an entry that cannot be examined is not registered.
  Result<bool> is_enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;

 private:
  // The configuration folder is looked up on every operation, as the file is looked at
  // anew.
  Result<platform::AutostartEntry> entry() const;

  std::string name_;
  std::filesystem::path program_;
};

}  // namespace corvane::shell
