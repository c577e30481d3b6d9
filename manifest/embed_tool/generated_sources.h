// Writes the embedded tables of one web build as sources for the compiler and assembler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "manifest/perfect_hash.h"
#include "platform/result.h"

namespace corvane::embed {

struct EmbeddedBuild {
  struct Entry {
    std::string key;
    std::size_t stream = 0;  // index into streams
  };
  std::vector<Entry> entries;  // in traversal order
  std::vector<std::vector<std::uint8_t>> streams;
  manifest::perfect_hash::Layout layout;  // over the entries' keys, in entry order
  std::vector<std::string> common_script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> page_script_hashes;
};

// <out>/embedded_blob.bin (all streams back to back), <out>/embedded_blob.S (which
// includes it as read-only data) and <out>/embedded_tables.cpp with the accessor
// `const EmbeddedTables& <symbol>()`. Each file is written beside its final name and
// renamed into place, so a failed run never leaves a half-written file behind.
Result<void> write_generated_sources(const EmbeddedBuild& build, const std::filesystem::path& out,
                                     const std::string& symbol);

}  // namespace corvane::embed
