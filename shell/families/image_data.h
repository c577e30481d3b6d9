// The size rules for images that pages hand the shell (tray and menu icons): raw RGBA
// pixels must fill exactly width × height × 4 bytes, and no image may be so large that
// decoding it would take an unbounded amount of memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace corvane::shell {

inline constexpr std::uint32_t kMaxImageSide = 4096;
// Encoded bytes (PNG, JPEG, ICO...) accepted for decoding.
inline constexpr std::size_t kMaxEncodedImageBytes = std::size_t{32} << 20;

// Both sides from 1 to kMaxImageSide.
Result<void> check_image_size(std::uint64_t width, std::uint64_t height);

// The size rules, and `length` equal to width × height × 4.
Result<void> check_rgba_length(std::size_t length, std::uint64_t width, std::uint64_t height);

}  // namespace corvane::shell
