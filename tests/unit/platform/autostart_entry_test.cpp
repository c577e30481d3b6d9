// The autostart entry's text as the readers of a session take it: the desktop-entry checker,
// the key-file reader with the command-line rules of Exec, and GLib starting the entry.
#include "platform/autostart_entry.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/glib_ptr.h"
#include "scoped_env.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using corvane::testing::read_file;
using corvane::testing::ScopedEnv;
using corvane::testing::TempFolder;

// The name given to each entry in the tests that do not vary it.
constexpr const char* kName = "Zenquil Corvane";

// A program that notes how it was called: its own path and how many arguments it got.
void write_program(const fs::path& program, const fs::path& record) {
  fs::create_directories(program.parent_path());
  // The script writes "$0", a newline, then "$#" into the record file. The record path sits in
  // single quotes, so it must contain none.
  std::ofstream(program, std::ios::binary)
      << "#!/bin/sh\nprintf '%s\\n%s' \"$0\" \"$#\" > '" << record.string() << "'\n";
  // owner_all makes the script executable.
  fs::permissions(program, fs::perms::owner_all);
}

struct Ran {
  // Stays -1 when the spawn itself fails.
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs argv synchronously, looking the program up in PATH. If the spawn fails, output holds the
// GError's text instead.
Ran run(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (const auto& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  // The argument vector must end with a null pointer.
  args.push_back(nullptr);
  GCharPtr standard_output, standard_error;
  GErrorPtr failed;
  Ran result;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                    out(standard_output), out(standard_error), &result.status, out(failed))) {
    result.output = error_text(failed);
    return result;
  }
  // Standard output comes first, then standard error; the two are not interleaved.
  result.output = std::string(standard_output ? standard_output.get() : "") +
                  (standard_error ? standard_error.get() : "");
  return result;
}

// Exec after the key file's unescaping, with its field codes expanded: an entry of ours has
// none, so "%%" is the only one that may occur. Nothing when another one is there.
std::optional<std::string> expand_field_codes(std::string_view exec) {
  std::string expanded;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%') {
      expanded += exec[i];
    } else if (i + 1 < exec.size() && exec[i + 1] == '%') {
      expanded += '%';
      ++i;
    } else {
      return std::nullopt;
    }
  }
  // For example, "a%%b" gives "a%b", while "a%u" or a trailing "%" gives nothing.
  return expanded;
}

// The command line of the entry: what a session hands to exec.
std::vector<std::string> command_line(GKeyFile* entry) {
  GErrorPtr failed;
  GCharPtr exec(g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC,
                                      out(failed)));
  if (!exec) {
    ADD_FAILURE() << "no Exec: " << error_text(failed);
    return {};
  }
  auto expanded = expand_field_codes(exec.get());
  if (!expanded) {
    ADD_FAILURE() << "a field code in Exec: " << exec.get();
    return {};
  }
  GStrvPtr argv;
  // Splits the expanded text by the shell's quoting rules, the same rules Exec's arguments follow.
  if (!g_shell_parse_argv(expanded->c_str(), nullptr, out(argv), out(failed))) {
    ADD_FAILURE() << "Exec does not parse: " << exec.get() << ": " << error_text(failed);
    return {};
  }
  std::vector<std::string> arguments;
  for (gchar** at = argv.get(); *at != nullptr; ++at) arguments.emplace_back(*at);
  return arguments;
}

// Stores the started child's process id into the GPid that launch passes as user data.
void on_spawned(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<GPid*>(data) = pid; }

// Starts the entry as a GLib session does and waits for the program to end.
Result<void> launch(const fs::path& entry_file) {
  auto info =
      GObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(entry_file.c_str()));
  if (!info) return error("GLib does not take the entry");
  GPid pid = 0;
  GErrorPtr failed;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the waitpid below, so its exit status can be
  // read.
  if (!g_desktop_app_info_launch_uris_as_manager(info.get(), nullptr, nullptr,
                                                 G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                                 on_spawned, &pid, out(failed))) {
    return error(error_text(failed));
  }
  int status = 0;
  // The launch only counts as a success if that same child exited normally with status 0.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return error("the program did not run to its end");
  }
  return success();
}

// The paths cover blanks, both kinds of quote, backslashes, "$" and backticks, shell-reserved
// characters, non-ASCII text and a trailing blank. Each must come back from Exec as exactly one
// argument, start as written, and pass the validator.
TEST(AutostartEntry, PathsWithCharactersThatExecQuotesReadBackAsTheOneArgument) {
  TempFolder scratch;
  const fs::path record = scratch.path() / "called";
  const std::string apps = (scratch.path() / "apps").string();
  const std::string paths[] = {
      apps + "/Zenquil Apps/zenquil corvane",
      apps + "/quote \" and ' apostrophe",
      apps + "/back\\slash \\\\ two\\",
      apps + "/$HOME ${PATH} $",
      apps + "/`id` back`tick",
      apps + "/all \"$`\\ at once \\$ \\\" \\`",
      apps + "/<>|&;*?#()~[]={},! reserved",
      apps + "/çà ünï 日本 🐦",
      apps + "/ends in a blank ",
  };

  std::vector<fs::path> entries;
  for (const std::string& program : paths) {
    SCOPED_TRACE(program);
    write_program(program, record);
    // Each path gets its own config folder, numbered by how many entries exist so far.
    const fs::path config = scratch.path() / ("config-" + std::to_string(entries.size()));
    AutostartEntry entry(config, kName);
    auto installed = entry.install(program);
    ASSERT_TRUE(installed.ok()) << installed.error();
    entries.push_back(entry.entry_path());

    GKeyFilePtr keys(g_key_file_new());
    GErrorPtr failed;
    ASSERT_TRUE(
        g_key_file_load_from_file(keys.get(), entries.back().c_str(), G_KEY_FILE_NONE, out(failed)))
        << error_text(failed);
    EXPECT_EQ(command_line(keys.get()), std::vector<std::string>{program})
        << read_file(entries.back());

    // The session must start it as written.
    fs::remove(record);
    {
      // GLib tells the session bus about each launch; there is none here to tell.
      ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS",
                       "unix:path=" + (scratch.path() / "no-bus").string());
      auto launched = launch(entries.back());
      ASSERT_TRUE(launched.ok()) << launched.error() << "\n" << read_file(entries.back());
    }
    // The program saw its own path as $0 and 0 arguments.
    EXPECT_EQ(read_file(record), program + "\n0");
  }

  // One validator run over every entry. A status of 0 with no output at all means there were not
  // even warnings.
  std::vector<std::string> validate = {"desktop-file-validate"};
  for (const auto& entry : entries) validate.push_back(entry.string());
  Ran checked = run(validate);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output, "");
}

TEST(AutostartEntry, NamesReadBackUnchanged) {
  TempFolder scratch;
  const fs::path program = scratch.path() / "zenquil-corvane";
  write_program(program, scratch.path() / "called");
  const std::string names[] = {" blanks at both ends ", "back\\slash \\s", "Zenquil çà 日本"};
  std::vector<std::string> validate = {"desktop-file-validate"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The folder number comes from validate's size, which already starts at 1.
    AutostartEntry entry(scratch.path() / ("config-" + std::to_string(validate.size())), name);
    ASSERT_TRUE(entry.install(program).ok());
    validate.push_back(entry.entry_path().string());

    GKeyFilePtr keys(g_key_file_new());
    GErrorPtr failed;
    ASSERT_TRUE(g_key_file_load_from_file(keys.get(), entry.entry_path().c_str(), G_KEY_FILE_NONE,
                                          out(failed)))
        << error_text(failed);
    GCharPtr read(g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP,
                                        G_KEY_FILE_DESKTOP_KEY_NAME, out(failed)));
    ASSERT_TRUE(read) << error_text(failed);
    // The name, blanks and backslashes included, must read back byte for byte.
    EXPECT_EQ(read.get(), name) << read_file(entry.entry_path());
  }
  Ran checked = run(validate);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output, "");
}

TEST(AutostartEntry, TextThatAnEntryCannotCarryIsRefused) {
  struct Refused {
    std::string name, program, because;
  };
  const std::string path = "/opt/zenquil-corvane";
  // Refused program texts include control characters, DEL, the next-line character, bytes that are
  // not valid UTF-8, an overlong encoding, any "%" and an embedded NUL. Refused names include a
  // newline and a byte that is not valid UTF-8.
  const Refused cases[] = {
      {kName, path + "\x01", "application's path cannot be written"},
      {kName, path + "\ttab", "application's path cannot be written"},
      {kName, path + "\nExec=/bin/false", "application's path cannot be written"},
      {kName, path + "\x7f", "application's path cannot be written"},
      {kName, path + "\xc2\x85", "application's path cannot be written"},  // U+0085, next line
      {kName, path + " \xff\xfe", "application's path cannot be written"},
      {kName, path + "\xc0\xaf", "application's path cannot be written"},  // overlong "/"
      // GLib looks for Exec's program before it reads "%%" back as "%": GNOME's session
      // would never start such an entry, so it is not written.
      {kName, path + "/100%", "application's path cannot be written"},
      {kName, path + "/%u", "application's path cannot be written"},
      {kName, std::string("/opt/a\0b", 8), "application's path cannot be written"},
      {"Zenquil\nExec=/bin/false", path, "name cannot be written"},
      {"Zenquil \xff", path, "name cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.program);
    auto text = autostart_entry_text(c.name, c.program);
    ASSERT_FALSE(text.ok()) << *text;
    // Only the reason phrase must appear somewhere in the error.
    EXPECT_NE(text.error().find(c.because), std::string::npos) << text.error();
  }
}

TEST(AutostartEntry, NamesThatAreNoFileNameOfTheFolderAreRefused) {
  TempFolder scratch;
  const fs::path program = scratch.path() / "zenquil-corvane";
  write_program(program, scratch.path() / "called");
  // Empty, ".", "..", a path that climbs out, a slash, and an embedded NUL: none is a single file
  // name in the folder.
  const std::string names[] = {"", ".", "..", "../escape", "a/b", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    AutostartEntry entry(scratch.path() / "config", name);
    auto installed = entry.install(program);
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find("is not a file name"), std::string::npos) << installed.error();
    EXPECT_FALSE(entry.is_installed());
    // A refused name is never installed, so uninstalling it fails as well.
    EXPECT_FALSE(entry.uninstall().ok());
  }
  // No refused name leads to the config folder being created.
  EXPECT_FALSE(fs::exists(scratch.path() / "config"));
}

}  // namespace
}  // namespace corvane::platform
