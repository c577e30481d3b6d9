// "get_config" and "set_config" over a real folder: HOME points at a fresh temporary
// folder for each test.
#include "native/config_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "native/config_file.h"
#include "native/config_file_testing.h"
#include "native/data_dir.h"
#include "test_record.h"

namespace corvane::native {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::test_record;

// Reads the file's exact bytes; a missing file gives an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Truncates the file and writes the bytes untranslated. The string_view carries its own length, so
// a NUL and non-UTF-8 bytes reach the file as given.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Directory order is unspecified, so callers either compare against a single name or sort first.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The exact text that set_config's file must match byte for byte.
std::string written_form(const AppConfig& config) {
  std::string text;
  write_app_config_pretty(config, text);
  return text;
}

class ConfigCommands : public ::testing::Test {
 protected:
  // mkdtemp creates the folder with mode 0700 and fails the setup if it cannot.
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    std::string pattern = (fs::temp_directory_path() / "corvane-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
    // umask returns the previous mask, which is kept for TearDown. A 022 mask gives the modes the
    // checks below expect.
    saved_umask_ = umask(022);
  }

  // The hook is set through a free function, not on the app, so it is cleared before the next test
  // can see it.
  void TearDown() override {
    test_hooks::set_after_temp_file_written(nullptr);
    umask(saved_umask_);
    if (saved_home_) {
      setenv("HOME", saved_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // The data folder under the fixture's HOME. The tests build it themselves to plant files and
  // check modes.
  fs::path data_dir() const {
    return home_ / "Library" / "Application Support" / "app.zenquil.corvane";
  }
  fs::path config_json() const { return data_dir() / "config.json"; }

  // The file's content as get_config answers it.
  Result<Json> answer_for_file(std::string_view bytes) {
    // Creates the folder when it is missing and overwrites the file on each call, so cases in one
    // loop never see each other's files.
    fs::create_directories(data_dir());
    write_bytes(config_json(), bytes);
    return get_config(app_);
  }

  testing::FakeApp app_{test_record()};
  fs::path home_;

 private:
  std::optional<std::string> saved_home_;
  mode_t saved_umask_ = 022;
};

// Reading with no file creates the data folder with mode 0755 under the 022 mask but writes no
// file: the defaults are answered, not stored.
TEST_F(ConfigCommands, NoFileAnswersTheDefaultsAndLeavesOnlyTheFolder) {
  auto answer = get_config(app_);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(),
            "{\"serverUrl\":\"https://comunicador.zenquil.app\",\"theme\":\"dark\","
            "\"accent\":\"#5b6bff\",\"launchAtLogin\":false,\"notificationPreview\":true,"
            "\"soundEnabled\":true,\"messageSound\":\"message-notification\","
            "\"callSound\":\"default\",\"meetingSound\":\"message-alert\","
            "\"density\":\"comfortable\",\"sendOnEnter\":true}");
  EXPECT_TRUE(fs::is_directory(data_dir()));
  EXPECT_TRUE(names_in(data_dir()).empty());
  EXPECT_EQ(fs::status(data_dir()).permissions(), fs::perms(0755));
}

TEST_F(ConfigCommands, AnswersWhatTheFileHolds) {
  const Json defaults = app_config_to_json(default_app_config());
  // Expected answer: the defaults with one key replaced.
  auto with = [&](std::string_view key, Json value) {
    Json expected = defaults;
    expected[std::string(key)] = std::move(value);
    return expected;
  };
  // The eleven positions without their closing bracket, so a case can append either the bracket or
  // more elements.
  const std::string eleven = R"(["u", "t", "a", true, false, false, "m", "c", "x", "d", false)";
  struct Case {
    std::string name;
    std::string file;
    std::optional<Json> answer;  // nothing: the error below
    std::string error_prefix = "config inválida: ";
    std::string error_part = "";
  };
  // The cases show the reader's rules. Unknown keys, even repeated, are skipped with their nested
  // values, but a known key twice fails even with equal values. Skipped values must still be
  // well-formed. An array may have up to eleven positions, and here a twelfth is reported as
  // trailing characters. Trailing blanks pass, but any other trailing byte fails. Bad UTF-8 and
  // oversized files fail as read errors: "{}" plus kConfigFileLimit - 2 blanks is exactly the
  // limit and is read, while one blank more is refused.
  const std::vector<Case> cases = {
      {"empty object", "{}", defaults},
      {"empty array", "[]", defaults},
      {"empty file", "", {}, "config inválida: ", "end of input"},
      {"blanks and line feeds only", "  \n\n \t\r\n", {}, "config inválida: ", "end of input"},
      {"one key", R"({"theme": "light"})", with("theme", "light")},
      {"unknown keys with nested values",
       R"({"extra": {"theme": 5, "x": [1, {"y": null}]}, "list": [[], {}], "Theme": "light",
           "theme": "light", "n": null, "extra": 1})",
       with("theme", "light")},
      {"differs only in case", R"({"Theme": "light", "SENDONENTER": 1})", defaults},
      {"known key twice, equal values",
       R"({"theme": "a", "accent": "b", "theme": "a"})",
       {},
       "config inválida: ",
       "duplicate field `theme`"},
      {"null for a string", R"({"accent": null})", {}, "config inválida: ", "expected a string"},
      {"null for a boolean",
       R"({"soundEnabled": null})",
       {},
       "config inválida: ",
       "invalid type: null, expected a boolean"},
      {"text for a boolean",
       R"({"launchAtLogin": "true"})",
       {},
       "config inválida: ",
       "invalid type: string \"true\", expected a boolean"},
      {"number for a string",
       R"({"density": 2})",
       {},
       "config inválida: ",
       "invalid type: integer `2`, expected a string"},
      {"array for a boolean",
       R"({"sendOnEnter": [true]})",
       {},
       "config inválida: ",
       "expected a boolean"},
      {"one position", R"(["https://b.example"])", with("serverUrl", "https://b.example")},
      {"eleven positions", eleven + "]",
       app_config_to_json(AppConfig{"u", "t", "a", true, false, false, "m", "c", "x", "d", false})},
      {"twelve positions", eleven + ", true]", {}, "config inválida: ", "trailing characters"},
      {"comma after the eleventh", eleven + ",\n]", {}, "config inválida: ", "trailing comma"},
      {"positional type error", R"(["u", true])", {}, "config inválida: ", "expected a string"},
      {"top-level string", R"("dark")", {}, "config inválida: ", "expected struct AppConfig"},
      {"top-level number", "7", {}, "config inválida: ", "expected struct AppConfig"},
      {"top-level boolean", "false", {}, "config inválida: ", "expected struct AppConfig"},
      {"top-level null", "null", {}, "config inválida: ", "expected struct AppConfig"},
      {"blanks after the value", "{\"theme\": \"light\"}\n \r\n\t ", with("theme", "light")},
      {"second value", "{} {}", {}, "config inválida: ", "trailing characters"},
      {"other character after", "{}\n;", {}, "config inválida: ", "trailing characters"},
      {"byte-order mark", "\xEF\xBB\xBF{}", {}, "config inválida: ", "at line 1 column 1"},
      {"malformed inside a skipped value",
       R"({"extra": [1, }], "theme": "light"})",
       {},
       "config inválida: ",
       ""},
      {"comment", "{/* no */}", {}, "config inválida: ", ""},
      {"not UTF-8 inside a string",
       "{\"theme\": \"\xC3\"}",
       {},
       "falha ao ler config: ",
       "(os error 84)"},
      {"not UTF-8 outside strings", "{} \xFF", {}, "falha ao ler config: ", "(os error 84)"},
      // The reading library stops at a NUL; the bytes after it are still after the value.
      {"NUL and a value after the value",
       std::string("{}\0{\"theme\": 1}", 16),
       {},
       "config inválida: ",
       "trailing characters at line 1 column 3"},
      {"number too large to hold",
       R"({"extra": 1e400})",
       {},
       "config inválida: ",
       "number overflow parsing '1e400' at line 1 column 15"},
      {"exactly the size limit", "{}" + std::string(kConfigFileLimit - 2, ' '), defaults},
      {"one byte over the size limit",
       "{}" + std::string(kConfigFileLimit - 1, ' '),
       {},
       "falha ao ler config: ",
       "File too large (os error 27)"},
  };
  // Each case plants its own file, so a failed case does not change the next one's input.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = answer_for_file(c.file);
    if (c.answer) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->dump(), c.answer->dump());
    } else {
      // The message after << is built only when the assertion fails, which is when answer holds a
      // value, so dereferencing it there is valid.
      ASSERT_FALSE(answer) << answer->dump();
      EXPECT_TRUE(answer.error().starts_with(c.error_prefix)) << answer.error();
      EXPECT_NE(answer.error().find(c.error_part), std::string::npos) << answer.error();
      EXPECT_EQ(answer.error().find("json.exception"), std::string::npos) << answer.error();
    }
    // Checked after failures too, read errors included: get_config only reads.
    EXPECT_EQ(read_bytes(config_json()), c.file) << "the file is never rewritten";
  }
}

TEST_F(ConfigCommands, SetThenGetAnswersTheSameRecord) {
  AppConfig config = default_app_config();
  config.theme = "sépia \x1f";
  config.launchAtLogin = true;
  config.callSound = "";
  auto stored = set_config(app_, config);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_TRUE(stored->is_null());
  EXPECT_EQ(read_bytes(config_json()), written_form(config));
  EXPECT_NE(read_bytes(config_json()).find("\"theme\": \"sépia \\u001f\",\n"), std::string::npos);
  EXPECT_EQ(read_bytes(config_json()).back(), '}');

  auto answer = get_config(app_);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, app_config_to_json(config));
}

// Whatever form the page sends, the file holds all eleven keys and nothing else.
TEST_F(ConfigCommands, StoresTheFullObjectWhateverFormThePageSent) {
  const char* sent[] = {
      R"(["https://b.example", "light"])",
      R"({"theme": "light", "serverUrl": "https://b.example"})",
      R"({"serverUrl": "https://b.example", "unknown": {"a": [1]}, "theme": "light"})",
  };
  AppConfig expected = default_app_config();
  expected.serverUrl = "https://b.example";
  expected.theme = "light";
  for (const char* value : sent) {
    SCOPED_TRACE(value);
    // The page's value is decoded first, and set_config writes the whole record. Missing keys come
    // out as defaults, unknown keys are dropped, and each pass overwrites the previous file.
    auto config = app_config_from_value(Json::parse(value));
    ASSERT_TRUE(config) << config.error();
    ASSERT_TRUE(set_config(app_, *config));
    EXPECT_EQ(read_bytes(config_json()), written_form(expected));
  }
}

// set_config only stores the flag: it neither registers nor removes launch at login, and reading
// the flag back does not either.
TEST_F(ConfigCommands, LaunchAtLoginIsStoredAndNothingMore) {
  AppConfig config = default_app_config();
  config.launchAtLogin = true;
  ASSERT_TRUE(set_config(app_, config));
  EXPECT_FALSE(app_.autostart_.enabled);
  EXPECT_EQ(app_.autostart_.changes, 0);
  auto answer = get_config(app_);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["launchAtLogin"], true);
  EXPECT_EQ(app_.autostart_.changes, 0);
}

// A new file gets 0666 less the mask and the new folder 0777 less the mask, so with 027 they are
// 0640 and 0750.
TEST_F(ConfigCommands, NewFileGetsReadAndWriteLessTheMask) {
  umask(027);
  ASSERT_TRUE(set_config(app_, default_app_config()));
  EXPECT_EQ(fs::status(config_json()).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(data_dir()).permissions(), fs::perms(0750));
}

// Replacing the file keeps a mode set by hand, 0600 here, instead of applying the mask again,
// while the content is fully replaced.
TEST_F(ConfigCommands, ReplacingKeepsTheFilesPermissions) {
  ASSERT_TRUE(set_config(app_, default_app_config()));
  fs::permissions(config_json(), fs::perms(0600));
  AppConfig config = default_app_config();
  config.theme = "light";
  ASSERT_TRUE(set_config(app_, config));
  EXPECT_EQ(fs::status(config_json()).permissions(), fs::perms(0600));
  EXPECT_EQ(read_bytes(config_json()), written_form(config));
}

TEST_F(ConfigCommands, AFailedWriteKeepsThePreviousSettings) {
  AppConfig old_config = default_app_config();
  old_config.theme = "old";
  ASSERT_TRUE(set_config(app_, old_config));
  AppConfig new_config = default_app_config();
  new_config.theme = "new";

  std::string temporary_content;
  // The hook runs once the temporary file holds the new text. It copies the entry that is not
  // config.json, the temporary file, and then makes the write fail.
  test_hooks::set_after_temp_file_written([&]() -> Result<void> {
    for (const auto& entry : fs::directory_iterator(data_dir())) {
      if (entry.path() != config_json()) temporary_content = read_bytes(entry.path());
    }
    return error("disk gone (injected)");
  });
  auto stored = set_config(app_, new_config);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "falha ao gravar config: disk gone (injected)");
  EXPECT_EQ(temporary_content, written_form(new_config)) << "fails after the new text is out";
  EXPECT_EQ(read_bytes(config_json()), written_form(old_config));
  // The failed write removes its temporary file, leaving config.json alone in the folder.
  EXPECT_EQ(names_in(data_dir()), std::vector<std::string>{"config.json"});
}

// A regular file stands where the data folder should be. Both commands fail with the cannot-create
// prefix followed by a non-empty reason, and the file is left unchanged.
TEST_F(ConfigCommands, AFileWhereTheFolderShouldBe) {
  fs::create_directories(data_dir().parent_path());
  write_bytes(data_dir(), "not a folder");
  const std::string prefix = "não foi possível criar " + data_dir().string() + ": ";

  auto answer = get_config(app_);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with(prefix)) << answer.error();
  EXPECT_GT(answer.error().size(), prefix.size());

  auto stored = set_config(app_, default_app_config());
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with(prefix)) << stored.error();
  EXPECT_EQ(read_bytes(data_dir()), "not a folder");
}

// A folder sits at the config file's path. Reading and writing each fail with their own prefix,
// the folder survives, and no temporary file is left beside it.
TEST_F(ConfigCommands, AFolderNamedConfigJson) {
  fs::create_directories(config_json());

  auto answer = get_config(app_);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("falha ao ler config: ")) << answer.error();

  auto stored = set_config(app_, default_app_config());
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("falha ao gravar config: ")) << stored.error();
  EXPECT_TRUE(fs::is_directory(config_json()));
  EXPECT_EQ(names_in(data_dir()), std::vector<std::string>{"config.json"});
}

// Only a regular file is read: a device or a pipe would never end or never answer, and
// the command runs on the event loop.
TEST_F(ConfigCommands, ReadsOnlyARegularFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string error;
  };
  // /dev/zero and a pipe are refused with error 22 instead of being read, and folders, real or
  // behind a link, give error 21. A link to a regular file is followed and read, which an empty
  // error marks.
  const Case cases[] = {
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "falha ao ler config: Invalid argument (os error 22)"},
      {"a named pipe nobody writes to",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "falha ao ler config: Invalid argument (os error 22)"},
      {"a link to a folder", [](const fs::path& p) { fs::create_directory_symlink("/tmp", p); },
       "falha ao ler config: Is a directory (os error 21)"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       "falha ao ler config: Is a directory (os error 21)"},
      {"a link to a regular file",
       [](const fs::path& p) {
         write_bytes(p.parent_path() / "elsewhere.json", R"({"theme": "light"})");
         // A relative target resolves against the link's own folder, so the link points at
         // elsewhere.json beside it.
         fs::create_symlink("elsewhere.json", p);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    // The folder is rebuilt for each case, so one case's link or pipe cannot affect the next.
    fs::remove_all(data_dir(), ignored);
    fs::create_directories(data_dir());
    c.make(config_json());
    auto answer = get_config(app_);
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ((*answer)["theme"], "light");
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.error);
    }
  }
}

// A write killed before its rename leaves its temporary file; the next successful write
// removes it, and only it.
TEST_F(ConfigCommands, ASuccessfulWriteRemovesWhatAKilledWriteLeft) {
  fs::create_directories(data_dir());
  // The killed write runs in a forked child, so SIGKILL ends only the child and leaves its
  // temporary file behind.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The hook kills the child right after the temporary file is written, before the rename; the
    // _exit(1) below is reached only if the kill did not end the child.
    test_hooks::set_after_temp_file_written([]() -> Result<void> {
      ::kill(::getpid(), SIGKILL);
      return success();
    });
    (void)set_config(app_, default_app_config());
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  // The child must have died by SIGKILL, not through the fallback exit.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_EQ(names_in(data_dir()).size(), 1u);
  const std::string temporary = names_in(data_dir())[0];
  // The leftover's name begins with a dot, the config file's name and the killed writer's process
  // id.
  EXPECT_TRUE(temporary.starts_with(".config.json." + std::to_string(writer) + ".")) << temporary;
  // Names close to the leftover's: a backup, a fixed tmp suffix, and one with the same process id
  // but another base name. The successful write must keep all of them.
  const std::vector<std::string> others = {"notes.txt", ".config.json.bak", ".config.json.tmp",
                                           ".other.json." + std::to_string(writer) + ".0.tmp"};
  for (const std::string& name : others) write_bytes(data_dir() / name, "kept");

  // A failed write tidies only its own file.
  test_hooks::set_after_temp_file_written([]() -> Result<void> { return error("injected"); });
  ASSERT_FALSE(set_config(app_, default_app_config()));
  // The failed write removed only its own file, so the killed write's leftover is still there.
  EXPECT_TRUE(fs::exists(data_dir() / temporary));

  test_hooks::set_after_temp_file_written(nullptr);
  // The successful write removes the leftover, so the folder holds exactly the kept files and
  // config.json.
  ASSERT_TRUE(set_config(app_, default_app_config()));
  std::vector<std::string> expected = others;
  expected.push_back("config.json");
  std::vector<std::string> names = names_in(data_dir());
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// When app_data_dir fails, ensure_data_dir, get_config and set_config all report its message
// behind the same prefix.
TEST_F(ConfigCommands, NoApplicationDataFolder) {
  class Homeless : public testing::FakeApp {
   public:
    using FakeApp::FakeApp;
    Result<fs::path> app_data_dir() const override { return error("no home folder"); }
  } app{test_record()};
  EXPECT_EQ(ensure_data_dir(app).error(), "diretório de dados indisponível: no home folder");
  EXPECT_EQ(get_config(app).error(), "diretório de dados indisponível: no home folder");
  EXPECT_EQ(set_config(app, default_app_config()).error(),
            "diretório de dados indisponível: no home folder");
}

}  // namespace
}  // namespace corvane::native
