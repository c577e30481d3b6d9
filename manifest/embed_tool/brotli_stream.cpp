/*
 * Compresses one file into a single complete Brotli stream, using a quality chosen by the file's
 * size and the fixed embed window. It can also read back the window a stream's header declares.
 * The writing side and the reading side go together, so the tool can confirm that each stream it
 * writes declares kEmbedWindowBits.
 */
#include "manifest/embed_tool/brotli_stream.h"

#include <brotli/encode.h>

#include <algorithm>
#include <memory>

#include "manifest/brotli_settings.h"

namespace corvane::embed {
namespace {

struct EncoderDeleter {
  void operator()(BrotliEncoderState* s) const { BrotliEncoderDestroyInstance(s); }
};

}  // namespace

// The streaming encoder, not the one-shot call: the one-shot call writes a 16-bit window
// for an empty file, and every stream must declare the same window.
std::optional<std::vector<std::uint8_t>> compress_stream(std::span<const std::uint8_t> data) {
  // The deleter destroys the encoder on every return path.
  std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  if (!encoder) return std::nullopt;
  // The size hint is clamped to 2^30, so a 5 GiB file hints 2^30 and the cast to 32 bits cannot
  // wrap.
  if (!BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY,
                                 manifest::embed_quality(data.size())) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, manifest::kEmbedWindowBits) ||
      !BrotliEncoderSetParameter(
          encoder.get(), BROTLI_PARAM_SIZE_HINT,
          static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), 1u << 30))))
    return std::nullopt;

  // The worst-case size plus slack usually lets FINISH complete in one pass; the doubling below
  // covers the rest.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
  std::size_t avail_in = data.size();
  const std::uint8_t* next_in = data.data();
  std::size_t written = 0;
  while (!BrotliEncoderIsFinished(encoder.get())) {
    if (written == out.size()) out.resize(out.size() * 2);
    std::size_t avail_out = out.size() - written;
    // The pointer is taken afresh each pass, because a resize may move the buffer.
    std::uint8_t* next_out = out.data() + written;
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                     &avail_out, &next_out, nullptr))
      return std::nullopt;
    written = static_cast<std::size_t>(next_out - out.data());
  }
  // Trims the buffer to the bytes actually produced.
  out.resize(written);
  return out;
}

std::optional<int> declared_window_bits(std::span<const std::uint8_t> stream) {
  if (stream.empty()) return std::nullopt;
  // The header bits are little-endian across the first two bytes; a one-byte stream reads its
  // second byte as zero.
  const unsigned bits = stream[0] | (stream.size() > 1 ? stream[1] << 8 : 0u);
  if ((bits & 1) == 0) return 16;
  // For example, window 22 has n = 5, making the first byte's low nibble 1011 (0x0B), and 17 + 5
  // gives 22.
  if (const unsigned n = (bits >> 1) & 7; n != 0) return 17 + static_cast<int>(n);
  const unsigned m = (bits >> 4) & 7;
  if (m == 1) return std::nullopt;  // large window
  if (m == 0) return 17;
  // The remaining m values, 2 to 7, give windows 10 to 15.
  return 8 + static_cast<int>(m);
}

}  // namespace corvane::embed
