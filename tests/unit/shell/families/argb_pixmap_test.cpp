/*
 * Checks argb_pixmap(), which turns rows of RGBA or RGB pixels into tightly packed bytes in alpha,
 * red, green, blue order. It takes the row stride in bytes and the channel count, skips any
 * padding after each row, and gives an empty result for a shape it cannot read.
 */
#include "shell/families/argb_pixmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvane::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ArgbPixmap, EachPixelBecomesAlphaRedGreenBlue) {
  // Two rows of two RGBA pixels, with padding after each row that must not show.
  const Bytes rgba = {
      0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x00, 0xee, 0xee,  // row 0 + padding
      0x12, 0x22, 0x32, 0xff, 0x13, 0x23, 0x33, 0x80, 0xee, 0xee,  // row 1 + padding
  };
  // Width 2, height 2, stride 10 and 4 channels: each row holds 8 pixel bytes and 2 padding bytes,
  // so the 20 input bytes become 16.
  EXPECT_EQ(argb_pixmap(rgba.data(), 2, 2, 10, 4),
            (Bytes{0x40, 0x10, 0x20, 0x30, 0x00, 0x11, 0x21, 0x31,  //
                   0xff, 0x12, 0x22, 0x32, 0x80, 0x13, 0x23, 0x33}));
}

TEST(ArgbPixmap, PixelsWithoutAlphaAreOpaque) {
  const Bytes rgb = {1, 2, 3, 4, 5, 6};
  // With 3 channels every pixel gets alpha 0xff; 6 bytes become 8.
  EXPECT_EQ(argb_pixmap(rgb.data(), 2, 1, 6, 3), (Bytes{0xff, 1, 2, 3, 0xff, 4, 5, 6}));
}

TEST(ArgbPixmap, ShapesThatCannotBeReadGiveNothing) {
  const Bytes pixels(64, 0);
  struct Case {
    const char* what;
    int width, height;
    std::size_t rowstride;
    int channels;
  };
  const Case cases[] = {
      {"no width", 0, 2, 8, 4},
      {"no height", 2, 0, 8, 4},
      {"negative", -1, 2, 8, 4},
      {"two channels", 2, 2, 8, 2},
      {"rows shorter than a row", 2, 2, 7, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(argb_pixmap(pixels.data(), c.width, c.height, c.rowstride, c.channels).empty());
  }
  // Null pixel data also gives an empty result, even for a shape that would otherwise be valid.
  EXPECT_TRUE(argb_pixmap(nullptr, 1, 1, 4, 4).empty());
}

}  // namespace
}  // namespace corvane::shell
