// Decoding a command's arguments by key, with the error texts the page receives.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

// "invalid type: string \"true\", expected a boolean" and the like.
std::string describe_json_value(const Json& value);
std::string invalid_type(const Json& found, std::string_view expected);

Result<bool> read_bool(const Json& value);
Result<std::string> read_string(const Json& value);

// "invalid args `KEY` for command `NAME`: DETAIL"
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);

// Looks `key` up in the call's arguments object and converts it with `reader`, a callable
// from const Json& to Result<T> whose error is the reader's message. Other keys are ignored.
template <class T, class Reader>
Result<T> decode_arg(const Invoke& call, std::string_view key, Reader reader) {
  const Json* args = std::get_if<Json>(&call.body);
  if (args == nullptr) {
    return error(argument_error(call.command, key,
                                "command " + call.command + " expected a value for key " +
                                    std::string(key) + " but the IPC call used a bytes payload"));
  }
  const Json* value = nullptr;
  if (args->is_object()) {
    auto it = args->find(key);
    if (it != args->end()) value = &*it;
  }
  if (value == nullptr) {
    return error(
        argument_error(call.command, key,
                       "command " + call.command + " missing required key " + std::string(key)));
  }
  Result<T> decoded = reader(*value);
  if (!decoded) return error(argument_error(call.command, key, decoded.error()));
  return decoded;
}

}  // namespace corvane::shell
