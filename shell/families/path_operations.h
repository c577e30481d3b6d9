// Path arithmetic that pages ask the shell for, on POSIX paths as text. Nothing here reads
// the file system, so "a/link/.." is "a" even when "link" is a symbolic link; pages use
// these to build names, and the file operations resolve links when they open them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace corvane::shell {

// Drops empty and "." components, folds ".." into the component before it (above the root
// it stays the root; at the head of a relative path it is kept) and keeps one trailing
// separator. The empty path is ".".
std::string normalize_path(std::string_view path);

// The non-empty parts joined with "/", then normalised; "." when every part is empty.
std::string join_paths(const std::vector<std::string>& parts);

// The parts from the last absolute one on, after `cwd` when none is absolute, normalised
// and without a trailing separator: always an absolute path when `cwd` is one.
std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd);

// The path without its last component and the separators before it: "/a/b/" is "/a",
// "a" is ".", "/a" and "/" are "/".
std::string path_dirname(std::string_view path);

// The last component, trailing separators ignored; `ext` is cut off its end when the
// component ends with it and is longer than it.
std::string path_basename(std::string_view path, std::string_view ext = {});

// From the last "." of the last component on: "a.tar.gz" gives ".gz", "a." gives ".";
// a component with no "." after its leading dots (".bashrc", "..") has none: "".
std::string path_extname(std::string_view path);

bool path_is_absolute(std::string_view path);

// What the well-known folders are on this system, gathered by the backend (from the XDG
// base and user folders) so that the naming rules below can be tested on their own.
struct DirectoryContext {
  std::filesystem::path home;
  std::string identifier;                         // the application's own subfolders
  std::optional<std::filesystem::path> app_data;  // the folder the host keeps its files in
  std::filesystem::path data_home, config_home, cache_home, state_home;
  std::optional<std::filesystem::path> runtime_dir;
  std::filesystem::path temp_dir;
  std::optional<std::filesystem::path> executable_dir;
  // "desktop", "document", "download", "picture", "public", "template", "video", "audio";
  // a folder the user has not set up is absent.
  std::map<std::string, std::filesystem::path, std::less<>> user_dirs;
};

// The folder a page names: home, appData, appConfig, appLocalData, appCache, appLog, cache,
// config, data, localData, desktop, document, download, picture, public, template, video,
// audio, temp, runtime, executable, resource or font.
Result<std::filesystem::path> resolve_directory(std::string_view name,
                                                const DirectoryContext& context);

}  // namespace corvane::shell
