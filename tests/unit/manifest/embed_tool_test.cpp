// The build step run as the build runs it, on small folders made for each case.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "web_fixture.h"

namespace {

namespace fs = std::filesystem;

// Result of one tool run; exit_code stays -1 when the shell could not be started or the process
// did not exit normally, and output holds standard output and error merged in the order they
// arrived.
struct ToolRun {
  int exit_code;
  std::string output;  // standard output and error
};

ToolRun run_tool(const std::string& args) {
  // The tool path is single-quoted here, but args go in as given, so callers quote their own paths
  // with quoted(); 2>&1 sends error text into the same pipe so messages can be searched in output.
  const std::string command = std::string("'") + CORVANE_EMBED_TOOL + "' " + args + " 2>&1";
  ToolRun run{-1, {}};
  FILE* p = popen(command.c_str(), "r");
  // popen failed: return exit_code -1 and empty output, which fails every exit-code check that
  // follows.
  if (!p) return run;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
  // pclose waits for the shell and gives its wait status; the tool is the shell's last command, so
  // WEXITSTATUS is the tool's own exit code.
  const int status = pclose(p);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Single quotes keep a path with spaces as one shell argument.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class EmbedTool : public ::testing::Test {
 protected:
  // Each test gets its own folder named from the process id and test name, so parallel processes
  // and separate tests never share files; remove_all first clears anything an earlier interrupted
  // run left behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("corvane-embed-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "web" / "assets");
    // The smallest web folder the tool accepts: one page holding one inline script, plus an empty
    // assets folder.
    std::ofstream(dir_ / "web" / "index.html") << "<!doctype html><script>a()</script>";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(EmbedTool, FailsNamingWhatItCouldNotRead) {
  const fs::path web = dir_ / "web";
  // The link points at a file that is never created, so following it fails.
  fs::create_symlink(web / "assets" / "gone.js", web / "assets" / "dangling.js");
  std::ofstream(dir_ / "plain-file") << "x";
  fs::create_directories(dir_ / "looped");
  // up points back to its parent folder, so a walk that follows links would descend
  // looped/up/up/... without end; the tool must stop and name the link.
  fs::create_directory_symlink("..", dir_ / "looped" / "up");

  struct Case {
    const char* name;
    fs::path folder;
    std::string named;  // what the message must name
  };
  // For the dangling link and the loop the message must name the bad entry inside the folder, not
  // the folder given on the command line.
  const Case cases[] = {
      {"missing folder", dir_ / "no-such-folder", (dir_ / "no-such-folder").string()},
      {"a file for a folder", dir_ / "plain-file", (dir_ / "plain-file").string()},
      {"dangling link", web, (web / "assets" / "dangling.js").string()},
      {"link loop", dir_ / "looped", (dir_ / "looped" / "up").string()},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(quoted(c.folder) + " " + quoted(dir_ / "out"));
    EXPECT_NE(run.exit_code, 0) << c.name;
    EXPECT_NE(run.output.find("corvane-embed: cannot read"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << c.name << ": " << run.output;
    // A failed run must leave no generated tables file behind.
    EXPECT_FALSE(fs::exists(dir_ / "out" / "embedded_tables.cpp")) << c.name;
  }

  // With the dangling link gone the web folder reads cleanly, so the next two failures come only
  // from the output path and the symbol.
  fs::remove(web / "assets" / "dangling.js");
  // The output folder would sit under a regular file, so it cannot be created; the message must
  // name that path.
  const ToolRun unwritable = run_tool(quoted(web) + " " + quoted(dir_ / "plain-file" / "out"));
  EXPECT_NE(unwritable.exit_code, 0);
  EXPECT_NE(unwritable.output.find((dir_ / "plain-file" / "out").string()), std::string::npos)
      << unwritable.output;

  // The third argument is the symbol name; this one is refused and must be quoted back in the
  // message.
  const ToolRun bad_symbol = run_tool(quoted(web) + " " + quoted(dir_ / "out") + " 'not-a-name'");
  EXPECT_NE(bad_symbol.exit_code, 0);
  EXPECT_NE(bad_symbol.output.find("not-a-name"), std::string::npos) << bad_symbol.output;

  // No arguments at all must give exit code 2 exactly, while the failures above only need a
  // nonzero code.
  EXPECT_EQ(run_tool("").exit_code, 2);
}

// Two copies of the same fixture at different paths must give byte-identical outputs, so neither
// output file may depend on where the folder lies.
TEST_F(EmbedTool, OutputDependsOnlyOnTheFolder) {
  // The fixture copied twice, so two runs see the same files at different places.
  for (const char* copy : {"one", "two"})
    fs::copy(corvane::testing::kWebBasic, dir_ / copy, fs::copy_options::recursive);
  for (const char* copy : {"one", "two"}) {
    const ToolRun run = run_tool(quoted(dir_ / copy) + " " +
                                 quoted(dir_ / (std::string(copy) + "-out")) + " some_tables");
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  for (const char* name : {"embedded_tables.cpp", "embedded_blob.bin"})
    EXPECT_EQ(corvane::testing::read_bytes(dir_ / "one-out" / name),
              corvane::testing::read_bytes(dir_ / "two-out" / name))
        << name;
  // The third argument becomes the name of the generated accessor that returns the tables.
  const auto tables = corvane::testing::read_bytes(dir_ / "one-out" / "embedded_tables.cpp");
  EXPECT_NE(std::string(tables.begin(), tables.end()).find("EmbeddedTables& some_tables()"),
            std::string::npos);
}

}  // namespace
