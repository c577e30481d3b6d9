// The embedded web files: a read-only table of Brotli streams found by exact key, with the
// content-security hashes the build step computed. Made over static data; nothing is
// built or decoded before a request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "manifest/csp_hash.h"

namespace corvane::manifest {

struct EmbeddedFileEntry {
  std::string_view key;
  std::span<const std::uint8_t> stream;  // one complete Brotli stream, window bits 22
};

struct PageHashList {
  std::string_view page_key;
  std::span<const CspHash> hashes;
};

// The static tables the build step emits (constant-initialised, in read-only data). The
// lookup is the hash-and-displace perfect hash of manifest/perfect_hash.h over the entries'
// keys: one hash of the key picks a slot, one comparison confirms it.
struct EmbeddedTables {
  std::span<const EmbeddedFileEntry> entries;    // in the build's traversal order
  std::span<const std::uint32_t> displacements;  // per bucket
  std::span<const std::uint32_t> slots;          // slot -> entry index, or perfect_hash::kEmptySlot
  std::uint64_t seed = 0;
  std::span<const CspHash> common_script_hashes;
  std::span<const PageHashList> page_script_hashes;
};

class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(const EmbeddedTables& tables) : tables_(&tables) {}

  // The decoded file, or nothing when no key matches or its stream fails to decode.
  std::optional<std::vector<std::uint8_t>> read_file(std::string_view key) const;

  // The entry for a key without decoding it (a miss costs one hash lookup).
  const EmbeddedFileEntry* find(std::string_view key) const;

  // The page-independent hashes followed by the page's own ones.
  std::vector<CspHash> page_hashes(std::string_view page_key) const;

  const EmbeddedTables& tables() const { return *tables_; }

 private:
  const EmbeddedTables* tables_;
};

// One complete Brotli stream decoded into a new buffer; nothing when it is damaged, cut
// short or followed by further bytes.
std::optional<std::vector<std::uint8_t>> decode_stream(std::span<const std::uint8_t> stream);

// The application's web build, defined by the sources that corvane_embed_web generates
// (other builds embedded under another SYMBOL are declared by their users).
const EmbeddedTables& embedded_tables();

}  // namespace corvane::manifest
