// How the build step compresses each embedded file. The runtime decodes any conforming
// stream; the window is fixed so every stream declares the same one.
#pragma once

#include <cstddef>

namespace corvane::manifest {

inline constexpr int kEmbedWindowBits = 22;

// Quality 11 packs best and, with this window, is even quicker than 9 on small files (9
// sets up large match tables for every stream), but it needs about two seconds a megabyte.
// Files above a megabyte, in practice the main script alone, take 9: a tenth larger, about
// six times quicker, so one big script does not hold up the whole build.
inline constexpr std::size_t kEmbedLargeFileBytes = std::size_t{1} << 20;

inline constexpr int embed_quality(std::size_t file_size) {
  return file_size > kEmbedLargeFileBytes ? 9 : 11;
}

}  // namespace corvane::manifest
