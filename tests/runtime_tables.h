// Embedded tables built at run time from files in memory, for tests and benchmarks that need
// tables the build step would never write (a damaged stream, a synthetic large script).
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/brotli_settings.h"
#include "manifest/embedded_files.h"
#include "manifest/perfect_hash.h"

namespace corvane::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// One Brotli stream with the embedded files' window, as the build step writes it.
inline std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, int quality = -1) {
  if (quality < 0) quality = manifest::embed_quality(data.size());
  BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality));
  BrotliEncoderSetParameter(s, BROTLI_PARAM_LGWIN, manifest::kEmbedWindowBits);
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
  std::size_t avail_in = data.size(), avail_out = out.size();
  const std::uint8_t* next_in = data.data();
  std::uint8_t* next_out = out.data();
  const bool ok = BrotliEncoderCompressStream(s, BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                              &avail_out, &next_out, nullptr) &&
                  BrotliEncoderIsFinished(s);
  BrotliEncoderDestroyInstance(s);
  if (!ok) throw std::runtime_error("brotli encoder failed");
  out.resize(out.size() - avail_out);
  return out;
}

struct RuntimeFile {
  std::string key;
  std::vector<std::uint8_t> stream;  // stored as given, damaged or not
};

// Owns everything the tables point into; keep it alive while EmbeddedFiles uses it.
class RuntimeTables {
 public:
  explicit RuntimeTables(std::vector<RuntimeFile> files) : files_(std::move(files)) {
    std::vector<std::string_view> keys;
    for (const auto& f : files_) {
      keys.push_back(f.key);
      entries_.push_back({f.key, f.stream});
    }
    auto layout = manifest::perfect_hash::build(keys);
    if (!layout) throw std::invalid_argument("duplicate keys");
    layout_ = std::move(*layout);
    tables_.entries = entries_;
    tables_.displacements = layout_.displacements;
    tables_.slots = layout_.slots;
    tables_.seed = layout_.seed;
  }
  RuntimeTables(const RuntimeTables&) = delete;
  RuntimeTables& operator=(const RuntimeTables&) = delete;

  const manifest::EmbeddedTables& tables() const { return tables_; }

 private:
  std::vector<RuntimeFile> files_;
  std::vector<manifest::EmbeddedFileEntry> entries_;
  manifest::perfect_hash::Layout layout_;
  manifest::EmbeddedTables tables_;
};

}  // namespace corvane::testing
