#include "manifest/content_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "manifest/nonce_placeholders.h"

namespace corvane::manifest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Counts up from `first`, so each nonce shows which draw made it.
NonceSource counting_from(std::uint64_t first) {
  return [next = first]() mutable -> std::optional<std::uint64_t> { return next++; };
}

// Gives `good` numbers, then fails.
NonceSource failing_after(int good) {
  return [left = good]() mutable -> std::optional<std::uint64_t> {
    if (left-- <= 0) return std::nullopt;
    return 42;
  };
}

std::vector<std::string> sources_of(const std::string& header, std::string_view directive) {
  const auto policy = parse_policy(header);
  const auto* found = policy.find(directive);
  if (!found) return {};
  return {found->sources.begin(), found->sources.end()};
}

std::vector<std::string> names_of(const std::string& header) {
  std::vector<std::string> names;
  const auto policy = parse_policy(header);
  for (const auto& d : policy.directives()) names.emplace_back(d.name);
  return names;
}

// A 53-character hash source, distinct per number.
std::string fake_hash(int n) {
  auto digest = std::to_string(n);
  digest.insert(0, 43 - digest.size(), 'A');
  return "'sha256-" + digest + "='";
}

std::string with_placeholders(std::string text) {
  for (auto [token, placeholder] : {std::pair{std::string_view("{S}"), kStyleNoncePlaceholder},
                                    std::pair{std::string_view("{X}"), kScriptNoncePlaceholder}}) {
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token)) {
      text.replace(at, token.size(), placeholder);
    }
  }
  return text;
}

TEST(PolicyText, IsTheTwelveDirectivesIn447Characters) {
  EXPECT_EQ(kPolicyText.size(), 447u);
  EXPECT_THAT(names_of(std::string(kPolicyText)),
              ElementsAre("default-src", "script-src", "style-src", "img-src", "font-src",
                          "media-src", "connect-src", "worker-src", "frame-src", "object-src",
                          "base-uri", "form-action"));
  EXPECT_THAT(
      sources_of(std::string(kPolicyText), "connect-src"),
      ElementsAre("'self'", "ipc:", "http://ipc.localhost", "https:", "wss:", "http://localhost:*",
                  "http://127.0.0.1:*", "ws://localhost:*", "ws://127.0.0.1:*"));
  EXPECT_EQ(serialize_policy(parse_policy(kPolicyText)), kPolicyText);
}

TEST(ParsePolicy, TrimsSkipsEmptyPiecesAndKeepsTheFirstOfARepeatedName) {
  const auto policy = parse_policy("  img-src  a:\tb: ;; ;script-src x; img-src c:;");
  ASSERT_EQ(policy.directives().size(), 2u);
  EXPECT_EQ(policy.directives()[0].name, "img-src");
  EXPECT_THAT(policy.directives()[0].sources, ElementsAre("a:", "b:"));
  EXPECT_EQ(policy.directives()[1].name, "script-src");
  EXPECT_THAT(policy.directives()[1].sources, ElementsAre("x"));
  EXPECT_EQ(serialize_policy(policy), "img-src a: b:; script-src x");
  EXPECT_TRUE(parse_policy("").directives().empty());
}

TEST(PolicyHeaderForPage, FillsEveryPlaceholderInOrderAndNamesEachNonce) {
  const std::vector<CspHash> hashes = {{CspHashKind::Script, "'sha256-s1'"},
                                       {CspHashKind::Style, "'sha256-t1'"},
                                       {CspHashKind::Script, "'sha256-s2'"},
                                       {CspHashKind::Script, "'sha256-s1'"}};
  const auto page = with_placeholders(
      "<style nonce=\"{S}\"></style><script nonce=\"{X}\"></script>"
      "<style nonce=\"{S}\"></style><script nonce=\"{X}\"></script>{S}{S}");

  const auto out = policy_header_for_page(kPolicyText, page, hashes, counting_from(7));

  ASSERT_TRUE(out);
  // Script placeholders are filled first, then the style ones, each left to right.
  EXPECT_EQ(out->body,
            "<style nonce=\"9\"></style><script nonce=\"7\"></script>"
            "<style nonce=\"10\"></style><script nonce=\"8\"></script>1112");
  EXPECT_THAT(
      sources_of(out->csp_header, "script-src"),
      ElementsAre("'self'", "'nonce-7'", "'nonce-8'", "'sha256-s1'", "'sha256-s2'", "'sha256-s1'"));
  // The record's style-src keeps its 'unsafe-inline': the style nonces go into the page only.
  EXPECT_THAT(sources_of(out->csp_header, "style-src"), ElementsAre("'self'", "'unsafe-inline'"));
  EXPECT_THAT(sources_of(out->csp_header, "object-src"), ElementsAre("'none'"));

  const auto strict = policy_header_for_page("style-src 'self'", page, hashes, counting_from(7));
  ASSERT_TRUE(strict);
  EXPECT_EQ(strict->body, out->body);
  EXPECT_THAT(
      sources_of(strict->csp_header, "style-src"),
      ElementsAre("'self'", "'nonce-9'", "'nonce-10'", "'nonce-11'", "'nonce-12'", "'sha256-t1'"));
}

TEST(PolicyHeaderForPage, CreatesMissingDirectivesAndAddsSelfOnlyWhenSomethingIsAdded) {
  struct Case {
    const char* name;
    std::string_view policy;
    std::vector<CspHash> hashes;
    std::string page;
    std::string header;
  };
  const std::vector<Case> cases = {
      {"hash but no script-src",
       "default-src 'none'; style-src 'unsafe-inline'",
       {{CspHashKind::Script, "'sha256-a'"}},
       "<p>",
       "default-src 'none'; style-src 'unsafe-inline'; script-src 'self' 'sha256-a'"},
      {"style nonce into a style-src without 'self'",
       "default-src 'none'; style-src https:",
       {},
       with_placeholders("{S}"),
       "default-src 'none'; style-src https: 'self' 'nonce-1'"},
      {"no style nonce or hash beside 'unsafe-inline', in any case",
       "style-src 'Unsafe-Inline'; script-src 'unsafe-inline'",
       {{CspHashKind::Style, "'sha256-b'"}, {CspHashKind::Script, "'sha256-c'"}},
       with_placeholders("{S}{X}"),
       "style-src 'Unsafe-Inline'; script-src 'unsafe-inline' 'self' 'nonce-1' 'sha256-c'"},
      {"script nonce and style hash, neither directive present",
       "object-src 'none'",
       {{CspHashKind::Style, "'sha256-b'"}},
       with_placeholders("{X}"),
       "object-src 'none'; script-src 'self' 'nonce-1'; style-src 'self' 'sha256-b'"},
      {"nothing to add leaves the policy as it is",
       "default-src 'none'; script-src https:",
       {},
       "<p>",
       "default-src 'none'; script-src https:"},
  };
  for (const auto& c : cases) {
    const auto out = policy_header_for_page(c.policy, c.page, c.hashes, counting_from(1));
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->csp_header, c.header) << c.name;
  }
}

TEST(PolicyHeaderForPage, StartPageGetsAllHashesAndTheNonceOfItsStyleElement) {
  std::vector<std::string> storage;
  for (int i = 0; i < 152; ++i) storage.push_back(fake_hash(i));
  storage.push_back(storage[40]);     // two script files with the same content
  storage.push_back(fake_hash(999));  // the page's inline script
  std::vector<CspHash> hashes;
  for (const auto& s : storage) hashes.push_back({CspHashKind::Script, s});
  const auto page = with_placeholders(
      "<!doctype html><style nonce=\"{S}\">body{background:#111}</style>"
      "<script>boot()</script><script type=\"module\" src=\"/main.js\"></script>");

  const auto out = policy_header_for_page(kPolicyText, page, hashes, system_random_u64);

  ASSERT_TRUE(out);
  std::vector<std::string> expected_scripts = {"'self'"};
  expected_scripts.insert(expected_scripts.end(), storage.begin(), storage.end());
  EXPECT_THAT(sources_of(out->csp_header, "script-src"), ElementsAreArray(expected_scripts));

  EXPECT_THAT(sources_of(out->csp_header, "style-src"), ElementsAre("'self'", "'unsafe-inline'"));
  const std::string before = "<!doctype html><style nonce=\"";
  const std::string after =
      "\">body{background:#111}</style>"
      "<script>boot()</script><script type=\"module\" src=\"/main.js\"></script>";
  ASSERT_TRUE(out->body.starts_with(before) && out->body.ends_with(after)) << out->body;
  const std::string nonce =
      out->body.substr(before.size(), out->body.size() - before.size() - after.size());
  EXPECT_FALSE(nonce.empty());
  EXPECT_EQ(nonce.find_first_not_of("0123456789"), std::string::npos) << nonce;

  // The other ten directives are the record's own.
  auto header = parse_policy(out->csp_header);
  auto record = parse_policy(kPolicyText);
  header.find("script-src")->sources = record.find("script-src")->sources;
  header.find("style-src")->sources = record.find("style-src")->sources;
  EXPECT_EQ(serialize_policy(header), kPolicyText);
  EXPECT_EQ(out->csp_header.size(), 447u + 154u * 54u);
}

TEST(PolicyHeaderForPage, EachResponseDrawsItsOwnNonce) {
  const auto page = with_placeholders("<style nonce=\"{S}\"></style>");
  // Under the record's policy the nonce is in the page alone; under a policy without
  // 'unsafe-inline' the header names the very nonce the page carries.
  for (std::string_view policy : {kPolicyText, std::string_view("style-src 'self'")}) {
    SCOPED_TRACE(policy);
    const auto first = policy_header_for_page(policy, page, {}, system_random_u64);
    const auto second = policy_header_for_page(policy, page, {}, system_random_u64);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->body, second->body);
    if (policy == kPolicyText) {
      EXPECT_EQ(first->csp_header, kPolicyText);
      EXPECT_EQ(second->csp_header, kPolicyText);
      continue;
    }
    for (const auto* out : {&*first, &*second}) {
      const auto nonce_source = sources_of(out->csp_header, "style-src").back();
      const auto nonce = nonce_source.substr(7, nonce_source.size() - 8);
      EXPECT_EQ(out->body, "<style nonce=\"" + nonce + "\"></style>");
    }
  }
}

TEST(PolicyHeaderForPage, NonceIsTheDecimalOfTheDrawnNumber) {
  for (const auto& [drawn, text] :
       {std::pair<std::uint64_t, std::string_view>{0, "0"},
        {1234567890, "1234567890"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"}}) {
    const auto out =
        policy_header_for_page(kPolicyText, std::string(kStyleNoncePlaceholder), {},
                               [drawn = drawn] { return std::optional<std::uint64_t>(drawn); });
    ASSERT_TRUE(out);
    EXPECT_EQ(out->body, text);
  }
}

TEST(PolicyHeaderForPage, FailingRandomSourceGivesNoPage) {
  struct Case {
    const char* name;
    std::string page;
    NonceSource source;
    bool page_made;
  };
  const std::vector<Case> cases = {
      {"fails at once", with_placeholders("{S}"), failing_after(0), false},
      {"fails on the second script nonce", with_placeholders("{X}{X}"), failing_after(1), false},
      {"fails on the style nonce after the script one", with_placeholders("{X}{S}"),
       failing_after(1), false},
      {"no source at all", with_placeholders("{S}"), NonceSource{}, false},
      {"a page without placeholders needs no nonce", "<p>", failing_after(0), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy_header_for_page(kPolicyText, c.page, {}, c.source).has_value(), c.page_made)
        << c.name;
  }
}

TEST(SystemRandom, GivesFreshNumbers) {
  const auto a = system_random_u64();
  const auto b = system_random_u64();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST(PolicyStep, UsesThePageHashesOfTheEmbeddedFiles) {
  static const CspHash common[] = {{CspHashKind::Script, "'sha256-common'"}};
  static const CspHash own[] = {{CspHashKind::Script, "'sha256-own'"}};
  static const PageHashList pages[] = {{"/index.html", own}};
  static const EmbeddedTables tables{{}, {}, {}, 0, common, pages};
  const EmbeddedFiles files(tables);
  const auto page = with_placeholders("{S}");

  const auto step = make_policy_step(std::string(kPolicyText), files, counting_from(5));
  const auto out = step("/index.html", page);

  ASSERT_TRUE(out);
  const auto expected =
      policy_header_for_page(kPolicyText, page, files.page_hashes("/index.html"), counting_from(5));
  EXPECT_EQ(out->body, "5");
  EXPECT_EQ(out->csp_header, expected->csp_header);

  const auto failing = make_policy_step(std::string(kPolicyText), files, failing_after(0));
  EXPECT_FALSE(failing("/index.html", page));
}

}  // namespace
}  // namespace corvane::manifest
