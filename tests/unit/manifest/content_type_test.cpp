// The Content-Type and the policy header of an answer, for bodies and names chosen to hit
// each extension row and each signature, and the near misses that must not count: all
// through the real answer with the real policy step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/asset_response.h"
#include "manifest/content_policy.h"
#include "runtime_tables.h"
#include "web_fixture.h"

namespace corvane::manifest {
namespace {

using namespace std::string_literals;
using testing::bytes_of;

// One MPEG audio frame: its four header bytes, then filler up to `length`.
std::string mpeg_frame(std::string header, std::size_t length) {
  header.resize(length, '\x55');
  return header;
}

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes a frame.
const std::string kMp3Header = "\xFF\xFB\x90\x64"s;
const std::string kTwoFrames = mpeg_frame(kMp3Header, 417) + mpeg_frame(kMp3Header, 417);

struct Case {
  std::string name;  // the file's key without its leading "/"; also what is asked for
  std::string body;
  std::string type;
  bool policy;
  std::string request = "";  // when another path is asked for than the file's own
};

std::vector<Case> cases() {
  const std::string text = "plain words\n";
  const std::string html = "<!DOCTYPE html><script>alert(1)</script>";
  std::vector<Case> rows = {
      // The extension decides when no signature matches.
      {"a.bin", text, "application/octet-stream", false},
      {"a.css", text, "text/css", false},
      {"a.less", text, "text/css", false},
      {"a.sass", text, "text/css", false},
      {"a.styl", text, "text/css", false},
      {"a.csv", text, "text/csv", false},
      {"a.html", text, "text/html", true},
      {"a.ico", text, "image/vnd.microsoft.icon", false},
      {"a.js", text, "text/javascript", false},
      {"a.mjs", text, "text/javascript", false},
      {"a.json", text, "application/json", false},
      {"a.jsonld", text, "application/ld+json", false},
      {"a.mp4", text, "video/mp4", false},
      {"a.rtf", text, "application/rtf", false},
      {"a.svg", text, "image/svg+xml", false},
      {"a.txt", text, "text/plain", false},
      {"a.dat", text, "text/html", true},
      {"no-extension", text, "text/html", true},
      {"a.CSS", text, "text/html", true},  // compared case-sensitively

      // Each signature, under a name whose extension would say something else.
      {"s1.bin", "\x89PNG\r\n\x1A\n rest"s, "image/png", false},
      {"s2.bin", "\xFF\xD8\xFF\xE0 rest"s, "image/jpeg", false},
      {"s3.bin", "GIF87a rest", "image/gif", false},
      {"s4.bin", "GIF89a rest", "image/gif", false},
      {"s5.bin", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp", false},
      {"s6.bin", "\0\0\1\0\1\0 rest"s, "image/vnd.microsoft.icon", false},
      {"s7.bin", "ID3\x03\0\0\0\0\0\0"s, "audio/mpeg", false},
      {"s8.bin", kTwoFrames, "audio/mpeg", false},
      // MPEG-2 layer III, 64 kbit/s, 22.05 kHz, padded: 72 * 64000 / 22050 + 1 = 209.
      {"s9.bin", mpeg_frame("\xFF\xF3\x82\x00"s, 209) + "\xFF\xF3\x80\x00"s, "audio/mpeg", false},
      // MPEG-1 layer I, 32 kbit/s, 32 kHz: (12 * 32000 / 32000) * 4 = 48.
      {"s10.bin", mpeg_frame("\xFF\xFF\x18\x00"s, 48) + "\xFF\xFF\x18\x00"s, "audio/mpeg", false},
      {"s11.bin", "OggS\0\2 rest"s, "audio/ogg", false},
      {"s12.bin", "RIFF\x10\0\0\0WAVEfmt "s, "audio/wav", false},
      {"s13.bin", "wOFF\0\1\0\0 rest"s, "application/font-woff", false},
      {"s14.bin", "wOF2\0\1\0\0 rest"s, "application/font-woff", false},
      {"s15.bin", "\0\1\0\0\0\x0C rest"s, "application/font-sfnt", false},
      {"s16.bin", "OTTO\0\x0C rest"s, "application/font-sfnt", false},
      {"s17.bin", "\0asm\1\0\0\0"s, "application/wasm", false},

      // Near misses: text that one frame header or a byte-order mark made "audio".
      {"m1.txt", "\xFF\xFEh\0e\0l\0l\0o\0"s, "text/plain", false},
      {"m2.txt", "\xFE\xFF\0<\0h\0t\0m\0l\0>"s, "text/plain", false},
      {"m3.txt", "\xEF\xBB\xBF<html><script>x()</script>"s, "text/plain", false},
      {"m4.dat", "\xEF\xBB\xBF<html>"s, "text/html", true},
      // Two frames of MPEG-1 layer I with a checksum, but a UTF-16 byte-order mark first.
      {"m5.bin", mpeg_frame("\xFF\xFE\x90\x64"s, 312) + "\xFF\xFE\x90\x64"s,
       "application/octet-stream", false},
      {"m6.bin", mpeg_frame(kMp3Header, 417), "application/octet-stream", false},
      {"m7.bin", mpeg_frame(kMp3Header, 417) + "\xFF\xFB"s, "application/octet-stream", false},
      {"m8.bin", mpeg_frame(kMp3Header, 416) + kMp3Header, "application/octet-stream", false},
      {"m9.bin", kMp3Header, "application/octet-stream", false},
      // The free bit rate gives no frame length.
      {"m10.bin", mpeg_frame("\xFF\xFB\x00\x64"s, 417) + kMp3Header, "application/octet-stream",
       false},

      // Markup: never HTML for the strictly checked text types, HTML (with the policy)
      // wherever else sniffing finds it; ".svg" is not sniffed.
      {"comment.css", "<!-- legacy -->\nbody { color: red }", "text/css", false},
      {"tag.js", "<script>x()</script>", "text/javascript", false},
      {"tag.mjs", "<!-- x -->", "text/javascript", false},
      {"tag.json", "<html>", "application/json", false},
      {"png.css", "\x89PNG\r\n\x1A\n"s, "image/png", false},
      {"page.svg", html, "image/svg+xml", false},
      {"page.dat", html, "text/html", true},
      {"page.txt", html, "text/html", true},
      {"page.png", html, "text/html", true},
      {"page.bin", "  \t\n" + html, "text/html", true},
      {"short.bin", "<html", "application/octet-stream", false},
      {"glued.bin", "<html5>", "application/octet-stream", false},

      // The start page stands in for what is missing, and is HTML whatever was asked for.
      {"index.html", "", "text/html", true, "assets/missing.js"},
      {"index.html", "", "text/html", true, "assets/missing.svg"},
      {"index.html", "", "text/html", true, "assets/missing.css"},
      {"index.html", "", "text/html", true, "chat/123"},
  };
  // Every tag the sniffer knows, in either case, after white space, closed by ">" or a blank.
  const char* tags[] = {"<!DOCTYPE HTML",
                        "<HTML",
                        "<HEAD",
                        "<SCRIPT",
                        "<IFRAME",
                        "<H1",
                        "<DIV",
                        "<FONT",
                        "<TABLE",
                        "<A",
                        "<STYLE",
                        "<TITLE",
                        "<B",
                        "<BODY",
                        "<BR",
                        "<P",
                        "<!--"};
  int n = 0;
  for (std::string tag : tags) {
    const std::string lower = [&] {
      std::string s = tag;
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }();
    rows.push_back({"t" + std::to_string(++n) + ".bin", tag + ">", "text/html", true});
    rows.push_back({"t" + std::to_string(++n) + ".bin", "\r\n " + lower + " x", "text/html", true});
    rows.push_back(
        {"t" + std::to_string(++n) + ".bin", lower + "x", "application/octet-stream", false});
  }
  return rows;
}

TEST(ContentType, BodiesAndNamesThroughTheAnswer) {
  const std::vector<Case> all = cases();
  std::vector<testing::RuntimeFile> files = {
      {"/index.html", testing::compress(testing::fixture_file("/index.html"))}};
  for (const Case& c : all)
    if (c.request.empty()) files.push_back({"/" + c.name, testing::compress(bytes_of(c.body))});
  const testing::RuntimeTables tables(std::move(files));
  const EmbeddedFiles embedded(tables.tables());
  const HtmlStep step = make_policy_step(std::string(kPolicyText), embedded,
                                         []() -> std::optional<std::uint64_t> { return 7; });

  for (const Case& c : all) {
    const std::string request = c.request.empty() ? c.name : c.request;
    SCOPED_TRACE(request);
    const AssetResponse r =
        answer_asset_request(embedded, "corvane://localhost/" + request, "corvane://localhost",
                             "corvane://localhost", step);
    ASSERT_EQ(r.status, 200);
    std::string type, policy;
    for (const auto& [name, value] : r.headers) {
      if (name == "Content-Type") type = value;
      if (name == "Content-Security-Policy") policy = value;
    }
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(!policy.empty(), c.policy) << policy;
    if (!policy.empty()) {
      EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
    }
    // Only the pages named ".html" go through the page-text step; the rest leave as stored.
    if (c.request.empty() && !c.name.ends_with(".html")) {
      EXPECT_EQ(r.body, bytes_of(c.body));
    }
  }
}

}  // namespace
}  // namespace corvane::manifest
