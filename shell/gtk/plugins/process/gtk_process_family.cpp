#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/glib_ptr.h"
#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/plugins/updater/update_install.h"

namespace corvane::shell::gtk {

namespace {

// The arguments this process was started with, the program name replaced by `executable`.
std::vector<std::string> restart_arguments(const std::filesystem::path& executable) {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> argv;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    argv.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (argv.empty()) argv.emplace_back();
  argv[0] = executable.string();
  return argv;
}

// The running instance owns the application's name on the session bus; a new instance
// that found it taken would only hand its activation over and end. Giving the name up
// is asked and answered before the new instance starts, so it becomes the primary one.
void release_instance_name(const std::string& identifier) {
  GError* raw = nullptr;
  auto bus = platform::GObjectPtr<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  platform::GErrorPtr failed(raw);
  if (!bus) return;  // without a bus there is no name to give up
  // A name that is no longer held answers an error, which changes nothing here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", identifier.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

// Starts the installed executable again (after an update it is the new one, not the file
// this process runs from), with no shell in between and none of this process's
// descriptors but the standard three.
Result<void> start_again(const std::filesystem::path& executable) {
  std::vector<std::string> arguments = restart_arguments(executable);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GError* raw = nullptr;
  const gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr,
                                         nullptr, nullptr, &raw);
  platform::GErrorPtr failed(raw);
  if (!started)
    return error("could not start " + executable.string() + ": " + platform::error_text(failed));
  return success();
}

}  // namespace

std::shared_ptr<CommandFamily> make_process_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("process");
  family->on("exit", [&app](Invoke& call) {
    auto code = decode_arg<std::int64_t>(call, "code", read_integer);
    if (!code) return call.responder.reject(code.error());
    // The system keeps only the low eight bits of a status: 256 would end as success.
    if (*code < 0 || *code > 255) {
      return call.responder.reject(argument_error(call.command, "code",
                                                  "invalid value: integer `" +
                                                      std::to_string(*code) +
                                                      "`, expected an exit code from 0 to 255"));
    }
    const int status = static_cast<int>(*code);
    call.responder.resolve(nullptr);
    if (!app.request_exit(status)) app.cleanup_and_exit(status);
  });
  family->on("restart", [&app](Invoke& call) {
    auto executable = running_executable();
    if (!executable) return call.responder.reject("could not restart: " + executable.error());
    if (::access(executable->c_str(), X_OK) != 0) {
      return call.responder.reject("could not restart: " + executable->string() +
                                   " is not an executable file");
    }
    call.responder.resolve(nullptr);
    const std::filesystem::path path = *executable;
    const std::string identifier = app.record().config.identifier;
    auto relaunch = [path, identifier] {
      release_instance_name(identifier);
      if (auto started = start_again(path); !started) {
        std::fprintf(stderr, "restart failed: %s\n", started.error().c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    };
    // Ending the loop is asked for here and happens once this call has returned, so the
    // step is in place in time.
    if (app.request_exit(0)) {
      app.after_loop(std::move(relaunch));
    } else {
      relaunch();
      app.cleanup_and_exit(0);
    }
  });
  return family;
}

}  // namespace corvane::shell::gtk
