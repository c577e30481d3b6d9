/*
 * Implements path arithmetic on text alone. components splits on "/" and drops empty and "."
 * parts, and fold collapses ".." against the parts it has kept. The public functions add the root,
 * a trailing separator or "." around that result. resolve_directory maps a folder name to a path
 * taken from a DirectoryContext, adding the application identifier for the application's own
 * folders.
 */
#include "shell/families/path_operations.h"

#include <algorithm>

namespace corvane::shell {

namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // Uses <= so that the last component after the final slash, or a whole path with no slash, is
  // read. "a//b/" gives "a" and "b".
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") out.push_back(part);
    at = slash + 1;
  }
  return out;
}

// The components of `path` with "." dropped and ".." folded in.
std::string fold(std::string_view path, bool absolute) {
  std::vector<std::string_view> kept;
  for (std::string_view part : components(path)) {
    // Relative "a/../../b" keeps "..", "b", and "../.." keeps both. In an absolute path a leading
    // ".." is dropped, so "/../b" keeps only "b".
    if (part != "..") {
      kept.push_back(part);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(part);
    }
  }
  std::string out;
  for (std::string_view part : kept) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool path_is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path_is_absolute(path);
  // "a/b/" keeps its slash. "/" folds to nothing and stays "/", because the slash is added only to
  // a non-empty result. "./" becomes "./".
  const bool trailing = path.back() == '/';
  std::string out = fold(path, absolute);
  if (out.empty() && !absolute) out = ".";
  if (!out.empty() && trailing) out += '/';
  return absolute ? "/" + out : out;
}

// Skipping empty parts avoids "//". If every part is empty, normalize_path("") gives ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // Walks from the last part back to cwd, which stands in at index 0, prepending each part until
  // one is absolute. With parts {"a", "/b", "c"} and cwd "/w", "c" and then "/b" are taken and the
  // walk stops, giving "/b/c".
  for (std::size_t i = parts.size() + 1; i-- > 0 && !absolute;) {
    std::string_view part = i > 0 ? std::string_view(parts[i - 1]) : cwd;
    if (part.empty()) continue;
    resolved = std::string(part) + "/" + resolved;
    absolute = path_is_absolute(part);
  }
  std::string out = fold(resolved, absolute);
  if (absolute) return "/" + out;
  // fold drops any trailing separator, so none comes back.
  return out.empty() ? "." : out;
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  // "/a/b/" trims to "/a/b", splits at the last slash and gives "/a". "a//b" gives "a" once the
  // slashes before "b" are trimmed.
  std::string_view trimmed = without_trailing_slashes(path);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view head = without_trailing_slashes(trimmed.substr(0, slash));
  // "/a", "/" and "//" all reach an empty head or the root and give "/"; a relative path here
  // gives ".".
  if (head.empty() || head == "/") return path_is_absolute(path) ? "/" : ".";
  return std::string(head);
}

std::string path_basename(std::string_view path, std::string_view ext) {
  std::string_view trimmed = without_trailing_slashes(path);
  // The root has no name. An empty path also gives "", since it has no slash.
  if (trimmed == "/") return "";
  const std::size_t slash = trimmed.rfind('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  // "a.txt" with ".txt" gives "a", but ".txt" itself stays whole because it is not longer than the
  // extension.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string path_extname(std::string_view path) {
  const std::string name = path_basename(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  // ".bashrc" has only an empty prefix before its dot and ".." has only dots, so both give "".
  // "a." gives ".".
  const bool only_dots_before = std::all_of(name.begin(), name.begin() + static_cast<long>(dot),
                                            [](char c) { return c == '.'; });
  return only_dots_before ? "" : name.substr(dot);
}

Result<std::filesystem::path> resolve_directory(std::string_view name,
                                                const DirectoryContext& context) {
  using Path = std::filesystem::path;
  const Path own(context.identifier);
  // Refuses folders that are absent or empty. home, temp, cache, config and data are returned as
  // given, even when empty.
  const auto known = [&](const std::optional<Path>& folder) -> Result<Path> {
    if (!folder || folder->empty()) {
      return error("the " + std::string(name) + " folder is not set up on this system");
    }
    return *folder;
  };
  const auto user_dir = [&]() -> Result<Path> {
    auto it = context.user_dirs.find(name);
    return known(it == context.user_dirs.end() ? std::nullopt : std::optional<Path>(it->second));
  };

  // Names are matched case-sensitively, so "AppData" is unknown. The application's own folders add
  // the identifier, and appLog adds "logs" beneath it.
  if (name == "home") return context.home;
  if (name == "appData") return known(context.app_data);
  if (name == "appConfig") return context.config_home / own;
  if (name == "appLocalData") return context.data_home / own;
  if (name == "appCache") return context.cache_home / own;
  if (name == "appLog") return context.state_home / own / "logs";
  if (name == "cache") return context.cache_home;
  if (name == "config") return context.config_home;
  if (name == "data" || name == "localData") return context.data_home;
  if (name == "desktop" || name == "document" || name == "download" || name == "picture" ||
      name == "public" || name == "template" || name == "video" || name == "audio") {
    return user_dir();
  }
  if (name == "temp") return context.temp_dir;
  if (name == "runtime") return known(context.runtime_dir);
  if (name == "executable") return known(context.executable_dir);
  if (name == "resource") {
    return error("the application has no resource folder: its files are built into its executable");
  }
  if (name == "font") return context.data_home / "fonts";
  return error("unknown directory \"" + std::string(name) + "\"");
}

}  // namespace corvane::shell
