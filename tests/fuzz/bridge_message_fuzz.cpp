// Whatever a page posts to the bridge: decoding never crashes, a message that decodes can
// be copied and written out, and it is routed and answered exactly once, with its
// arguments decoded the way the commands do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "native/app_config.h"
#include "shell/bridge/args.h"
#include "shell/bridge/bridge_message.h"
#include "shell/bridge/dispatch.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = shell::decode_bridge_message(text);
  if (!message) return 0;
  // The host copies and writes out arguments (an event's payload goes to every listener):
  // whatever decodes must be shallow enough for both.
  shell::InvokeBody copied = message->body;
  if (const auto* args = std::get_if<shell::Json>(&copied)) (void)args->dump();

  int answers = 0;
  shell::Dispatcher dispatcher(
      shell::OwnPages("corvane://localhost"),
      [](const shell::Invoke&) -> Result<void> { return success(); },
      [](shell::Invoke& call) {
        // The three commands that take an argument, decoded without running their bodies.
        if (call.command == "set_config") {
          auto config =
              shell::decode_arg<native::AppConfig>(call, "config", native::app_config_from_value);
          if (config) {
            call.responder.resolve(native::app_config_to_json(*config));
          } else {
            call.responder.reject(config.error());
          }
          return true;
        }
        if (call.command == "save_token") {
          auto token = shell::decode_arg<std::string>(call, "token", shell::read_string);
          token ? call.responder.resolve(nullptr) : call.responder.reject(token.error());
          return true;
        }
        if (call.command == "set_autostart") {
          auto enabled = shell::decode_arg<bool>(call, "enabled", shell::read_bool);
          enabled ? call.responder.resolve(nullptr) : call.responder.reject(enabled.error());
          return true;
        }
        return false;
      });
  shell::Invoke call{message->command,
                     std::move(message->body),
                     nullptr,
                     "main",
                     "main",
                     "corvane://localhost/index.html",
                     shell::Responder([&](shell::Answer answer) {
                       ++answers;
                       (void)shell::encode_bridge_answer(answer);
                     })};
  dispatcher.dispatch(call);
  if (answers != 1) std::abort();
  return 0;
}
