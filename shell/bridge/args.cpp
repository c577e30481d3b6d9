/*
 * Turns a JSON value found where an argument was expected into the text the page sees, reads
 * booleans and strings strictly with no conversion, and wraps a reader's detail with the command
 * and key.
 */
#include "shell/bridge/args.h"

namespace corvane::shell {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // Strings are shown quoted as JSON text; invalid UTF-8 is replaced rather than letting dump
      // throw.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  // Only a discarded value, the parser's placeholder for rejected input, falls through to this
  // generic word.
  return "value";
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

Result<bool> read_bool(const Json& value) {
  // No conversion: the string "true" or the number 1 is refused.
  if (!value.is_boolean()) return error(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return error(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return text;
}

}  // namespace corvane::shell
