/*
 * Exercises the launch-agent autostart backend: enable writes an XML property list named after the
 * application into Library/LaunchAgents under HOME, disable deletes it and is_enabled reports
 * whether it is there. Written files are checked by reading them with Python's plistlib through
 * read_plists, so content is compared as data rather than as text. The fixture makes a fresh
 * temporary HOME holding only a Library folder, then restores the earlier HOME and deletes the
 * folder, so each test starts from the same state.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/plugins/autostart/launch_agent_autostart.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kName = "Zenquil Corvane";

// Binary mode, so the bytes are read back without any line-ending changes.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the text as binary, unchanged.
void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The property lists as the system's own format reader sees them, as a JSON array in the
// order given; nothing when the reader rejects one. One reader for many files, since
// starting it is slow.
std::optional<json> read_plists(const fs::path& scratch, const std::vector<fs::path>& files) {
  // Each path is followed by a NUL, which no path can contain, unlike the newlines and quotes in
  // the test names; the reader splits on NUL and drops the empty piece after the last one.
  std::string list;
  for (const auto& file : files) list += file.string() + '\0';
  const fs::path list_file = scratch / "plists-to-read";
  write_text(list_file, list);
  // The list file's path reaches the script through the environment, so no path is ever placed in
  // the shell command.
  setenv("CORVANE_PLIST_LIST", list_file.c_str(), 1);
  FILE* pipe = popen(
      "python3 -c 'import json, os, plistlib\n"
      "def load(path):\n"
      "    with open(path, \"rb\") as f:\n"
      "        return plistlib.load(f, fmt=plistlib.FMT_XML)\n"
      "with open(os.environ[\"CORVANE_PLIST_LIST\"], \"rb\") as f:\n"
      "    paths = f.read().split(b\"\\0\")[:-1]\n"
      "print(json.dumps([load(p) for p in paths]))'",
      "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  // Reads until the pipe is empty.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // A non-zero exit, as when plistlib rejects a file, gives nothing, and the comparison with the
  // expected JSON then fails.
  if (pclose(pipe) != 0) return std::nullopt;
  return json::parse(out);
}

// The three keys enable must write: the label, the program as the only argument and RunAtLoad.
json expected_plist(const fs::path& program) {
  return {{"Label", kName}, {"ProgramArguments", {program.string()}}, {"RunAtLoad", true}};
}

class LaunchAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so pattern then holds the new folder's path.
    char pattern[] = "/tmp/corvane-launch-agent-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Library is made but LaunchAgents is not: enable creates that one level, while a missing
    // Library is an error.
    fs::create_directory(home_ / "Library");
    // HOME is saved so TearDown can restore it, or unset it if it was unset before.
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    setenv("HOME", home_.c_str(), 1);
    program_ = make_program("zenquil-corvane");
  }
  void TearDown() override {
    if (saved_home_) {
      setenv("HOME", saved_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    fs::remove_all(home_);
  }

  fs::path make_program(const std::string& name) {
    fs::create_directories(home_ / "bin");
    fs::path program = home_ / "bin" / name;
    write_text(program, "#!/bin/sh\n");
    return program;
  }
  fs::path agents() const { return home_ / "Library" / "LaunchAgents"; }
  fs::path plist() const { return agents() / (std::string(kName) + ".plist"); }

  fs::path home_;
  fs::path program_;
  std::optional<std::string> saved_home_;
};

TEST_F(LaunchAgentTest, EnableWritesThePropertyListAndDisableRemovesIt) {
  LaunchAgentAutostart autostart(kName, program_);
  ASSERT_TRUE(autostart.is_enabled().ok());
  EXPECT_FALSE(*autostart.is_enabled());

  auto enabled = autostart.enable();
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  // enable created the LaunchAgents folder.
  EXPECT_TRUE(fs::is_directory(agents()));
  EXPECT_EQ(*autostart.is_enabled(), true);
  EXPECT_EQ(read_plists(home_, {plist()}), json::array({expected_plist(program_)}));
  // rfind starting at position 0 can match only at the start, so this checks the file begins with
  // the XML declaration, the doctype and the plist root element.
  EXPECT_EQ(read_text(plist()).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">",
                                     0),
            0u)
      << read_text(plist());

  auto disabled = autostart.disable();
  ASSERT_TRUE(disabled.ok()) << disabled.error();
  EXPECT_FALSE(fs::exists(plist()));
  EXPECT_EQ(*autostart.is_enabled(), false);
  // Nothing there any more: still no error.
  auto again = autostart.disable();
  EXPECT_TRUE(again.ok()) << again.error();
}

TEST_F(LaunchAgentTest, PathsWithMarkupAndNonAsciiCharactersReadBackUnchanged) {
  std::vector<fs::path> written;
  json expected = json::array();
  // Names hold XML special characters, the end marker of a CDATA section, non-ASCII letters, both
  // quote marks and tab, carriage return and line feed.
  for (const char* name : {"Tom & Jerry <dev> ]]> build", "Zenquil çà ünï 日本 🐦",
                           "quote \" and ' apostrophe", "tab\tcr\rlf\nend"}) {
    SCOPED_TRACE(name);
    fs::path program = make_program(name);
    auto enabled = LaunchAgentAutostart(kName, program).enable();
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    written.push_back(home_ / ("written-" + std::to_string(written.size()) + ".plist"));
    // Each enable overwrites the same file, so a copy is kept and all copies are read in one run
    // of the reader.
    fs::copy_file(plist(), written.back());
    expected.push_back(expected_plist(program));
  }
  EXPECT_EQ(read_plists(home_, written), expected);
}

TEST_F(LaunchAgentTest, EnableReplacesAnEarlierFileAndLeavesNoTemporaryFile) {
  fs::create_directory(agents());
  write_text(plist(), "not a property list");
  fs::path other = make_program("other");

  ASSERT_TRUE(LaunchAgentAutostart(kName, program_).enable().ok());
  // The non-plist file was replaced.
  EXPECT_NE(read_text(plist()), "not a property list");
  ASSERT_TRUE(LaunchAgentAutostart(kName, other).enable().ok());
  EXPECT_EQ(read_plists(home_, {plist()}), json::array({expected_plist(other)}));
  // Only the property list remains, so no temporary file survives the replacement.
  EXPECT_EQ(names_in(agents()), std::set<std::string>{plist().filename().string()});
}

TEST_F(LaunchAgentTest, RefusesApplicationPathsThatCannotBeStarted) {
  struct Refused {
    fs::path program;
    const char* because;
  };
  // The same refusals as for desktop entries, but control characters and bytes that are not valid
  // UTF-8 are refused as not writable in XML; the tab, carriage return and line feed above are
  // allowed.
  const Refused cases[] = {
      {"bin/zenquil-corvane", "not absolute"},
      {home_ / "bin" / "missing", "No such file or directory (os error 2)"},
      {make_program("control\x01"
                    "character"),
       "cannot be written as XML"},
      {make_program("not utf-8 \xff\xfe"), "cannot be written as XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.string());
    LaunchAgentAutostart autostart(kName, c.program);
    auto enabled = autostart.enable();
    ASSERT_FALSE(enabled.ok());
    EXPECT_NE(enabled.error().find(c.because), std::string::npos) << enabled.error();
    // A refused enable writes no property list.
    EXPECT_FALSE(fs::exists(plist()));
    EXPECT_EQ(*autostart.is_enabled(), false);
  }
}

TEST_F(LaunchAgentTest, MissingLibraryFolderIsAnErrorAndIsNotCreated) {
  // Library is empty, so removing it succeeds, and enable then finds no Library folder.
  fs::remove(home_ / "Library");
  auto enabled = LaunchAgentAutostart(kName, program_).enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_NE(enabled.error().find(agents().string() + ": No such file or directory (os error 2)"),
            std::string::npos)
      << enabled.error();
  // enable creates LaunchAgents but never Library itself.
  EXPECT_FALSE(fs::exists(home_ / "Library"));
}

// Tests run as root, which no folder permission stops; a file standing where the
// folder should be is a failure to examine the property list that holds for root too.
TEST_F(LaunchAgentTest, PropertyListThatCannotBeExaminedIsNotRegistered) {
  // A file named LaunchAgents stands where the folder should be.
  write_text(agents(), "a file, not a folder");
  LaunchAgentAutostart autostart(kName, program_);

  auto enabled = autostart.is_enabled();
  // is_enabled reports false rather than an error.
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  EXPECT_FALSE(*enabled);
  EXPECT_TRUE(autostart.disable().ok());  // there is no property list to remove
  auto written = autostart.enable();
  ASSERT_FALSE(written.ok());
  // enable fails, its error names the blocking path, and the file is left untouched.
  EXPECT_NE(written.error().find(agents().string()), std::string::npos) << written.error();
  EXPECT_EQ(read_text(agents()), "a file, not a folder");
}

TEST_F(LaunchAgentTest, FailuresToReplaceOrDeleteAreErrors) {
  // A folder where the property list should be can be neither replaced nor deleted.
  fs::create_directories(plist());
  // The folder is not empty, so removing it fails as well.
  write_text(plist() / "inside", "");
  LaunchAgentAutostart autostart(kName, program_);

  EXPECT_EQ(*autostart.is_enabled(), false);
  auto enabled = autostart.enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_NE(enabled.error().find("(os error "), std::string::npos) << enabled.error();
  // The failed write leaves no temporary file beside the folder.
  EXPECT_EQ(names_in(agents()), std::set<std::string>{plist().filename().string()});

  auto disabled = autostart.disable();
  ASSERT_FALSE(disabled.ok());
  EXPECT_NE(disabled.error().find(plist().string()), std::string::npos) << disabled.error();
  // The failed disable leaves the folder and its contents in place.
  EXPECT_TRUE(fs::exists(plist() / "inside"));
}

}  // namespace
}  // namespace corvane::shell
