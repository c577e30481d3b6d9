#include "manifest/asset_response.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "manifest/nonce_placeholders.h"
#include "runtime_tables.h"
#include "web_fixture.h"

namespace corvane::manifest {
namespace {

using testing::fixture_file;

constexpr std::string_view kOrigin = "corvane://localhost";
constexpr std::string_view kMainScript = "/assets/index-C4f9a1.js";

enum class Tables { Fixture, DamagedScript, DamagedStartPage };

std::vector<std::uint8_t> damaged(std::string_view key) {
  auto stream = testing::compress(fixture_file(key));
  stream.resize(stream.size() / 2);  // a stream cut short never decodes
  return stream;
}

const EmbeddedTables& tables_for(Tables which) {
  static const testing::RuntimeTables damaged_script({
      {"/index.html", testing::compress(fixture_file("/index.html"))},
      {std::string(kMainScript), damaged(kMainScript)},
  });
  static const testing::RuntimeTables damaged_start({
      {"/index.html", damaged("/index.html")},
      {std::string(kMainScript), damaged(kMainScript)},
  });
  switch (which) {
    case Tables::DamagedScript:
      return damaged_script.tables();
    case Tables::DamagedStartPage:
      return damaged_start.tables();
    default:
      return web_basic_tables();
  }
}

// Stands in for the policy step: marks the page it was handed and names the page key.
struct FakeHtmlStep {
  bool fail = false;
  std::vector<std::string> page_keys;

  HtmlStep step() {
    return [this](std::string_view page_key, std::string text) -> std::optional<HtmlPage> {
      page_keys.emplace_back(page_key);
      if (fail) return std::nullopt;
      return HtmlPage{stamped(text), "policy for " + std::string(page_key)};
    };
  }
  static std::string stamped(std::string text) {
    const auto at = text.find(kStyleNoncePlaceholder);
    if (at != std::string::npos) text.replace(at, kStyleNoncePlaceholder.size(), "n0nce");
    return text;
  }
};

std::string start_page_as_sent() {
  const auto bytes = fixture_file("/index.html");
  return FakeHtmlStep::stamped(std::string(bytes.begin(), bytes.end()));
}

std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

struct Case {
  const char* name;
  std::string url;
  int status;
  std::string content_type;
  std::string body;  // a key of the fixture ("/index.html" as the policy step sent it), or
                     // the exact text of a failure
  Tables tables = Tables::Fixture;
  bool html_step_fails = false;
  std::string requester = "corvane://localhost";
};

TEST(AssetResponse, AnswersPageRequests) {
  const std::string U = "\xEF\xBF\xBD";  // U+FFFD
  std::string long_path = "corvane://localhost/";
  for (int i = 0; i < 200000; ++i) long_path += "a/";
  const std::string kStart = "/index.html", kHtml = "text/html";

  const std::vector<Case> cases = {
      {"origin alone", "corvane://localhost", 200, kHtml, kStart},
      {"origin and slash", "corvane://localhost/", 200, kHtml, kStart},
      {"query and fragment are ignored", "corvane://localhost/index.html?kind=call&id=7#top", 200,
       kHtml, kStart},
      {"query on the bare origin", "corvane://localhost/?kind=toast", 200, kHtml, kStart},
      {"two-segment route", "corvane://localhost/chat/123", 200, kHtml, kStart},
      {"route with trailing slash", "corvane://localhost/chat/123/", 200, kHtml, kStart},
      {"missing script under /assets/", "corvane://localhost/assets/missing-Zz9.js", 200, kHtml,
       kStart},
      {"index without extension", "corvane://localhost/index", 200, kHtml, kStart},
      {"/assets/ is the path assets", "corvane://localhost/assets/", 200, kHtml, kStart},
      {"foreign host", "corvane://elsewhere/assets/index-C4f9a1.js", 200, kHtml, kStart},
      {"host that only begins like localhost", "corvane://localhost.example/assets/index-C4f9a1.js",
       200, kHtml, kStart},
      {"another scheme", "https://localhost/assets/index-C4f9a1.js", 200, kHtml, kStart},
      {"sound with %20", "corvane://localhost/assets/Message%20Alert-C_RhS-S5.mp3", 200,
       "audio/mpeg", "/assets/Message Alert-C_RhS-S5.mp3"},
      {"sound with an MPEG frame first", "corvane://localhost/assets/Ring%20Tone-B7x.mp3", 200,
       "audio/mpeg", "/assets/Ring Tone-B7x.mp3"},
      {"percent-encoded UTF-8 name", "corvane://localhost/assets/Notifica%C3%A7%C3%A3o-Q1w.mp3",
       200, "audio/mpeg", "/assets/Notifica\xC3\xA7\xC3\xA3o-Q1w.mp3"},
      {"main script", "corvane://localhost/assets/index-C4f9a1.js", 200, "text/javascript",
       "/assets/index-C4f9a1.js"},
      {"nested script", "corvane://localhost/assets/panels/chat/panel-Chat-9f8e7d.js", 200,
       "text/javascript", "/assets/panels/chat/panel-Chat-9f8e7d.js"},
      {"shared stream, first key", "corvane://localhost/assets/vendor-a1b2c3.js", 200,
       "text/javascript", "/assets/vendor-a1b2c3.js"},
      {"shared stream, second key", "corvane://localhost/assets/vendor-copy-d4e5f6.js", 200,
       "text/javascript", "/assets/vendor-copy-d4e5f6.js"},
      {"stylesheet", "corvane://localhost/assets/index-Bq1xY2.css", 200, "text/css",
       "/assets/index-Bq1xY2.css"},
      {"image", "corvane://localhost/icon.png", 200, "image/png", "/icon.png"},
      {"one trailing slash after a file", "corvane://localhost/icon.png/", 200, "image/png",
       "/icon.png"},
      {"WOFF2", "corvane://localhost/assets/fonts/Text-400-Hf2k.woff2", 200,
       "application/font-woff", "/assets/fonts/Text-400-Hf2k.woff2"},
      {"WOFF", "corvane://localhost/assets/fonts/icons-Kp5.woff", 200, "application/font-woff",
       "/assets/fonts/icons-Kp5.woff"},
      {"TrueType", "corvane://localhost/assets/fonts/icons-Kp5.ttf", 200, "application/font-sfnt",
       "/assets/fonts/icons-Kp5.ttf"},
      {"SVG is not sniffed although it opens like HTML", "corvane://localhost/assets/logo-Wq8.svg",
       200, "image/svg+xml", "/assets/logo-Wq8.svg"},
      {"JSON", "corvane://localhost/assets/data-Lm3.json", 200, "application/json",
       "/assets/data-Lm3.json"},
      {"empty text file", "corvane://localhost/assets/empty-Zx0.txt", 200, "text/plain",
       "/assets/empty-Zx0.txt"},
      {"the requesting page's origin", "corvane://localhost/icon.png", 200, "image/png",
       "/icon.png", Tables::Fixture, false, "http://localhost:1420"},
      {"a requester that is not ours is granted nothing", "corvane://localhost/icon.png", 200,
       "image/png", "/icon.png", Tables::Fixture, false, ""},
      {"nor is it when nothing is found", "corvane://localhost/x", 500, "text/plain",
       "asset not found: x", Tables::DamagedStartPage, false, ""},
      {"no policy step for other files", "corvane://localhost/icon.png", 200, "image/png",
       "/icon.png", Tables::Fixture, true},
      {"very long path", long_path, 200, kHtml, kStart},
      {"damaged stream answers the start page", "corvane://localhost/assets/index-C4f9a1.js", 200,
       kHtml, kStart, Tables::DamagedScript},
      {"damaged start page", "corvane://localhost/assets/index-C4f9a1.js", 500, "text/plain",
       "asset not found: assets/index-C4f9a1.js", Tables::DamagedStartPage},
      {"damaged start page, origin alone", "corvane://localhost", 500, "text/plain",
       "asset not found: index.html", Tables::DamagedStartPage},
      {"malformed escapes pass through", "corvane://localhost/a%zz%4%%2", 500, "text/plain",
       "asset not found: a%zz%4%%2", Tables::DamagedStartPage},
      {"invalid UTF-8 is replaced", "corvane://localhost/x%C3%28%FF%ED%A0%80%F0%9F%98", 500,
       "text/plain", "asset not found: x" + U + "(" + U + U + U + U + U, Tables::DamagedStartPage},
      {"raw invalid bytes are replaced", "corvane://localhost/\xC0\xAFok", 500, "text/plain",
       "asset not found: " + U + U + "ok", Tables::DamagedStartPage},
      {"decoded NUL", "corvane://localhost/a%00b", 500, "text/plain",
       "asset not found: a" + std::string(1, '\0') + "b", Tables::DamagedStartPage},
      {"one leading slash removed after decoding", "corvane://localhost//x/", 500, "text/plain",
       "asset not found: /x", Tables::DamagedStartPage},
      {"no random source for the nonce", "corvane://localhost/", 500, "text/plain",
       "random source unavailable", Tables::Fixture, true},
  };

  // Every case answers the same whether each request decodes its own copy or shares one
  // with the requests in flight.
  for (const bool shared : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared decodes" : ""));
      const EmbeddedFiles files(tables_for(c.tables));
      InFlightDecodes decodes(files);
      FakeHtmlStep html;
      html.fail = c.html_step_fails;
      const AssetResponse r =
          shared ? answer_asset_request(decodes, c.url, kOrigin, c.requester, html.step())
                 : answer_asset_request(files, c.url, kOrigin, c.requester, html.step());

      EXPECT_EQ(r.status, c.status);
      using Headers = std::vector<std::pair<std::string, std::string>>;
      Headers expected_headers;
      if (!c.requester.empty())
        expected_headers.emplace_back("Access-Control-Allow-Origin", c.requester);
      expected_headers.emplace_back("Content-Type", c.content_type);
      const bool start_page = c.status == 200 && c.body == kStart;
      if (start_page)
        expected_headers.emplace_back("Content-Security-Policy", "policy for /index.html");
      EXPECT_EQ(r.headers, expected_headers);

      if (c.status != 200)
        EXPECT_EQ(text_of(*r.body), c.body);
      else if (start_page)
        EXPECT_EQ(text_of(*r.body), start_page_as_sent());
      else
        EXPECT_EQ(*r.body, fixture_file(c.body));

      // The policy step sees exactly the HTML answers, with the key that was found.
      const bool html_answer = start_page || c.body == "random source unavailable";
      EXPECT_EQ(html.page_keys,
                html_answer ? std::vector<std::string>{kStart} : std::vector<std::string>{});
    }
}

TEST(AssetResponse, OriginOfAUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"corvane://localhost/index.html?kind=call", "corvane://localhost"},
      {"corvane://localhost", "corvane://localhost"},
      {"http://localhost:1420/", "http://localhost:1420"},
      {"https://user:secret@Host.Example:8443/p#f", "https://host.example:8443"},
      {"HTTP://[::1]:8080/x", "http://[::1]:8080"},
      {"http://host:/x", "http://host"},
      {"http://host:80a/x", ""},
      {"about:blank", ""},
      {"file:///tmp/index.html", ""},
      {"://host/", ""},
      {"1http://host/", ""},
      {"", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

}  // namespace
}  // namespace corvane::manifest
