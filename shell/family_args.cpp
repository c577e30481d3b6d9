/*
 * Readers that check a JSON value against the expected kind and range. Each gives either the value
 * or an error message naming what was found and what was expected. A value of the wrong kind gets
 * invalid_type. A number of the right kind but outside the range gets invalid_value, so the two
 * messages stay distinct.
 */
#include "shell/family_args.h"

#include <cmath>
#include <limits>

#include "shell/base64.h"

namespace corvane::shell {

namespace {

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

}  // namespace

Result<std::uint64_t> read_u64(const Json& value) {
  // A negative integer is an integer but not unsigned, so it gets an out-of-range message rather
  // than a type message.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return error(invalid_value(value, "u64"));
  return error(invalid_type(value, "u64"));
}

Result<std::uint32_t> read_u32(const Json& value) {
  if (value.is_number_unsigned()) {
    // For example, 4294967296 is unsigned but exceeds the 32-bit maximum, so it is refused as a
    // value.
    if (value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return error(invalid_value(value, "u32"));
    }
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return error(invalid_value(value, "u32"));
  return error(invalid_type(value, "u32"));
}

Result<double> read_f64(const Json& value) {
  if (!value.is_number()) return error(invalid_type(value, "f64"));
  const double number = value.get<double>();
  // A non-finite number is refused as a bad value, not as a bad type.
  if (!std::isfinite(number)) return error(invalid_value(value, "f64"));
  return number;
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
    // Each 4 base64 characters decode to at most 3 bytes, which gives a cheap bound before
    // decoding. With max_bytes 3, 8 characters give 6 > 5 and are refused. 4 characters give 3 and
    // go on to decoding, where the exact size is checked.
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
    // For example, 256 and -1 are integers and get a u8 value error, while 1.5 or "7" get a type
    // error. Each message names the element's index.
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
      return error(
          "byte " + std::to_string(i) + ": " +
          (byte.is_number_integer() ? invalid_value(byte, "u8") : invalid_type(byte, "u8")));
    }
    bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace corvane::shell
