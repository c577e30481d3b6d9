// Arguments of the shell's own command families beyond what shell/args.h decodes: keys a
// page may leave out (absent and null both mean "not given"), numbers, lists, and the
// window a call acts on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/args.h"

namespace corvane::shell {

// A finite number.
Result<double> read_number(const Json& value);
// A whole number written as one (3, not 3.5 or "3").
Result<std::int64_t> read_integer(const Json& value);
Result<std::uint64_t> read_unsigned(const Json& value);
Result<std::vector<std::string>> read_string_list(const Json& value);

template <class T, class Reader>
Result<std::optional<T>> decode_optional_arg(const Invoke& call, std::string_view key,
                                             Reader reader) {
  const Json* args = std::get_if<Json>(&call.body);
  if (args == nullptr || !args->is_object()) return std::optional<T>();
  auto it = args->find(key);
  if (it == args->end() || it->is_null()) return std::optional<T>();
  Result<T> decoded = reader(*it);
  if (!decoded) return error(argument_error(call.command, key, decoded.error()));
  return std::optional<T>(std::move(*decoded));
}

// The label of the window a call acts on: its "label" argument, or the calling window.
Result<std::string> target_label(const Invoke& call);

}  // namespace corvane::shell
