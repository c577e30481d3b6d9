// What the callers' own tests do not reach: an explicit mode against the file-creation
// mask and an old file's bits, and the step and temporary file a failure reports.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so NUL bytes survive, as the "a\0b" check needs.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A sorted set of the folder's names. It ignores order and shows any leftover temporary file.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Each test works in a fresh folder made by mkdtemp, under a strict creation mask.
class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // A mask of 077 would clear the group and other bits of any mode passed at creation. A
    // resulting 0755 therefore shows the mode is set explicitly. The old mask is kept to be
    // restored.
    saved_umask_ = ::umask(077);
  }
  // The mask is process-wide, so it is restored before the folder is removed; errors during
  // removal are ignored.
  void TearDown() override {
    ::umask(saved_umask_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  mode_t saved_umask_ = 0;
};

TEST_F(ReplaceFile, AnExplicitModeIgnoresTheMaskAndTheOldFilesBits) {
  const fs::path target = folder_ / "file";
  ASSERT_TRUE(replace_file(target, "new", {.mode = 0755}));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));

  // The old file's 0600 must not carry over to the replacement, which gets 0644.
  fs::permissions(target, fs::perms(0600));
  ASSERT_TRUE(replace_file(target, std::string_view("a\0b", 3), {.mode = 0644}));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
  EXPECT_EQ(read_bytes(target), std::string_view("a\0b", 3));
  // No temporary file is left beside the target.
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"file"});
}

TEST_F(ReplaceFile, AFailureNamesItsStepAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path& folder)> prepare;  // gives the target
    std::function<Result<void>()> after_written;
    ReplaceStep step;
    std::string error;
    // Whether a temporary file had been created when the step failed.
    bool had_temporary;
  };
  // A missing folder fails at create, before any temporary exists. A directory at the target fails
  // at rename with EISDIR. A failing hook fails after the write, with its own text as the error.
  const Case cases[] = {
      {"a missing folder", [](const fs::path& folder) { return folder / "missing" / "file"; },
       nullptr, ReplaceStep::create, "No such file or directory (os error 2)", false},
      {"a folder in the target's place",
       [](const fs::path& folder) {
         fs::create_directory(folder / "file");
         return folder / "file";
       },
       nullptr, ReplaceStep::rename, "Is a directory (os error 21)", true},
      {"a failing hook",
       [](const fs::path& folder) {
         std::ofstream(folder / "file") << "old";
         return folder / "file";
       },
       []() -> Result<void> { return error("injected"); }, ReplaceStep::after_written, "injected",
       true},
  };
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own numbered subfolder, so names_in compares only that case's files.
    const fs::path folder = folder_ / std::to_string(++count);
    fs::create_directory(folder);
    const fs::path target = c.prepare(folder);
    const std::set<std::string> before = names_in(folder);

    ReplaceFailure failure;
    auto replaced =
        replace_file(target, "new", {.mode = 0644, .after_written = c.after_written}, &failure);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), c.error);
    EXPECT_EQ(failure.step, c.step);
    // A failed replace leaves exactly the names that were there before.
    EXPECT_EQ(names_in(folder), before);
    if (c.had_temporary) {
      EXPECT_EQ(failure.temporary.parent_path(), target.parent_path());
      // The temporary lies beside the target, its name starts with a dot and the target's name,
      // and it has been removed.
      EXPECT_TRUE(failure.temporary.filename().string().starts_with(".file.")) << failure.temporary;
      EXPECT_FALSE(fs::exists(failure.temporary));
    } else {
      EXPECT_TRUE(failure.temporary.empty()) << failure.temporary;
    }
  }
}

// The process id of a process that has ended.
pid_t ended_process() {
  const pid_t child = ::fork();
  // The child exits at once, and reaping it below leaves a process id that no running process
  // holds.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(ReplaceFile, ASuccessRemovesTheTemporariesOfWritersThatAreGone) {
  const fs::path target = folder_ / "file";
  // Builds names of the shape ".file.<pid>.<n>.tmp", with n defaulting to 3.
  auto temporary = [](pid_t pid, int n = 3) {
    return ".file." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
  };
  // Both must be removed: the temporary of an ended process, and one carrying this process's id
  // that no replacement of this process is using.
  const std::string gone = temporary(ended_process()), ours = temporary(::getpid(), 99999);
  // All of these are kept. The parent's process is alive. The others break the exact shape: a
  // non-numeric id, a missing or extra part, an extra suffix, an empty id, id 0, another base name
  // (".other." + "<pid>.3.tmp"), or no leading dot.
  const std::set<std::string> kept = {
      temporary(::getppid()),  // its writer may still be at work
      ".file.x.1.tmp",        ".file.1.tmp",   ".file.1.2.3.tmp",          ".file.1.2.tmp.bak",
      ".file..1.tmp",         ".file.0.1.tmp", ".other." + gone.substr(6), "file.1.2.tmp",
  };
  for (const std::string& name : kept) std::ofstream(folder_ / name) << "x";
  for (const std::string& name : {gone, ours}) std::ofstream(folder_ / name) << "x";

  ASSERT_TRUE(replace_file(target, "new"));
  std::set<std::string> expected = kept;
  expected.insert("file");
  EXPECT_EQ(names_in(folder_), expected);
}

// A replacement of the same file on another thread, between this one's write and its
// rename, must leave this one's temporary file alone.
TEST_F(ReplaceFile, TakesNoTemporaryFileOfAReplacementUnderWay) {
  const fs::path target = folder_ / "file";
  std::promise<void> written, other_done;
  // The hook signals that the first write is done, then holds the rename until the second
  // replacement has finished.
  std::thread first([&] {
    auto replaced = replace_file(target, "first", {.after_written = [&]() -> Result<void> {
                                   written.set_value();
                                   other_done.get_future().wait();
                                   return success();
                                 }});
    EXPECT_TRUE(replaced) << replaced.error();
  });
  written.get_future().wait();
  // The second replacement runs inside the first one's window and must succeed without removing
  // the first one's temporary file.
  EXPECT_TRUE(replace_file(target, "second"));
  other_done.set_value();
  first.join();
  // The first rename lands last, so its content is the one that stays.
  EXPECT_EQ(read_bytes(target), "first");
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"file"});
}

}  // namespace
}  // namespace corvane::platform
