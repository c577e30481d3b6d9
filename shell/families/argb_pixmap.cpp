/*
 * Converts RGB or RGBA rows into packed ARGB: RGBA bytes 10,20,30,40 become 40,10,20,30, and RGB
 * pixels get alpha 255.
 */
#include "shell/families/argb_pixmap.h"

namespace corvane::shell {

std::vector<std::uint8_t> argb_pixmap(const std::uint8_t* pixels, int width, int height,
                                      std::size_t rowstride, int channels) {
  if (pixels == nullptr || width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
      rowstride < std::size_t(width) * std::size_t(channels)) {
    return {};
  }
  std::vector<std::uint8_t> out;
  // Output rows are packed: 4 bytes a pixel and no padding.
  out.reserve(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + std::size_t(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + std::size_t(x) * std::size_t(channels);
      out.push_back(channels == 4 ? p[3] : 0xff);
      out.push_back(p[0]);
      out.push_back(p[1]);
      out.push_back(p[2]);
    }
  }
  return out;
}

}  // namespace corvane::shell
