/*
 * Padded standard base64 through libsodium's original variant; decoding refuses any text the
 * decoder does not consume completely.
 */
#include "shell/bridge/base64.h"

#include <sodium.h>

namespace corvane::shell {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // ENCODED_LEN counts the NUL: 3 bytes give a size of 5, cut to 4 characters.
  out.resize(size - 1);  // the encoder writes a terminating NUL
  return out;
}

std::string base64_encode(std::string_view text) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Three bytes per four characters plus slack, so valid input always fits; 8 characters give 9
  // bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // The decoder stops quietly at the first character it does not take.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace corvane::shell
