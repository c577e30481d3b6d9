// Z85: four bytes as five printable characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvane::shell {

// The input length must be a multiple of 4; nullopt otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace corvane::shell
