#include "manifest/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "manifest/perfect_hash.h"

namespace corvane::manifest {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// Room for `more` bytes after what `out` holds. Brotli's output keeps roughly in step with
// its input, so the size is projected from the share of the stream consumed so far: a large
// script usually needs one growth step instead of several, each of which would copy what
// was decoded and touch fresh pages. At least doubling keeps the growth geometric when the
// projection is poor.
void make_room(std::vector<std::uint8_t>& out, std::size_t more, std::size_t consumed,
               std::size_t stream_size) {
  const std::size_t needed = out.size() + more;
  if (needed <= out.capacity()) return;
  std::size_t projected = needed;
  if (consumed > 0 && consumed < stream_size) {
    const double total = static_cast<double>(needed) * static_cast<double>(stream_size) /
                         static_cast<double>(consumed);
    projected = static_cast<std::size_t>(total * 1.0625);
  }
  out.reserve(std::max({needed, projected, 2 * out.capacity()}));
}

}  // namespace

// The output is taken straight from the decoder's window and appended, so the buffer never
// has to be zero-filled ahead of the decoder; it starts at the stored size and grows.
std::optional<std::vector<std::uint8_t>> decode_stream(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::size_t avail_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t avail_out = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;  // as much as there is
      const std::uint8_t* data = BrotliDecoderTakeOutput(decoder.get(), &size);
      make_room(out, size, stream.size() - avail_in, stream.size());
      out.insert(out.end(), data, data + size);
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the table is not what the build wrote.
        if (avail_in != 0) return std::nullopt;
        return out;
      default:  // an error, or a stream cut short
        return std::nullopt;
    }
  }
}

const EmbeddedFileEntry* EmbeddedFiles::find(std::string_view key) const {
  const auto index =
      perfect_hash::candidate(key, tables_->seed, tables_->displacements, tables_->slots);
  if (!index || *index >= tables_->entries.size()) return nullptr;
  const EmbeddedFileEntry& entry = tables_->entries[*index];
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedFiles::read_file(std::string_view key) const {
  const EmbeddedFileEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return decode_stream(entry->stream);
}

std::vector<CspHash> EmbeddedFiles::page_hashes(std::string_view page_key) const {
  std::vector<CspHash> hashes(tables_->common_script_hashes.begin(),
                              tables_->common_script_hashes.end());
  for (const PageHashList& page : tables_->page_script_hashes) {
    if (page.page_key == page_key) {
      hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
      break;
    }
  }
  return hashes;
}

}  // namespace corvane::manifest
