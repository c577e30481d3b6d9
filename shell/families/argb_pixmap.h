// Icon pictures as the session bus's tray protocol carries them: 32-bit ARGB pixels, each
// in network byte order (alpha, red, green, blue), not premultiplied, rows packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::shell {

// `pixels` holds `height` rows of `width` pixels, `rowstride` bytes apart, with 3 (RGB,
// opaque) or 4 (RGBA) bytes a pixel. Empty for any other channel count or a size that
// does not fit.
std::vector<std::uint8_t> argb_pixmap(const std::uint8_t* pixels, int width, int height,
                                      std::size_t rowstride, int channels);

}  // namespace corvane::shell
