/*
 * Builds the GTK shell's "path" command family. Each operation decodes its arguments from the
 * call, passes them to the shared path routines, and resolves or rejects the call's responder with
 * the result. directory_context is rebuilt for every resolve_directory call, so the home,
 * application data, XDG, runtime, temp, executable and user folders reflect what GLib and the
 * environment report at that moment. on_path gives the single-argument operations one shared
 * decode-and-reject path; resolve, join and basename take other inputs and are written out in
 * full.
 */
#include <glib.h>

#include <cstdlib>

#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/path_operations.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/paths.h"
#include "shell/plugins/updater/update_install.h"

namespace corvane::shell::gtk {

namespace {

// GLib reads the XDG settings once, when they are first asked for; the host's own folders
// and the runtime folder are looked up on every call.
DirectoryContext directory_context(GtkShellApp& app) {
  DirectoryContext context;
  // home_dir, app_data_dir and running_executable may come back empty; their fields then stay at
  // their defaults instead of failing the whole context.
  if (auto home = home_dir()) context.home = *home;
  context.identifier = app.record().config.identifier;
  if (auto data = app.app_data_dir()) context.app_data = *data;
  context.data_home = g_get_user_data_dir();
  context.config_home = g_get_user_config_dir();
  context.cache_home = g_get_user_cache_dir();
  context.state_home = g_get_user_state_dir();
  // GLib falls back to the cache folder; a missing runtime folder is an answer of its own.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    // Only an absolute value is taken: an empty or relative XDG_RUNTIME_DIR leaves runtime_dir
    // unset, the same as an absent variable.
    context.runtime_dir = runtime;
  }
  context.temp_dir = g_get_tmp_dir();
  if (auto exe = running_executable()) context.executable_dir = exe->parent_path();
  // Maps the page-facing names to GLib's special-directory enum; a folder GLib cannot report
  // (null) is left out of user_dirs, so that name is absent rather than mapped to an empty path.
  const std::pair<const char*, GUserDirectory> user_dirs[] = {
      {"desktop", G_USER_DIRECTORY_DESKTOP},     {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD},   {"picture", G_USER_DIRECTORY_PICTURES},
      {"public", G_USER_DIRECTORY_PUBLIC_SHARE}, {"template", G_USER_DIRECTORY_TEMPLATES},
      {"video", G_USER_DIRECTORY_VIDEOS},        {"audio", G_USER_DIRECTORY_MUSIC},
  };
  for (const auto& [name, which] : user_dirs) {
    if (const char* folder = g_get_user_special_dir(which)) context.user_dirs[name] = folder;
  }
  return context;
}

// An operation on one path argument.
template <class Body>
void on_path(OperationFamily& family, std::string operation, Body body) {
  // body is copied into the handler; a missing or non-string "path" rejects the call with the
  // decoder's error, and body's Json result becomes the resolved value.
  family.on(std::move(operation), [body](Invoke& call) {
    auto path = decode_arg<std::string>(call, "path", read_string);
    if (!path) return call.responder.reject(path.error());
    call.responder.resolve(body(*path));
  });
}

}  // namespace

std::shared_ptr<CommandFamily> make_path_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("path");
  // app is captured by reference, so the GtkShellApp must outlive every handler registered on this
  // family.
  family->on("resolve_directory", [&app](Invoke& call) {
    auto name = decode_arg<std::string>(call, "directory", read_string);
    if (!name) return call.responder.reject(name.error());
    // Whatever error resolve_directory returns, for an unknown name or otherwise, becomes the
    // call's rejection unchanged.
    auto folder = resolve_directory(*name, directory_context(app));
    if (!folder) return call.responder.reject(folder.error());
    call.responder.resolve(folder->string());
  });
  family->on("resolve", [](Invoke& call) {
    auto parts = decode_arg<std::vector<std::string>>(call, "paths", read_string_list);
    if (!parts) return call.responder.reject(parts.error());
    std::error_code failed;
    // The non-throwing overload of current_path is used, so failing to read the working folder
    // rejects the call instead of throwing out of the handler.
    const std::string cwd = std::filesystem::current_path(failed).string();
    if (failed) return call.responder.reject("the current folder is unknown: " + failed.message());
    call.responder.resolve(resolve_path(*parts, cwd));
  });
  family->on("join", [](Invoke& call) {
    auto parts = decode_arg<std::vector<std::string>>(call, "paths", read_string_list);
    if (!parts) return call.responder.reject(parts.error());
    call.responder.resolve(join_paths(*parts));
  });
  on_path(*family, "normalize", [](const std::string& path) { return Json(normalize_path(path)); });
  on_path(*family, "dirname", [](const std::string& path) { return Json(path_dirname(path)); });
  on_path(*family, "extname", [](const std::string& path) { return Json(path_extname(path)); });
  on_path(*family, "is_absolute",
          [](const std::string& path) { return Json(path_is_absolute(path)); });
  family->on("basename", [](Invoke& call) {
    auto path = decode_arg<std::string>(call, "path", read_string);
    if (!path) return call.responder.reject(path.error());
    auto ext = decode_optional_arg<std::string>(call, "ext", read_string);
    if (!ext) return call.responder.reject(ext.error());
    // ext is optional and, when absent, is passed as an empty string; a present but non-string ext
    // has already rejected the call above.
    call.responder.resolve(path_basename(*path, ext->value_or("")));
  });
  return family;
}

}  // namespace corvane::shell::gtk
