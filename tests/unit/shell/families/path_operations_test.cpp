/*
 * Checks path string functions that work on text alone, with "/" as the separator. It also checks
 * resolve_directory(), which builds named folders from a DirectoryContext. normalize_path()
 * collapses repeated slashes and "." and ".." segments and keeps a trailing slash. dirname,
 * basename and extname read the written text without normalizing it. join_paths() and
 * resolve_path() combine several parts, resolving against a working directory.
 */
#include "shell/families/path_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::shell {
namespace {

struct OneArgument {
  std::string_view path;
  std::string normalized, dirname, basename, extname;
  bool absolute;
};

TEST(PathOperations, OnePathAtATime) {
  // Each row lists the path, then what normalize_path, path_dirname, path_basename and
  // path_extname return, then whether the path is absolute.
  const OneArgument cases[] = {
      // path              normalize        dirname     basename     extname
      {"", ".", ".", "", "", false},
      {"/", "/", "/", "", "", true},
      {"//", "/", "/", "", "", true},
      {".", ".", ".", ".", "", false},
      {"./", "./", ".", ".", "", false},
      {"..", "..", ".", "..", "", false},
      {"a", "a", ".", "a", "", false},
      {"/a", "/a", "/", "a", "", true},
      {"a/", "a/", ".", "a", "", false},
      {"/a/b/", "/a/b/", "/a", "b", "", true},
      {"/a//b", "/a/b", "/a", "b", "", true},
      {"//a", "/a", "/", "a", "", true},
      {"a/./b/../c", "a/c", "a/./b/..", "c", "", false},
      {"/../..", "/", "/..", "..", "", true},
      {"a/../..", "..", "a/..", "..", "", false},
      {"../a/../../b", "../../b", "../a/../..", "b", "", false},
      {"/srv/index.html", "/srv/index.html", "/srv", "index.html", ".html", true},
      {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", ".gz", false},
      {"notes.", "notes.", ".", "notes.", ".", false},
      {".bashrc", ".bashrc", ".", ".bashrc", "", false},
      {"..hidden.txt", "..hidden.txt", ".", "..hidden.txt", ".txt", false},
      {"/a.d/file", "/a.d/file", "/a.d", "file", "", true},
      {"/a/b.txt/", "/a/b.txt/", "/a", "b.txt", ".txt", true},
  };
  // Examples: ".." above the root vanishes for "/../..", giving "/", but it is kept for a relative
  // path. The dirname of "a/./b/../c" is "a/./b/..", not normalized. A leading dot is no extension
  // (".bashrc" gives ""), while "notes." gives ".".
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(normalize_path(c.path), c.normalized);
    EXPECT_EQ(path_dirname(c.path), c.dirname);
    EXPECT_EQ(path_basename(c.path), c.basename);
    EXPECT_EQ(path_extname(c.path), c.extname);
    EXPECT_EQ(path_is_absolute(c.path), c.absolute);
  }
}

// The ending is cut only when it is strictly shorter than the name, so "/a/.html" keeps ".html". A
// trailing slash is ignored before cutting.
TEST(PathOperations, BasenameCutsAGivenEndingOnlyOffALongerName) {
  EXPECT_EQ(path_basename("/a/index.html", ".html"), "index");
  EXPECT_EQ(path_basename("/a/index.html", "html"), "index.");
  EXPECT_EQ(path_basename("/a/index.html", ".htm"), "index.html");
  EXPECT_EQ(path_basename("/a/.html", ".html"), ".html");
  EXPECT_EQ(path_basename("/a/b.html/", ".html"), "b");
}

// join_paths() concatenates the parts and normalizes the result; empty parts count for nothing,
// and no parts at all gives ".".
TEST(PathOperations, JoinAndResolve) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(join_paths({}), ".");
  EXPECT_EQ(join_paths({"", ""}), ".");
  EXPECT_EQ(join_paths({"/a", "b", "../c/"}), "/a/c/");
  EXPECT_EQ(join_paths({"a", "/b"}), "a/b");  // joining never restarts at an absolute part
  EXPECT_EQ(join_paths({"a", "", "..", ".."}), "..");

  const std::string_view cwd = "/home/ana";
  EXPECT_EQ(resolve_path(Parts{}, cwd), "/home/ana");
  EXPECT_EQ(resolve_path(Parts{"docs/", "a.txt"}, cwd), "/home/ana/docs/a.txt");
  // resolve_path() restarts at the last absolute part, here "/srv", and drops a trailing slash.
  EXPECT_EQ(resolve_path(Parts{"/etc", "x", "/srv", "y/"}, cwd), "/srv/y");
  EXPECT_EQ(resolve_path(Parts{"../../../.."}, cwd), "/");
  EXPECT_EQ(resolve_path(Parts{"", "."}, cwd), "/home/ana");
  // With an empty working directory, a relative result that cancels out gives ".".
  EXPECT_EQ(resolve_path(Parts{"a", ".."}, ""), ".");
}

// A fixed context with every optional folder set, used by the tests that follow.
DirectoryContext context() {
  DirectoryContext c;
  c.home = "/home/ana";
  c.identifier = "app.zenquil.corvane";
  c.app_data = "/home/ana/data-folder";
  c.data_home = "/home/ana/.local/share";
  c.config_home = "/home/ana/.config";
  c.cache_home = "/home/ana/.cache";
  c.state_home = "/home/ana/.local/state";
  c.runtime_dir = "/run/user/1000";
  c.temp_dir = "/tmp";
  c.executable_dir = "/opt/corvane";
  c.user_dirs = {{"desktop", "/home/ana/Desktop"},
                 {"download", "/home/ana/Downloads"},
                 {"audio", "/home/ana/Music"}};
  return c;
}

// App folders add the identifier to the matching base folder, and appLog also adds "logs" under
// the state folder. appData is taken as given, font is the data folder plus "fonts", and user
// folders come from user_dirs.
TEST(PathOperations, WellKnownFolders) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"home", "/home/ana"},
      {"appData", "/home/ana/data-folder"},
      {"appConfig", "/home/ana/.config/app.zenquil.corvane"},
      {"appLocalData", "/home/ana/.local/share/app.zenquil.corvane"},
      {"appCache", "/home/ana/.cache/app.zenquil.corvane"},
      {"appLog", "/home/ana/.local/state/app.zenquil.corvane/logs"},
      {"cache", "/home/ana/.cache"},
      {"config", "/home/ana/.config"},
      {"data", "/home/ana/.local/share"},
      {"localData", "/home/ana/.local/share"},
      {"desktop", "/home/ana/Desktop"},
      {"download", "/home/ana/Downloads"},
      {"audio", "/home/ana/Music"},
      {"temp", "/tmp"},
      {"runtime", "/run/user/1000"},
      {"executable", "/opt/corvane"},
      {"font", "/home/ana/.local/share/fonts"},
  };
  const DirectoryContext c = context();
  for (const auto& [name, expected] : cases) {
    auto folder = resolve_directory(name, c);
    ASSERT_TRUE(folder) << name << ": " << folder.error();
    EXPECT_EQ(folder->string(), expected) << name;
  }
}

// An unset field or a user folder missing from user_dirs is reported as not set up, "resource" is
// always an error, and names are case-sensitive, so "Home" is unknown.
TEST(PathOperations, FoldersThatAreNotThereAreErrorsThatNameThem) {
  DirectoryContext c = context();
  c.runtime_dir.reset();
  c.app_data.reset();
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"runtime", "the runtime folder is not set up on this system"},
      {"appData", "the appData folder is not set up on this system"},
      {"picture", "the picture folder is not set up on this system"},
      {"resource",
       "the application has no resource folder: its files are built into its executable"},
      {"Home", "unknown directory \"Home\""},
      {"", "unknown directory \"\""},
  };
  for (const auto& [name, text] : cases) {
    auto folder = resolve_directory(name, c);
    ASSERT_FALSE(folder) << name;
    EXPECT_EQ(folder.error(), text);
  }
}

}  // namespace
}  // namespace corvane::shell
