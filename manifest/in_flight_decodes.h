// The embedded files as the request handler reads them: one decoded copy of a file is
// shared by every request that asks for it while an earlier one still holds it, and only a
// few distinct files decode at once. Nothing is kept once the last holder lets go, so this
// is no cache: memory follows the distinct files in flight, not the number of requests.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "manifest/embedded_files.h"

namespace corvane::manifest {

// A decoded file; read-only, since other requests may hold the same one.
using DecodedFile = std::shared_ptr<const std::vector<std::uint8_t>>;

// Enough to keep a page's several large scripts decoding side by side without letting a
// burst of requests for distinct files take every processor and its memory.
inline constexpr std::size_t kMaxConcurrentDecodes = 4;

class InFlightDecodes {
 public:
  // How a stored stream becomes the file: decode_stream, or a stand-in in tests.
  using Decoder =
      std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

  explicit InFlightDecodes(const EmbeddedFiles& files,
                           std::size_t max_decodes = kMaxConcurrentDecodes,
                           Decoder decoder = decode_stream);
  InFlightDecodes(const InFlightDecodes&) = delete;
  InFlightDecodes& operator=(const InFlightDecodes&) = delete;

  // The decoded file, or null when no key matches (one hash lookup, no decoding) or its
  // stream fails to decode. Safe from any number of threads; a request for a file that is
  // being decoded waits for that decode instead of starting its own.
  DecodedFile read_file(std::string_view key);

 private:
  // One decode under way; its waiters take the result from here.
  struct Running {
    bool done = false;
    DecodedFile result;
  };
  // Per stored stream, so keys that share a stream share its decode. The table is fixed,
  // so this map never holds more than one slot for each of its streams.
  struct Slot {
    std::weak_ptr<const std::vector<std::uint8_t>> held;
    std::shared_ptr<Running> running;
  };

  DecodedFile decode(const EmbeddedFileEntry& entry, std::unique_lock<std::mutex>& lock);

  const EmbeddedFiles& files_;
  const std::size_t max_decodes_;
  const Decoder decoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<const std::uint8_t*, Slot> slots_;
  std::size_t decoding_ = 0;
};

}  // namespace corvane::manifest
