#include "shell/family_args.h"

#include <cmath>
#include <limits>

namespace corvane::shell {

namespace {

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

}  // namespace

Result<double> read_number(const Json& value) {
  if (!value.is_number()) return error(invalid_type(value, "a number"));
  const double number = value.get<double>();
  if (!std::isfinite(number)) return error(invalid_value(value, "a finite number"));
  return number;
}

Result<std::int64_t> read_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return error(invalid_value(value, "an integer of 64 bits"));
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return error(invalid_type(value, "an integer"));
}

Result<std::uint64_t> read_unsigned(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    // Built in code rather than parsed, a positive number may be held as a signed one.
    if (value.get<std::int64_t>() >= 0)
      return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return error(invalid_value(value, "a non-negative integer"));
  }
  return error(invalid_type(value, "a non-negative integer"));
}

Result<std::vector<std::string>> read_string_list(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence of strings"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return error(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::string> target_label(const Invoke& call) {
  auto label = decode_optional_arg<std::string>(call, "label", read_string);
  if (!label) return error(label.error());
  return label->value_or(call.window_label);
}

}  // namespace corvane::shell
