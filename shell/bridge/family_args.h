// Arguments of the shell's command families beyond what shell/args.h decodes: keys a page
// may leave out (absent and null both mean "not given"), numbers, lists, byte arrays and
// the window a call acts on. Their error texts name what was found and what was expected,
// as the readers of args.h do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/bridge/args.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

// A finite number.
Result<double> read_number(const Json& value);
// A whole number written as one (3, not 3.5 or "3").
Result<std::int64_t> read_integer(const Json& value);
Result<std::uint64_t> read_unsigned(const Json& value);
Result<std::uint32_t> read_u32(const Json& value);
Result<std::vector<std::string>> read_string_list(const Json& value);
// A string, or null for none.
Result<std::optional<std::string>> read_optional_string(const Json& value);

// Bytes as a page can write them in JSON: an array of whole numbers from 0 to 255, or the
// base64 text of the bytes (much shorter for a large image). At most `max_bytes`.
Result<Bytes> read_byte_array(const Json& value, std::size_t max_bytes);

// Like decode_arg, but a key that is missing or null gives nullopt. A raw byte payload is
// the same argument error as for a required key.
template <class T, class Reader>
Result<std::optional<T>> decode_optional_arg(const Invoke& call, std::string_view key,
                                             Reader reader) {
  const Json* args = std::get_if<Json>(&call.body);
  if (args == nullptr) {
    return error(argument_error(call.command, key,
                                "command " + call.command + " expected a value for key " +
                                    std::string(key) + " but the IPC call used a bytes payload"));
  }
  if (!args->is_object()) return std::optional<T>();
  auto it = args->find(key);
  if (it == args->end() || it->is_null()) return std::optional<T>();
  Result<T> decoded = reader(*it);
  if (!decoded) return error(argument_error(call.command, key, decoded.error()));
  return std::optional<T>(std::move(*decoded));
}

// The label of the window a call acts on: its "label" argument, or the calling window.
Result<std::string> target_label(const Invoke& call);

}  // namespace corvane::shell
