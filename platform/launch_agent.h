// A per-user launch agent: the property list in the user's LaunchAgents folder that has
// the system start a program when the user logs in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::platform {

class LaunchAgent {
 public:
  // The agent `label` of the user whose home folder is `home`; its file is
  // HOME/Library/LaunchAgents/<label>.plist.
  LaunchAgent(std::filesystem::path home, std::string label);

  std::filesystem::path plist_path() const;

  // Whether the property list is there. A file that cannot be examined is not.
  bool is_installed() const;

  // Writes the property list that starts `program` (absolute and existing) at login,
  // replacing any earlier one. The LaunchAgents folder is created when missing; the
  // Library folder above it is not.
  Result<void> install(const std::filesystem::path& program) const;

  // Removes the property list; none there is no error.
  Result<void> uninstall() const;

 private:
  std::filesystem::path agents_dir() const;
  Result<void> check_label() const;

  std::filesystem::path home_;
  std::string label_;
};

// The XML property list of an agent: Label, ProgramArguments holding `program` alone,
// and RunAtLoad true. Fails for text that XML cannot hold (not UTF-8, or control
// characters other than tab, line feed and carriage return).
Result<std::string> launch_agent_plist(std::string_view label, std::string_view program);

}  // namespace corvane::platform
