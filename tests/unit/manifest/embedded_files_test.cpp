/*
 * Tests EmbeddedFiles both on the tables generated from the basic web fixture and on tables built
 * at run time by RuntimeTables. They check exact byte-for-byte key lookup, that each stored stream
 * declares a 22-bit window and decodes to its fixture file, that identical files share one stream,
 * and that the script hashes match SHA-256 digests computed by openssl outside the build step.
 * Page hashes are checked as the common list followed by the page's own, and read_file must give
 * nothing for missing keys and for every kind of damaged stream.
 */
#include "manifest/embedded_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "runtime_tables.h"
#include "web_fixture.h"

namespace corvane::manifest {
namespace {

using testing::bytes_of;
using testing::compress;
using testing::fixture_file;
using testing::kWebBasic;

// The window a stream header declares, read straight from RFC 7932 section 9.1.
int declared_window_bits(std::span<const std::uint8_t> s) {
  // No bytes means no header, reported as -1.
  if (s.empty()) return -1;
  // The header bits are read from the least significant bit of the first byte upward, so the first
  // two bytes are joined little-endian.
  const unsigned v = s[0] | (s.size() > 1 ? s[1] << 8 : 0u);
  // Lowest bit 0 means the short form, a 16-bit window.
  if (!(v & 1)) return 16;
  // Otherwise the next three bits n give 17 + n when nonzero; a window of 22 needs n = 5, so the
  // low nibble of the first byte is 0xB.
  if ((v >> 1) & 7) return 17 + ((v >> 1) & 7);
  const unsigned m = (v >> 4) & 7;
  // With n = 0 the next three bits m decide: 0 gives 17, 1 is the large-window marker (so bytes
  // 0x11 0x00 give -1), and anything else gives 8 + m.
  return m == 1 ? -1 : (m == 0 ? 17 : 8 + m);
}

// Runs a shell command and returns its standard output, or an empty string if popen fails;
// trailing newlines and carriage returns are trimmed so the text can be spliced into a hash
// source.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Computed apart from the build step: openssl's digest, coreutils' base64.
std::string openssl_hash_source(const std::filesystem::path& file) {
  // Builds a CSP source in the form 'sha256-<base64>' with its quotes; a 32-byte digest is 44
  // base64 characters, so each source is 44 + 7 + 2 = 53 characters long.
  return "'sha256-" + run("openssl dgst -sha256 -binary '" + file.string() + "' | base64 -w0") +
         "'";
}

// Collects the source strings in order and records a failure for any hash that is not of the
// Script kind.
std::vector<std::string> sources_of(std::span<const CspHash> hashes) {
  std::vector<std::string> out;
  for (const CspHash& h : hashes) {
    EXPECT_EQ(h.kind, CspHashKind::Script);
    out.emplace_back(h.source);
  }
  return out;
}

TEST(EmbeddedFiles, KeysAreTheFixturePathsByteForByte) {
  std::vector<std::string> keys;
  for (const auto& e : web_basic_tables().entries) keys.emplace_back(e.key);
  // Sorted so the comparison ignores the order the tables store entries in.
  std::sort(keys.begin(), keys.end());
  // Keys keep the file names' raw bytes: the non-ASCII name is its UTF-8 bytes and spaces stay
  // literal, not percent-encoded.
  const std::vector<std::string> expected = {
      "/assets/Message Alert-C_RhS-S5.mp3",
      "/assets/Notifica\xC3\xA7\xC3\xA3o-Q1w.mp3",
      "/assets/Ring Tone-B7x.mp3",
      "/assets/data-Lm3.json",
      "/assets/empty-Zx0.txt",
      "/assets/fonts/Text-400-Hf2k.woff2",
      "/assets/fonts/icons-Kp5.ttf",
      "/assets/fonts/icons-Kp5.woff",
      "/assets/index-Bq1xY2.css",
      "/assets/index-C4f9a1.js",
      "/assets/logo-Wq8.svg",
      "/assets/panels/chat/panel-Chat-9f8e7d.js",
      "/assets/vendor-a1b2c3.js",
      "/assets/vendor-copy-d4e5f6.js",
      "/icon.png",
      "/index.html",
  };
  EXPECT_EQ(keys, expected);

  const EmbeddedFiles files(web_basic_tables());
  for (const std::string& key : expected) EXPECT_NE(files.find(key), nullptr) << key;
  // Each near miss differs from a real key by case, a trailing space, a shorter name, a missing
  // leading slash, percent-encoding, a bare folder or being empty, so find must compare whole keys
  // byte for byte.
  for (std::string_view near_miss : {"/Index.html", "/index.html ", "/index.htm", "index.html",
                                     "/assets/Message%20Alert-C_RhS-S5.mp3", "/assets/", ""})
    EXPECT_EQ(files.find(near_miss), nullptr) << near_miss;
}

TEST(EmbeddedFiles, EveryStreamDeclaresWindow22AndDecodesToItsFile) {
  const EmbeddedFiles files(web_basic_tables());
  for (const auto& e : web_basic_tables().entries) {
    // A 22-bit window is 4 MiB.
    EXPECT_EQ(declared_window_bits(e.stream), 22) << e.key;
    const auto decoded = files.read_file(e.key);
    ASSERT_TRUE(decoded.has_value()) << e.key;
    EXPECT_EQ(*decoded, fixture_file(e.key)) << e.key;
  }
}

TEST(EmbeddedFiles, IdenticalFilesShareOneStream) {
  const EmbeddedFiles files(web_basic_tables());
  // The two vendor files have identical content.
  const auto* a = files.find("/assets/vendor-a1b2c3.js");
  const auto* b = files.find("/assets/vendor-copy-d4e5f6.js");
  ASSERT_TRUE(a && b);
  // Same data pointer and size means one stored stream, not two equal copies.
  EXPECT_EQ(a->stream.data(), b->stream.data());
  EXPECT_EQ(a->stream.size(), b->stream.size());

  std::set<const std::uint8_t*> streams;
  for (const auto& e : web_basic_tables().entries) streams.insert(e.stream.data());
  // Exactly one pair shares: the distinct stream pointers are one fewer than the entries.
  EXPECT_EQ(streams.size(), web_basic_tables().entries.size() - 1);
}

TEST(EmbeddedFiles, ScriptHashesEqualHashesComputedApart) {
  std::vector<std::string> expected_common;
  for (const auto& f : std::filesystem::recursive_directory_iterator(kWebBasic))
    if (f.path().extension() == ".js") expected_common.push_back(openssl_hash_source(f.path()));
  // Four .js files, counting the duplicate vendor copy.
  ASSERT_EQ(expected_common.size(), 4u);
  auto common = sources_of(web_basic_tables().common_script_hashes);
  // The order is the traversal order, which means nothing; the duplicate counts twice.
  std::sort(common.begin(), common.end());
  std::sort(expected_common.begin(), expected_common.end());
  EXPECT_EQ(common, expected_common);
  for (const auto& s : common) EXPECT_EQ(s.size(), 53u) << s;

  // The page's one non-empty inline script, cut out by hand: the empty one, the one in a
  // comment and the external module script get no hash.
  const auto page = fixture_file("/index.html");
  const std::string html(page.begin(), page.end());
  // The + 8 skips the eight characters of "<script>"; the text runs up to the next "</script>".
  const std::size_t open = html.find("<script>") + 8;
  const std::string script = html.substr(open, html.find("</script>", open) - open);
  const auto tmp = std::filesystem::temp_directory_path() / "corvane-inline-script.js";
  // Binary mode writes the script bytes unchanged, so the digest covers exactly what the page
  // holds.
  std::ofstream(tmp, std::ios::binary) << script;
  const std::string expected_page = openssl_hash_source(tmp);
  std::filesystem::remove(tmp);

  const auto& pages = web_basic_tables().page_script_hashes;
  // Only index.html has inline scripts of its own.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].page_key, "/index.html");
  EXPECT_EQ(sources_of(pages[0].hashes), std::vector<std::string>{expected_page});
}

// page_hashes for a known page returns the common hashes first and then the page's own; any other
// key gets the common list alone.
TEST(EmbeddedFiles, PageHashesAreTheCommonListThenThePagesOwn) {
  const EmbeddedFiles files(web_basic_tables());
  auto common = sources_of(web_basic_tables().common_script_hashes);
  auto with_page = common;
  with_page.push_back(std::string(web_basic_tables().page_script_hashes[0].hashes[0].source));

  EXPECT_EQ(sources_of(files.page_hashes("/index.html")), with_page);
  // A script asset, an unknown page, a key without its slash and the empty key are all not pages.
  for (std::string_view other : {"/assets/index-C4f9a1.js", "/other.html", "index.html", ""})
    EXPECT_EQ(sources_of(files.page_hashes(other)), common) << other;
}

// read_file must tell an empty file, which decodes to an empty vector, apart from failure, which
// gives nullopt.
TEST(EmbeddedFiles, ReadFileGivesNothingForMissesAndStreamsThatFailToDecode) {
  const auto text = bytes_of("body { color: red; }\n");
  auto good = compress(text);
  // Half the stream, cut off before its end.
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2);
  auto trailing = good;
  // A single extra byte after a complete stream must also count as a failure.
  trailing.push_back(0x00);
  const testing::RuntimeTables runtime({
      {"/good.css", good},
      {"/empty.txt", compress({})},
      {"/truncated.css", truncated},
      {"/trailing.css", trailing},
      {"/large-window.css", {0x11, 0x00, 0x00}},  // a header only large-window decoders take
      {"/no-bytes.css", {}},
  });
  const EmbeddedFiles files(runtime.tables());

  EXPECT_EQ(files.read_file("/good.css"), text);
  EXPECT_EQ(files.read_file("/empty.txt"), std::vector<std::uint8_t>{});
  for (std::string_view key : {"/truncated.css", "/trailing.css", "/large-window.css",
                               "/no-bytes.css", "/missing.css", "/GOOD.css"})
    EXPECT_EQ(files.read_file(key), std::nullopt) << key;
}

TEST(EmbeddedFiles, EmptyTablesFindNothing) {
  // Default tables with no entries and no hashes.
  const EmbeddedTables empty{};
  const EmbeddedFiles files(empty);
  EXPECT_EQ(files.find("/index.html"), nullptr);
  EXPECT_EQ(files.read_file("/index.html"), std::nullopt);
  EXPECT_TRUE(files.page_hashes("/index.html").empty());
}

TEST(EmbeddedFiles, DecodesAFileLargerThanTheWindowAndManyTimesTheStoredSize) {
  // Far more than the stored size, so the output buffer has to grow several times, and
  // more than the 4 MiB window, so the decoder's window is drained more than once.
  std::string text;
  // Builds at least 9 MiB (9 << 20 = 9437184 bytes) of lines whose numbers repeat every 977, so
  // the text compresses well.
  for (int i = 0; text.size() < (9u << 20); ++i) text += "line " + std::to_string(i % 977) + ";\n";
  const auto data = bytes_of(text);
  const testing::RuntimeTables runtime({{"/big.js", compress(data, 5)}});
  const EmbeddedFiles files(runtime.tables());
  // The stream must be under an eighth of the decoded size, so the decode grows its output buffer
  // many times over.
  ASSERT_LT(files.find("/big.js")->stream.size() * 8, data.size());
  EXPECT_EQ(files.read_file("/big.js"), data);
}

}  // namespace
}  // namespace corvane::manifest
