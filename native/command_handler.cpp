/*
 * Routes a page call to one of the nine native commands by name and answers it. match turns the
 * name into a Command, and run dispatches to that command's body. Where a command takes one named
 * argument, run decodes it first through with_arg. handle_command turns the body's Result into one
 * resolve or one reject. A name outside the nine gives false with the call left unanswered, so the
 * shell can answer it.
 */
#include "native/command_handler.h"

#include <string>
#include <string_view>

#include "native/app_config.h"
#include "native/config_commands.h"
#include "native/idle_time.h"
#include "native/quit.h"
#include "native/token_commands.h"
#include "shell/app.h"
#include "shell/bridge/args.h"

namespace corvane::native {

namespace {

enum class Command {
  None,
  QuitApp,
  GetConfig,
  SetConfig,
  SaveToken,
  LoadToken,
  ClearToken,
  IsAutostart,
  SetAutostart,
  SystemIdleSeconds,
};

// Every page call passes through here, so a miss costs a length test and no allocation.
Command match(std::string_view name) {
  // Switching on length first means a name is compared only with names of its own length;
  // "get_config" has 10 characters and is tried against the four 10-character names, while a
  // 9-character name hits no case and costs no comparison.
  switch (name.size()) {
    case 8:
      if (name == "quit_app") return Command::QuitApp;
      break;
    case 10:
      if (name == "get_config") return Command::GetConfig;
      if (name == "set_config") return Command::SetConfig;
      if (name == "save_token") return Command::SaveToken;
      if (name == "load_token") return Command::LoadToken;
      break;
    case 11:
      if (name == "clear_token") return Command::ClearToken;
      break;
    case 12:
      if (name == "is_autostart") return Command::IsAutostart;
      break;
    case 13:
      if (name == "set_autostart") return Command::SetAutostart;
      break;
    case 19:
      if (name == "system_idle_seconds") return Command::SystemIdleSeconds;
      break;
    default:
      break;
  }
  return Command::None;
}

// A command with nothing to return answers null on success; a failure's text becomes the rejection
// unchanged.
Result<shell::Json> done(Result<void> result) {
  if (!result) return error(result.error());
  return shell::Json(nullptr);
}

Result<shell::Json> quit_app(shell::App& app) {
  quit_application(app);
  // The page may never see this: the process is on its way out.
  return shell::Json(nullptr);
}

Result<shell::Json> is_autostart(shell::App& app) {
  auto enabled = app.autostart().is_enabled();
  // A failure to read the autostart state is an error answer, not false.
  if (!enabled) return error(enabled.error());
  return shell::Json(*enabled);
}

Result<shell::Json> set_autostart(shell::App& app, bool enabled) {
  shell::Autostart& autostart = app.autostart();
  return done(enabled ? autostart.enable() : autostart.disable());
}

// Decodes the one argument a command takes and runs the body with it; a decoding error is
// the answer and the body does not run.
template <class T, class Reader, class Body>
Result<shell::Json> with_arg(const shell::Invoke& call, std::string_view key, Reader reader,
                             Body body) {
  // For set_config the reader is app_config_from_value, so fields the page leaves out of its
  // config take their defaults before the file is written.
  Result<T> arg = shell::decode_arg<T>(call, key, reader);
  if (!arg) return error(arg.error());
  return body(*arg);
}

Result<shell::Json> run(Command command, const shell::Invoke& call, shell::App& app) {
  switch (command) {
    case Command::QuitApp:
      return quit_app(app);
    case Command::GetConfig:
      return get_config(app);
    case Command::SetConfig:
      return with_arg<AppConfig>(call, "config", app_config_from_value,
                                 [&](const AppConfig& config) { return set_config(app, config); });
    case Command::SaveToken:
      return with_arg<std::string>(
          call, "token", shell::read_string,
          [&](const std::string& token) { return save_token(app, token); });
    case Command::LoadToken:
      return load_token(app);
    case Command::ClearToken:
      return clear_token(app);
    case Command::IsAutostart:
      return is_autostart(app);
    case Command::SetAutostart:
      return with_arg<bool>(call, "enabled", shell::read_bool,
                            [&](bool enabled) { return set_autostart(app, enabled); });
    case Command::SystemIdleSeconds:
      return system_idle_seconds(app);
    case Command::None:
      break;
  }
  return error("no such command");  // not reached: None is declined before
}

}  // namespace

bool handle_command(shell::Invoke& call) {
  const Command command = match(call.command);
  if (command == Command::None) return false;
  // call.app is dereferenced without a test, relying on the header's rule that the shell always
  // sets it.
  Result<shell::Json> result = run(command, call, *call.app);
  // Exactly one of resolve and reject runs for a matched command, so the call is answered once.
  if (result) {
    call.responder.resolve(*result);
  } else {
    call.responder.reject(result.error());
  }
  return true;
}

}  // namespace corvane::native
