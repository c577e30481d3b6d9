// The start page is served under a policy header whose style nonce turns off inline
// styles without it and whose script hashes admit only hashed inline scripts; these checks
// keep the page within what that header lets run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "manifest/nonce_placeholders.h"

namespace corvane::manifest {
namespace {

namespace fs = std::filesystem;

// Both the page and its icon are read from this one folder of the source tree.
const fs::path kAssets = fs::path(CORVANE_SOURCE_DIR) / "ui/assets";

// Reads the whole file in binary mode, so line endings reach the checks unchanged. A file that
// cannot be opened gives an empty string rather than an error, and the tests catch that with their
// emptiness and size assertions.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Counts non-overlapping matches, since the regex iterator resumes after each match; each opening
// tag is counted once.
std::size_t count(const std::string& text, const std::regex& pattern) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                       std::sregex_iterator());
}

// Counts a literal substring, overlapping hits included, because the search resumes one byte past
// each hit; for example "aa" occurs twice in "aaa".
std::size_t count(const std::string& text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != text.npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class StartPageTest : public testing::Test {
 protected:
  // Each test reads the page afresh when its fixture is built.
  std::string page = read_file(kAssets / "index.html");
};

TEST_F(StartPageTest, OneInlineStyleCarryingTheStyleNonce) {
  ASSERT_FALSE(page.empty());
  const std::regex style_tag("<style\\b[^>]*>", std::regex::icase);
  // ASSERT rather than EXPECT, because the search below relies on exactly one opening tag being
  // present.
  ASSERT_EQ(count(page, style_tag), 1u);
  std::smatch tag;
  std::regex_search(page, tag, style_tag);
  // The placeholder must be the tag's own quoted nonce attribute, not merely text somewhere in the
  // page.
  EXPECT_NE(tag.str().find("nonce=\"" + std::string(kStyleNoncePlaceholder) + "\""),
            std::string::npos)
      << tag.str();
  // The style placeholder appears only in that tag, and no script placeholder appears at all,
  // since inline scripts are admitted by hash.
  EXPECT_EQ(count(page, kStyleNoncePlaceholder), 1u);
  EXPECT_EQ(count(page, kScriptNoncePlaceholder), 0u);
  // Style attributes would be dropped once the nonce is in "style-src".
  EXPECT_EQ(count(page, std::regex("<[^>]*\\sstyle\\s*=", std::regex::icase)), 0u);
}

TEST_F(StartPageTest, OneInlineScriptAndNoPolicyElement) {
  // The negative lookahead drops script tags that have a src attribute, so only inline scripts are
  // counted. No http-equiv may appear anywhere, so the page declares no policy beside the header.
  EXPECT_EQ(count(page, std::regex("<script\\b(?![^>]*\\ssrc\\s*=)[^>]*>", std::regex::icase)), 1u);
  EXPECT_EQ(count(page, std::regex("http-equiv", std::regex::icase)), 0u);
}

TEST_F(StartPageTest, PaintsTheDarkBackgroundAndNamesItsIcon) {
  EXPECT_NE(page.find("<html lang=\"pt-BR\">"), std::string::npos);
  // The colour is matched as a literal, so it must appear in exactly this lowercase spelling.
  EXPECT_NE(page.find("#0a0c18"), std::string::npos);
  EXPECT_NE(page.find("<link rel=\"icon\" type=\"image/png\" href=\"/icon.png\" />"),
            std::string::npos);
  // Each quoted word only has to occur somewhere in the page; the context it appears in is not
  // checked.
  for (const char* kind : {"\"toast\"", "\"call\"", "\"popout\"", "\"fmaction\""}) {
    EXPECT_NE(page.find(kind), std::string::npos) << kind;
  }
}

TEST(StartPageIcon, IsA512PixelPng) {
  const std::string png = read_file(kAssets / "icon.png");
  // 24 bytes cover the 8-byte signature, the first chunk's 4-byte length and 4-byte type, and the
  // two 4-byte fields read below.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // Reads four bytes as a big-endian unsigned number, the byte order PNG uses. Each char is cast
  // to uint8_t first, so bytes above 0x7F do not sign-extend into the high bits.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(png[at])) << 24 |
           std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  // IHDR data starts with the width and then the height, at offsets 16 and 20, and both must be
  // 512.
  EXPECT_EQ(be32(16), 512u);
  EXPECT_EQ(be32(20), 512u);
}

}  // namespace
}  // namespace corvane::manifest
