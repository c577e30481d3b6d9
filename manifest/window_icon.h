// The default window icon: the pixels of icons/32x32.png, decoded when the program is built.
#pragma once

#include <array>
#include <cstdint>

namespace corvane::manifest {

inline constexpr unsigned kWindowIconSize = 32;

// Raw RGBA, 4 bytes a pixel, rows from the top. Defined by the build's generated source.
extern const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> kWindowIconRgba;

}  // namespace corvane::manifest
