#include "platform/autostart_entry.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/os_error.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// Key files are UTF-8, and a control character has no place in a value that every reader
// takes the same way (a line break would end it); NUL fails the validation too.
bool entry_can_hold(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  const char* end = text.data() + text.size();
  for (const char* at = text.data(); at < end; at = g_utf8_next_char(at)) {
    if (g_unichar_iscntrl(g_utf8_get_char(at))) return false;
  }
  return true;
}

// A literal "%" would be written "%%", but GLib (and so GNOME's session) looks for the
// program before it reads "%%" back as "%", and never starts such an entry: a path with
// one is refused rather than registered to no effect.
bool exec_can_hold(std::string_view program) { return program.find('%') == std::string_view::npos; }

// Exec's own quoting: the argument stands between double quotes, inside which `"`, `` ` ``,
// `$` and `\` take a backslash.
std::string exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// A value of the key file as readers unescape it before anything else: a backslash is
// doubled (so one backslash of Exec's quoting is written as two), and a blank at either
// end, which readers strip, is written \s.
std::string string_value(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      value += "\\\\";
    } else if (text[i] == ' ' && (i == 0 || i + 1 == text.size())) {
      value += "\\s";
    } else {
      value += text[i];
    }
  }
  return value;
}

std::string failure(std::string_view what, const fs::path& path, int cause) {
  return std::string(what) + " " + path.string() + ": " + os_error_text(cause);
}

// Makes one folder; one already there is no failure.
Result<void> make_folder(const fs::path& folder, mode_t mode) {
  if (::mkdir(folder.c_str(), mode) == 0) return success();
  const int cause = errno;
  struct stat existing {};
  if (cause != EEXIST || ::stat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
    return error(failure("could not create the folder", folder, cause));
  }
  return success();
}

}  // namespace

Result<std::string> autostart_entry_text(std::string_view name, std::string_view program) {
  if (!entry_can_hold(name)) return error("the autostart entry's name cannot be written in it");
  if (!entry_can_hold(program) || !exec_can_hold(program)) {
    return error("the application's path cannot be written in an autostart entry: " +
                 std::string(program));
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         string_value(name) +
         "\n"
         "Exec=" +
         string_value(exec_argument(program)) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

AutostartEntry::AutostartEntry(std::filesystem::path config_home, std::string name)
    : config_home_(std::move(config_home)), name_(std::move(name)) {}

std::filesystem::path AutostartEntry::autostart_dir() const { return config_home_ / "autostart"; }

std::filesystem::path AutostartEntry::entry_path() const {
  return autostart_dir() / (name_ + ".desktop");
}

Result<void> AutostartEntry::check_name() const {
  // The name makes a file of its own in the folder, never one elsewhere.
  if (name_.empty() || name_ == "." || name_ == ".." ||
      name_.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return error("the autostart entry's name is not a file name: " + name_);
  }
  return success();
}

bool AutostartEntry::is_installed() const {
  if (!check_name()) return false;
  struct stat st {};
  return ::stat(entry_path().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<void> AutostartEntry::install(const std::filesystem::path& program) const {
  if (auto named = check_name(); !named) return named;
  if (!program.is_absolute()) {
    return error("the application's path is not absolute: " + program.string());
  }
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) {
    return error(failure("could not find the application at", program, errno));
  }
  auto text = autostart_entry_text(name_, program.string());
  if (!text) return error(text.error());

  // A new account may have no configuration folder yet; the home above it must be there.
  if (auto made = make_folder(config_home_, 0700); !made) return made;
  if (auto made = make_folder(autostart_dir(), 0755); !made) return made;
  // Others may read the entry, as with any desktop entry; only the user may change it.
  const fs::path target = entry_path();
  if (auto written = replace_file(target, *text, {.mode = 0644}); !written) {
    return error("could not write " + target.string() + ": " + written.error());
  }
  return success();
}

Result<void> AutostartEntry::uninstall() const {
  if (auto named = check_name(); !named) return named;
  const fs::path path = entry_path();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return error(failure("could not remove", path, errno));
  }
  return success();
}

}  // namespace corvane::platform
