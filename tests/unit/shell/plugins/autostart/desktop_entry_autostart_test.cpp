/*
 * Exercises the desktop-entry autostart backend in the fixture's temporary home with
 * XDG_CONFIG_HOME unset. enable writes an entry named after the application into the autostart
 * folder under the configuration folder, disable deletes it and is_enabled reports whether it is
 * there. The tests cover where the folder is found, that an earlier file is replaced, which
 * program paths are refused, and how a missing home or a file or folder blocking the path turns
 * into an error rather than a partial write.
 */
#include "shell/plugins/autostart/desktop_entry_autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "scoped_env.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
using corvane::testing::read_file;
using corvane::testing::ScopedEnv;
using corvane::testing::TempHome;
using corvane::testing::write_file;

constexpr const char* kName = "Zenquil Corvane";

// Lists file names in a folder, so tests can show no temporary file was left beside the entry.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The exact text enable must write; the program path is quoted in Exec.
std::string entry_text(const fs::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zenquil Corvane\n"
         "Exec=\"" +
         program.string() +
         "\"\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

class DesktopEntryAutostartTest : public ::testing::Test {
 protected:
  fs::path make_program(const std::string& name) {
    fs::create_directories(home_.path() / "bin");
    fs::path program = home_.path() / "bin" / name;
    write_file(program, "#!/bin/sh\n");
    return program;
  }
  fs::path autostart() const { return home_.path() / ".config" / "autostart"; }
  fs::path entry() const { return autostart() / (std::string(kName) + ".desktop"); }

  TempHome home_;
  // Members are initialised in declaration order, so home_ exists before program_ calls
  // make_program on it.
  ScopedEnv config_home_{"XDG_CONFIG_HOME", std::nullopt};
  fs::path program_ = make_program("zenquil-corvane");
};

TEST_F(DesktopEntryAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  DesktopEntryAutostart autostart(kName, program_);
  ASSERT_TRUE(autostart.is_enabled().ok());
  EXPECT_FALSE(*autostart.is_enabled());

  // A new account has no configuration folder yet: it is made as the XDG folders are.
  ASSERT_FALSE(fs::exists(home_.path() / ".config"));
  auto enabled = autostart.enable();
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  struct stat config {};
  ASSERT_EQ(::stat((home_.path() / ".config").c_str(), &config), 0);
  // The configuration folder is made readable by its owner only, with mode 0700.
  EXPECT_EQ(config.st_mode & 0777, 0700u);
  EXPECT_EQ(*autostart.is_enabled(), true);
  EXPECT_EQ(read_file(entry()), entry_text(program_));

  auto disabled = autostart.disable();
  ASSERT_TRUE(disabled.ok()) << disabled.error();
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(*autostart.is_enabled(), false);
  // Nothing there any more: still no error.
  auto again = autostart.disable();
  EXPECT_TRUE(again.ok()) << again.error();
}

TEST_F(DesktopEntryAutostartTest, TheEntryIsInTheConfigurationFolderOfXdgConfigHome) {
  struct Case {
    std::optional<std::string> xdg_config_home;
    fs::path folder;
  };
  const fs::path elsewhere = home_.path() / "elsewhere" / "config";
  // Only the parent is made, so enable must create the config folder itself.
  fs::create_directories(elsewhere.parent_path());
  // An absolute XDG_CONFIG_HOME is used as the configuration folder; an empty one falls back to
  // .config in the home folder.
  const Case cases[] = {
      {elsewhere.string(), elsewhere / "autostart"},
      {"", autostart()},
      // Relative paths in the XDG variables do not count.
      {"relative/config", autostart()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg_config_home.value_or("unset"));
    ScopedEnv config_home("XDG_CONFIG_HOME", c.xdg_config_home);
    DesktopEntryAutostart autostart(kName, program_);
    ASSERT_TRUE(autostart.enable().ok());
    EXPECT_EQ(names_in(c.folder), std::set<std::string>{"Zenquil Corvane.desktop"});
    EXPECT_TRUE(*autostart.is_enabled());
    ASSERT_TRUE(autostart.disable().ok());
    // disable leaves the folder empty, so every case starts from nothing.
    EXPECT_TRUE(names_in(c.folder).empty());
  }
}

TEST_F(DesktopEntryAutostartTest, EnableReplacesAnEarlierFileAndLeavesNoTemporaryFile) {
  fs::create_directories(autostart());
  write_file(entry(), "not a desktop entry");
  fs::path other = make_program("other");

  ASSERT_TRUE(DesktopEntryAutostart(kName, program_).enable().ok());
  EXPECT_EQ(read_file(entry()), entry_text(program_));
  // A second enable overwrites the first entry with the new program's path.
  ASSERT_TRUE(DesktopEntryAutostart(kName, other).enable().ok());
  EXPECT_EQ(read_file(entry()), entry_text(other));
  // The entry is the only file left, so no temporary file survives the replacement.
  EXPECT_EQ(names_in(autostart()), std::set<std::string>{entry().filename().string()});
}

TEST_F(DesktopEntryAutostartTest, RefusesApplicationPathsThatCannotBeStarted) {
  struct Refused {
    fs::path program;
    const char* because;
  };
  // Each refusal is matched by a substring of the error: a relative path, a file that does not
  // exist, a control character and bytes that are not valid UTF-8.
  const Refused cases[] = {
      {"bin/zenquil-corvane", "not absolute"},
      {home_.path() / "bin" / "missing", "No such file or directory (os error 2)"},
      {make_program("control\x01"
                    "character"),
       "cannot be written in an autostart entry"},
      {make_program("not utf-8 \xff\xfe"), "cannot be written in an autostart entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.string());
    DesktopEntryAutostart autostart(kName, c.program);
    auto enabled = autostart.enable();
    ASSERT_FALSE(enabled.ok());
    EXPECT_NE(enabled.error().find(c.because), std::string::npos) << enabled.error();
    // A refused enable writes no entry.
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(*autostart.is_enabled(), false);
  }
}

TEST_F(DesktopEntryAutostartTest, MissingHomeFolderIsAnErrorAndIsNotCreated) {
  const fs::path gone = home_.path() / "gone";
  // HOME points at a folder that does not exist, so .config cannot be created under it.
  ScopedEnv home("HOME", gone.string());
  auto enabled = DesktopEntryAutostart(kName, program_).enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error(), "could not create the folder " + (gone / ".config").string() +
                                 ": No such file or directory (os error 2)");
  // enable creates .config but never the home folder itself.
  EXPECT_FALSE(fs::exists(gone));
}

// Tests run as root, which no folder permission stops; a file standing where the
// folder should be is a failure to examine the entry that holds for root too.
TEST_F(DesktopEntryAutostartTest, EntryThatCannotBeExaminedIsNotRegistered) {
  fs::create_directories(autostart().parent_path());
  // A file named autostart stands where the folder should be.
  write_file(autostart(), "a file, not a folder");
  DesktopEntryAutostart autostart_item(kName, program_);

  auto enabled = autostart_item.is_enabled();
  // is_enabled reports false rather than an error, and disable finds nothing to remove.
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  EXPECT_FALSE(*enabled);
  EXPECT_TRUE(autostart_item.disable().ok());  // there is no entry to remove
  auto written = autostart_item.enable();
  ASSERT_FALSE(written.ok());
  // enable fails, its error names the blocking path, and the file is left untouched.
  EXPECT_NE(written.error().find(autostart().string()), std::string::npos) << written.error();
  EXPECT_EQ(read_file(autostart()), "a file, not a folder");
}

TEST_F(DesktopEntryAutostartTest, FailuresToReplaceOrDeleteAreErrors) {
  // A folder where the entry should be can be neither replaced nor deleted, nor is it one.
  fs::create_directories(entry());
  // The folder is not empty, so removing it fails as well.
  write_file(entry() / "inside", "");
  DesktopEntryAutostart autostart_item(kName, program_);

  EXPECT_EQ(*autostart_item.is_enabled(), false);
  auto enabled = autostart_item.enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_NE(enabled.error().find("(os error "), std::string::npos) << enabled.error();
  // The failed write leaves no temporary file beside the folder.
  EXPECT_EQ(names_in(autostart()), std::set<std::string>{entry().filename().string()});

  auto disabled = autostart_item.disable();
  ASSERT_FALSE(disabled.ok());
  EXPECT_NE(disabled.error().find(entry().string()), std::string::npos) << disabled.error();
  // The failed disable leaves the folder and its contents in place.
  EXPECT_TRUE(fs::exists(entry() / "inside"));
}

}  // namespace
}  // namespace corvane::shell
