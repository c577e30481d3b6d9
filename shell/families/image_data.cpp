/*
 * Validates image sides and raw RGBA buffer lengths, returning a Result with readable error text.
 * check_rgba_length applies check_image_size first, so a zero or oversized side reports that rule
 * rather than a length mismatch.
 */
#include "shell/families/image_data.h"

#include <string>

namespace corvane::shell {

Result<void> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return error("an image must be at least 1 pixel wide and 1 pixel high, not " +
                 std::to_string(width) + " × " + std::to_string(height));
  }
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return error("an image may be at most " + std::to_string(kMaxImageSide) + " × " +
                 std::to_string(kMaxImageSide) + " pixels, not " + std::to_string(width) + " × " +
                 std::to_string(height));
  }
  return success();
}

Result<void> check_rgba_length(std::size_t length, std::uint64_t width, std::uint64_t height) {
  if (auto size = check_image_size(width, height); !size) return size;
  // Both sides are bounded, so the product cannot overflow.
  const std::uint64_t needed = width * height * 4;
  // Too few and too many bytes are both refused.
  if (length != needed) {
    return error("the RGBA data has " + std::to_string(length) + " bytes, but a " +
                 std::to_string(width) + " × " + std::to_string(height) + " image needs " +
                 std::to_string(needed) + " (4 a pixel)");
  }
  return success();
}

}  // namespace corvane::shell
