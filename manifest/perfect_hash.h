// A hash-and-displace perfect hash over a fixed set of byte-string keys. The build step
// computes it once; a lookup then costs one 64-bit hash of the key, a displacement read and
// one key comparison, with no structure built at run time. Shared by the build step and the
// runtime (and by tests that build small tables on the fly), so both sides agree bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvane::manifest::perfect_hash {

inline constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

inline constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

// The bytes are assembled little-endian explicitly so the tool and the program agree even
// when the build machine differs from the target.
inline std::uint64_t hash_key(std::string_view key, std::uint64_t seed) {
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t n = key.size();
  // The length goes in first so that zero padding of the tail cannot make two keys equal.
  std::uint64_t h = mix64(seed ^ (static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull));
  while (n >= 8) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    h = mix64(h ^ w) + 0x9E3779B97F4A7C15ull;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    for (std::size_t i = n; i-- > 0;) w = (w << 8) | p[i];
    h = mix64(h ^ w);
  }
  return h;
}

inline std::size_t bucket_of(std::uint64_t h, std::size_t bucket_count) {
  return static_cast<std::size_t>(((h >> 32) * bucket_count) >> 32);
}

inline std::size_t slot_of(std::uint64_t h, std::uint32_t displacement, std::size_t slot_count) {
  const std::uint64_t m =
      mix64(h ^ (static_cast<std::uint64_t>(displacement) * 0xD6E8FEB86659FD93ull));
  return static_cast<std::size_t>(((m >> 32) * slot_count) >> 32);
}

// The only index whose key can equal `key`; the caller confirms with one comparison.
inline std::optional<std::size_t> candidate(std::string_view key, std::uint64_t seed,
                                            std::span<const std::uint32_t> displacements,
                                            std::span<const std::uint32_t> slots) {
  if (displacements.empty() || slots.empty()) return std::nullopt;
  const std::uint64_t h = hash_key(key, seed);
  const std::uint32_t index =
      slots[slot_of(h, displacements[bucket_of(h, displacements.size())], slots.size())];
  if (index == kEmptySlot) return std::nullopt;
  return index;
}

struct Layout {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> displacements;  // one per bucket
  std::vector<std::uint32_t> slots;          // slot -> key index, or kEmptySlot
};

namespace detail {

inline bool try_build(std::span<const std::string_view> keys, std::uint64_t seed,
                      std::size_t slot_count, Layout& out) {
  const std::size_t n = keys.size();
  const std::size_t bucket_count = std::max<std::size_t>(1, (n + 3) / 4);
  std::vector<std::uint64_t> hashes(n);
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = hash_key(keys[i], seed);
    buckets[bucket_of(hashes[i], bucket_count)].push_back(static_cast<std::uint32_t>(i));
  }
  // Largest buckets first, while the slots are still mostly free; ties by bucket number
  // keep the result independent of the sort implementation.
  std::vector<std::uint32_t> order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) order[b] = static_cast<std::uint32_t>(b);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (buckets[a].size() != buckets[b].size()) return buckets[a].size() > buckets[b].size();
    return a < b;
  });

  out.seed = seed;
  out.displacements.assign(bucket_count, 0);
  out.slots.assign(slot_count, kEmptySlot);
  std::vector<std::size_t> taken;
  constexpr std::uint32_t kMaxDisplacement = 1u << 20;
  for (std::uint32_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < kMaxDisplacement && !placed; ++d) {
      taken.clear();
      bool ok = true;
      for (std::uint32_t i : members) {
        const std::size_t s = slot_of(hashes[i], d, slot_count);
        if (out.slots[s] != kEmptySlot || std::find(taken.begin(), taken.end(), s) != taken.end()) {
          ok = false;
          break;
        }
        taken.push_back(s);
      }
      if (!ok) continue;
      for (std::size_t k = 0; k < members.size(); ++k) out.slots[taken[k]] = members[k];
      out.displacements[b] = d;
      placed = true;
    }
    if (!placed) return false;  // e.g. two keys with one 64-bit hash: a new seed separates them
  }
  return true;
}

}  // namespace detail

// A layout for distinct keys; nothing when the keys are not distinct. Deterministic: the
// same keys in the same order always give the same layout.
inline std::optional<Layout> build(std::span<const std::string_view> keys) {
  std::vector<std::string_view> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  if (keys.empty()) return Layout{};
  if (keys.size() >= kEmptySlot) return std::nullopt;

  Layout layout;
  std::size_t slot_count = keys.size();
  std::uint64_t seed = 0x5EEDC0DEC0FFEE01ull;
  for (int widen = 0; widen < 8; ++widen) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      if (detail::try_build(keys, seed, slot_count, layout)) return layout;
      seed = mix64(seed + 1);
    }
    slot_count += slot_count / 8 + 1;
  }
  return std::nullopt;
}

}  // namespace corvane::manifest::perfect_hash
