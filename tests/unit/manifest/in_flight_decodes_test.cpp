// One decoded copy for the requests in flight, a bound on distinct decodes at once, and
// nothing kept afterwards.
#include "manifest/in_flight_decodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "runtime_tables.h"

namespace corvane::manifest {
namespace {

using testing::bytes_of;
using testing::compress;

// Counts the decodes it does and how many ran at once.
struct CountingDecoder {
  // calls counts decodes, running how many are under way now, and peak the highest value running
  // has reached.
  std::atomic<int> calls = 0, running = 0, peak = 0;
  std::chrono::milliseconds hold{0};

  InFlightDecodes::Decoder decoder() {
    return [this](std::span<const std::uint8_t> stream) {
      ++calls;
      const int now = ++running;
      int seen = peak.load();
      // Raises peak to now only while now is larger; a failed exchange reloads seen with the
      // current peak and tries again.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      // Holding every decode open makes concurrent callers overlap it.
      std::this_thread::sleep_for(hold);
      auto out = decode_stream(stream);
      --running;
      return out;
    };
  }
};

const std::vector<std::uint8_t> kText = bytes_of("export const answer = 42;\n");

// Sixteen threads start together; the 20 ms hold keeps the first decode running while the others
// arrive, so they must wait for it rather than start their own.
TEST(InFlightDecodes, ConcurrentRequestsForOneFileShareOneDecode) {
  const testing::RuntimeTables runtime({{"/a.js", compress(kText)}});
  const EmbeddedFiles files(runtime.tables());
  CountingDecoder counting;
  counting.hold = std::chrono::milliseconds(20);
  InFlightDecodes decodes(files, kMaxConcurrentDecodes, counting.decoder());

  constexpr int kRequests = 16;
  std::vector<DecodedFile> held(kRequests);
  std::latch start(kRequests), all_read(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      held[i] = decodes.read_file("/a.js");
      // No thread leaves until all sixteen have their answer.
      all_read.arrive_and_wait();  // every request still holds its answer here
    });
  }
  for (auto& t : threads) t.join();

  // One decode, and every request got the same pointer.
  EXPECT_EQ(counting.calls, 1);
  for (const DecodedFile& file : held) {
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file, held[0]);
  }
  EXPECT_EQ(*held[0], kText);
}

TEST(InFlightDecodes, NothingIsKeptOnceTheLastHolderLetsGo) {
  const testing::RuntimeTables runtime({{"/a.js", compress(kText)}});
  const EmbeddedFiles files(runtime.tables());
  CountingDecoder counting;
  InFlightDecodes decodes(files, kMaxConcurrentDecodes, counting.decoder());

  // The shared pointer from read_file is a temporary that ends with this statement; an expired
  // weak pointer shows InFlightDecodes keeps no owning reference once the caller drops it.
  std::weak_ptr<const std::vector<std::uint8_t>> first = decodes.read_file("/a.js");
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(*decodes.read_file("/a.js"), kText);
  // The second read decodes again, since nothing was kept.
  EXPECT_EQ(counting.calls, 2);
}

TEST(InFlightDecodes, KeysOfOneStoredStreamShareItsDecode) {
  const auto stream = compress(kText);
  const testing::RuntimeTables runtime({{"/a.js", stream}, {"/b.js", stream}});
  // Two copies in the runtime tables; the build shares one stream, so share it here too.
  EmbeddedTables tables = runtime.tables();
  std::vector<EmbeddedFileEntry> entries(tables.entries.begin(), tables.entries.end());
  // The entries are copied into a local vector so the second key can point at the first key's
  // bytes; tables.entries then views that vector, which must outlive files.
  entries[1].stream = entries[0].stream;
  tables.entries = entries;
  const EmbeddedFiles files(tables);
  InFlightDecodes decodes(files);

  DecodedFile a = decodes.read_file("/a.js");
  DecodedFile b = decodes.read_file("/b.js");
  ASSERT_NE(a, nullptr);
  // Two keys reading one stream get one shared decode.
  EXPECT_EQ(a, b);
}

TEST(InFlightDecodes, MissesAndDamagedStreamsGiveNothingToEveryWaiter) {
  auto damaged = compress(kText);
  // Cut to half its length, so decoding fails.
  damaged.resize(damaged.size() / 2);
  const testing::RuntimeTables runtime({{"/damaged.js", damaged}});
  const EmbeddedFiles files(runtime.tables());
  CountingDecoder counting;
  counting.hold = std::chrono::milliseconds(20);
  InFlightDecodes decodes(files, kMaxConcurrentDecodes, counting.decoder());

  EXPECT_EQ(decodes.read_file("/missing.js"), nullptr);
  EXPECT_EQ(counting.calls, 0);  // a miss decodes nothing

  std::vector<std::thread> threads;
  std::atomic<int> nothing = 0;
  // Eight overlapping readers of the damaged stream must each get nullptr.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (decodes.read_file("/damaged.js") == nullptr) ++nothing;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(nothing, 8);
}

// Twelve different files, at most three decoding at once; the 10 ms hold makes the threads overlap
// so the limit is really tested.
TEST(InFlightDecodes, DistinctFilesDecodeAFewAtATime) {
  std::vector<testing::RuntimeFile> many;
  for (int i = 0; i < 12; ++i) {
    many.push_back({"/f" + std::to_string(i) + ".js", compress(bytes_of(std::to_string(i)))});
  }
  const testing::RuntimeTables runtime(many);
  const EmbeddedFiles files(runtime.tables());
  CountingDecoder counting;
  counting.hold = std::chrono::milliseconds(10);
  InFlightDecodes decodes(files, 3, counting.decoder());

  std::vector<std::thread> threads;
  std::atomic<int> decoded = 0;
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&, i] {
      auto file = decodes.read_file("/f" + std::to_string(i) + ".js");
      if (file && *file == bytes_of(std::to_string(i))) ++decoded;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(decoded, 12);
  // Distinct files share nothing: each is decoded once.
  EXPECT_EQ(counting.calls, 12);
  EXPECT_LE(counting.peak, 3);
}

}  // namespace
}  // namespace corvane::manifest
