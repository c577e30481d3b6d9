/*
 * Tests perfect_hash::build and candidate on generated and hand-picked key sets. build gives a
 * layout (seed, displacements, slots) or nothing when it refuses, and lookup here treats
 * candidate's answer only as a guess, confirmed by checking it against the stored key. The tests
 * need a minimal table with one slot per key, each key finding its own index, near-duplicate keys
 * kept apart, duplicates refused, the same layout from the same input and an empty layout that
 * finds nothing.
 */
#include "manifest/perfect_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::manifest::perfect_hash {
namespace {

// The expected index of a key is its position in the input, so keys doubles as the stored table; a
// candidate outside that range or holding a different key counts as a miss.
std::optional<std::size_t> lookup(const Layout& layout, const std::vector<std::string>& keys,
                                  std::string_view key) {
  auto i = candidate(key, layout.seed, layout.displacements, layout.slots);
  if (!i || *i >= keys.size() || keys[*i] != key) return std::nullopt;
  return i;
}

TEST(PerfectHash, EveryKeyFindsItselfAndNothingElseMatches) {
  for (std::size_t n : {1u, 2u, 3u, 7u, 188u, 5000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i)
      keys.push_back("/assets/chunk-" + std::to_string(i * 7919 % 100003) +
                     (i % 3 ? ".js" : ".css"));
    std::vector<std::string_view> views(keys.begin(), keys.end());
    const auto layout = build(views);
    ASSERT_TRUE(layout) << n;
    EXPECT_EQ(layout->slots.size(), n) << "a minimal table fits these keys";
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(lookup(*layout, keys, keys[i]), i);
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(lookup(*layout, keys, keys[i] + "x"), std::nullopt);
  }
}

TEST(PerfectHash, KeysThatDifferOnlyInTheirTailOrLength) {
  // Zero bytes and lengths around the 8-byte blocks of the hash must all stay apart.
  std::vector<std::string> keys = {"",
                                   std::string(1, '\0'),
                                   std::string(2, '\0'),
                                   "a",
                                   std::string("a\0", 2),
                                   "abcdefgh",
                                   "abcdefgh" + std::string(1, '\0'),
                                   "abcdefghi",
                                   "abcdefgH",
                                   "/index.html",
                                   "/Index.html"};
  std::vector<std::string_view> views(keys.begin(), keys.end());
  const auto layout = build(views);
  ASSERT_TRUE(layout);
  // The empty key and keys of only zero bytes must each still find their own index.
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(lookup(*layout, keys, keys[i]), i);
}

TEST(PerfectHash, RefusesDuplicateKeysAndIsDeterministic) {
  const std::vector<std::string_view> dup = {"/a", "/b", "/a"};
  // A repeated key makes build refuse.
  EXPECT_FALSE(build(dup));
  const std::vector<std::string_view> keys = {"/a", "/b", "/c", "/d", "/e"};
  const auto x = build(keys), y = build(keys);
  ASSERT_TRUE(x && y);
  // Building the same keys twice must give the same seed, displacements and slots.
  EXPECT_EQ(x->seed, y->seed);
  EXPECT_EQ(x->displacements, y->displacements);
  EXPECT_EQ(x->slots, y->slots);
  const auto none = build({});
  ASSERT_TRUE(none);
  // An empty key set still builds, and with no slots candidate finds nothing.
  EXPECT_EQ(candidate("/a", none->seed, none->displacements, none->slots), std::nullopt);
}

}  // namespace
}  // namespace corvane::manifest::perfect_hash
