// The page-bridge key: a fresh secret at every start that only our own bridge script
// knows, so a message that does not carry it is not from the bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::shell {

// Fills the buffer from the system's entropy source; false when it gives nothing.
using EntropySource = std::function<bool(std::span<std::uint8_t>)>;
bool system_entropy(std::span<std::uint8_t> out);

// 16 random bytes as 20 characters of Z85; nullopt when the source fails.
std::optional<std::string> make_bridge_key(const EntropySource& source = system_entropy);

// Compares in time independent of where the texts differ.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace corvane::shell
