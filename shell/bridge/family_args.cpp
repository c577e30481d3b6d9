/*
 * Decodes single JSON argument values into typed results, checking the value's kind before its
 * range. A wrong kind gives an invalid-type error, and a right kind out of range gives an
 * invalid-value one. target_label uses decode_optional_arg to pick the window a call names, or the
 * caller's own.
 */
#include "shell/bridge/family_args.h"

#include <cmath>
#include <limits>

#include "shell/bridge/base64.h"

namespace corvane::shell {

namespace {

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

}  // namespace

Result<double> read_number(const Json& value) {
  if (!value.is_number()) return error(invalid_type(value, "a number"));
  const double number = value.get<double>();
  // Rejects NaN and the infinities, which a Json built in code can hold even though JSON text
  // cannot write them.
  if (!std::isfinite(number)) return error(invalid_value(value, "a finite number"));
  return number;
}

Result<std::int64_t> read_integer(const Json& value) {
  // Unsigned is tested first because a parsed non-negative number is held unsigned, and one above
  // the int64 maximum, such as 9223372036854775808, would wrap negative if cast.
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

Result<std::uint32_t> read_u32(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return error(invalid_value(value, "u32"));
    }
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  // A negative integer is the right kind but out of range, so it is an invalid value; a float or a
  // string is the wrong kind.
  if (value.is_number_integer()) return error(invalid_value(value, "u32"));
  return error(invalid_type(value, "u32"));
}

Result<std::vector<std::string>> read_string_list(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence of strings"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    // The first non-string item fails the whole list; no partial list is returned.
    if (!item.is_string()) return error(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::optional<std::string>> read_optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return error(invalid_type(value, "a string or null"));
  return std::optional<std::string>(value.get<std::string>());
}

Result<Bytes> read_byte_array(const Json& value, std::size_t max_bytes) {
  const std::string too_long = "more than " + std::to_string(max_bytes) + " bytes";
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // A cheap bound before decoding: each 4 characters give at most 3 bytes and padding removes at
    // most 2. With max_bytes 3, an 8-character text (bound 6 > 5) is refused unread, and the exact
    // size is checked after decoding.
    if (text.size() / 4 * 3 > max_bytes + 2) return error(too_long);
    auto bytes = base64_decode(text);
    if (!bytes) return error("invalid value: a string that is not base64, expected bytes");
    if (bytes->size() > max_bytes) return error(too_long);
    return std::move(*bytes);
  }
  if (!value.is_array()) return error(invalid_type(value, "bytes (an array or base64 text)"));
  if (value.size() > max_bytes) return error(too_long);
  Bytes bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const Json& byte = value[i];
    // Each item must be a whole number from 0 to 255, and the error names its index: -1 at index 2
    // gives "byte 2: " and an invalid u8 value, while 1.5 gives an invalid type.
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
      return error(
          "byte " + std::to_string(i) + ": " +
          (byte.is_number_integer() ? invalid_value(byte, "u8") : invalid_type(byte, "u8")));
    }
    bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
  }
  return bytes;
}

Result<std::string> target_label(const Invoke& call) {
  auto label = decode_optional_arg<std::string>(call, "label", read_string);
  if (!label) return error(label.error());
  // An absent or null label falls back to the calling window's label.
  return label->value_or(call.window_label);
}

}  // namespace corvane::shell
