// Decoding an argument the page may leave out: an absent key and null both mean "not
// given"; any other value must convert, or the call fails with the argument error text.
#pragma once

#include <optional>
#include <string_view>

#include "shell/args.h"

namespace corvane::shell {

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

}  // namespace corvane::shell
