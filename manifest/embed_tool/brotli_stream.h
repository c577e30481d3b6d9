// One file as one complete Brotli stream with the embedded files' window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane::embed {

// Nothing only if the encoder fails (out of memory).
std::optional<std::vector<std::uint8_t>> compress_stream(std::span<const std::uint8_t> data);

// The window bits a stream's header declares (RFC 7932, 9.1); nothing for a large-window or
// malformed header. The tool checks every stream it writes against it.
std::optional<int> declared_window_bits(std::span<const std::uint8_t> stream);

}  // namespace corvane::embed
