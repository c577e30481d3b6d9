// Standard base64 (with padding), the form minisign writes its keys and signatures in and
// the form the release record and the update settings carry them in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view text);

// nullopt when the text is not base64; surrounding spaces and line ends are not allowed.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace corvane::shell
