// The formats the updater reads: versions, the release record, the update settings, and
// minisign keys and signatures made by the real minisign tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/app_record.h"
#include "manifest/build_settings.h"
#include "shell/bridge/base64.h"
#include "shell/plugins/updater/minisign_verify.h"
#include "shell/plugins/updater/release_record.h"
#include "shell/plugins/updater/updater_settings.h"
#include "update_fixtures.h"

namespace corvane::shell {
namespace {

using corvane::testing::MinisignKeyPair;
using corvane::testing::read_file;
using corvane::testing::TempDir;
using corvane::testing::with_line;
using corvane::testing::write_file;

// Each pair must compare as less in one direction and greater in the other, so the ordering is
// checked both ways.
TEST(SemanticVersion, OrdersByPrecedence) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  // Pre-releases sort below their release. Numeric identifiers compare by value (2 < 11), even
  // past 64 bits (9 < a 20-digit number), and sort below alphanumeric ones. When one identifier
  // list is a prefix of the other, the shorter one sorts lower (`alpha` < `alpha.1`). Build
  // metadata plays no part.
  const Case cases[] = {
      {"0.3.8", "0.3.9"},
      {"0.3.9", "0.3.10"},  // numbers, not texts
      {"0.3.10", "0.4.0"},
      {"0.9.9", "1.0.0"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-rc.1+build.9", "1.0.0-rc.2+build.1"},
      {"1.0.0-99999999999999999999", "1.0.0-a"},
      {"1.0.0-9", "1.0.0-99999999999999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
    auto lower = manifest::parse_semver(c.lower), higher = manifest::parse_semver(c.higher);
    ASSERT_TRUE(lower && higher);
    EXPECT_EQ((*lower <=> *higher), std::weak_ordering::less);
    EXPECT_EQ((*higher <=> *lower), std::weak_ordering::greater);
  }
  // Builds that differ only in metadata (`+a`, `+b`) are equivalent, which is why the comparison
  // yields a weak ordering.
  EXPECT_EQ((*manifest::parse_semver("1.0.0+a") <=> *manifest::parse_semver("1.0.0+b")),
            std::weak_ordering::equivalent);
}

TEST(SemanticVersion, ParsesPartsAndRefusesWhatIsNoVersion) {
  // Build metadata keeps a leading zero (`05`), while the refusals below reject leading zeros in
  // core numbers and in numeric pre-release identifiers.
  auto full = manifest::parse_semver("1.22.333-rc.1+build.05");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->major, 1u);
  EXPECT_EQ(full->minor, 22u);
  EXPECT_EQ(full->patch, 333u);
  EXPECT_EQ(full->pre, "rc.1");
  EXPECT_EQ(full->build, "build.05");

  // These are refused: fewer or more than three core numbers, a `v` prefix, leading zeros, an
  // empty pre-release or build part, an empty identifier, surrounding spaces, a sign, an
  // underscore, and a major number one past the largest 64-bit value.
  const char* bad[] = {"",         "1",      "1.2",        "1.2.3.4",
                       "v1.2.3",   "01.2.3", "1.02.3",     "1.2.3-",
                       "1.2.3-01", "1.2.3+", "1.2.3-a..b", " 1.2.3",
                       "1.2.3 ",   "1.2.-3", "1.2.3-a_b",  "18446744073709551616.0.0"};
  for (const char* text : bad) EXPECT_EQ(manifest::parse_semver(text), std::nullopt) << text;
}

TEST(ReleaseRecord, ReadsTheRecordOfARelease) {
  // Two platforms, only one of them signed, so both a present and an absent signature are read.
  auto record = parse_release_record(R"({
    "version": "0.3.9", "notes": "Fixes", "pub_date": "2025-06-01T12:00:00Z",
    "platforms": {"linux-x86_64": {"url": "https://u.example/a", "signature": "c2ln"},
                  "linux-aarch64": {"url": "https://u.example/b"}}})");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->version_text, "0.3.9");
  EXPECT_EQ(record->version, *manifest::parse_semver("0.3.9"));
  EXPECT_EQ(record->notes, "Fixes");
  EXPECT_EQ(record->pub_date, "2025-06-01T12:00:00Z");
  ASSERT_EQ(record->platforms.size(), 2u);
  EXPECT_EQ(record->platforms.at("linux-x86_64").url, "https://u.example/a");
  EXPECT_EQ(record->platforms.at("linux-x86_64").signature, "c2ln");
  // An absent signature reads as an empty string, not an error. The updater tests show the check
  // refusing such a release.
  EXPECT_EQ(record->platforms.at("linux-aarch64").signature, "");

  // `notes` and `pub_date` are optional and default to empty and absent. The version and the
  // platforms object are required.
  auto bare = parse_release_record(R"({"version": "1.0.0", "platforms": {}})");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->notes, "");
  EXPECT_EQ(bare->pub_date, std::nullopt);
}

TEST(ReleaseRecord, RefusesMalformedRecordsSayingWhy) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Each expected text is matched as a substring after the common prefix checked below, so only
  // the part that tells the cases apart is listed.
  const Case cases[] = {
      {"", "not JSON"},
      {"[1]", "not a JSON object"},
      {R"({"platforms": {}})", "\"version\" must be a text"},
      {R"({"version": 3, "platforms": {}})", "\"version\" must be a text"},
      {R"({"version": "0.3", "platforms": {}})", "\"0.3\" is not a semantic version"},
      {R"({"version": "1.0.0", "notes": 1, "platforms": {}})", "\"notes\" must be a text"},
      {R"({"version": "1.0.0", "pub_date": "June", "platforms": {}})", "RFC 3339"},
      {R"({"version": "1.0.0"})", "\"platforms\" must be an object"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": "x"}})",
       "platforms.linux-x86_64 must be an object"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {}}})",
       "platforms.linux-x86_64.url must be a text"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://a", "signature": 1}}})",
       "platforms.linux-x86_64.signature must be a text"},
  };
  for (const auto& c : cases) {
    auto record = parse_release_record(c.json);
    ASSERT_FALSE(record) << c.json;
    // rfind starting at position 0 can only match at the very start, so this checks that the error
    // begins with the prefix.
    EXPECT_EQ(record.error().rfind("the release record is invalid: ", 0), 0u) << record.error();
    EXPECT_NE(record.error().find(c.error), std::string::npos) << c.json << ": " << record.error();
  }
}

TEST(ReleaseRecord, AcceptsOnlyRfc3339Dates) {
  // Accepted: lowercase t and z, fractional seconds, numeric offsets, and a leap second on a leap
  // day.
  for (const char* good : {"2025-06-01T12:00:00Z", "2025-06-01t12:00:00z",
                           "2025-06-01T12:00:00.123456+02:00", "2024-02-29T23:59:60-03:30"}) {
    EXPECT_TRUE(is_rfc3339(good)) << good;
  }
  // Refused: a date alone, a time without an offset, a space as separator, Feb 29 in a non-leap
  // year, April 31, month 13, hour 24, a dot with no digits, a one-digit offset hour, trailing
  // text, and a two-digit year.
  for (const char* bad :
       {"", "2025-06-01", "2025-06-01T12:00:00", "2025-06-01 12:00:00Z", "2025-02-29T00:00:00Z",
        "2025-04-31T00:00:00Z", "2025-13-01T00:00:00Z", "2025-06-01T24:00:00Z",
        "2025-06-01T12:00:00.Z", "2025-06-01T12:00:00+2:00", "2025-06-01T12:00:00+02:00x",
        "25-06-01T12:00:00Z"}) {
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
  }
}

// Updater settings with one https endpoint, the given key and a Windows install mode. The refusal
// cases change one field at a time from this base.
nlohmann::ordered_json settings_with(const std::string& pubkey) {
  return {{"endpoints", {"https://updates.example/corvane-updates/latest.json"}},
          {"pubkey", pubkey},
          {"windows", {{"installMode", "passive"}}}};
}

TEST(UpdaterSettings, ReadsTheProjectsOwnKey) {
  // The configured default and the key file in the repository must be the same key.
  const std::string file = read_file(std::string(CORVANE_SOURCE_DIR) + "/manifest/update-key.pub");
  // The configured key is the base64 of the whole key file, comment line included, not of the key
  // line alone.
  EXPECT_EQ(base64_encode(file), manifest::build_settings::kUpdatePubkey);

  auto settings = parse_updater_settings(settings_with(manifest::build_settings::kUpdatePubkey));
  ASSERT_TRUE(settings) << settings.error();
  // Pins the key ID of the repository's key as key_id_text prints it, so a replaced key file fails
  // here.
  EXPECT_EQ(key_id_text(settings->pubkey.key_id), "51EAF5D1D2D2E92D");
  EXPECT_EQ(settings->endpoints,
            std::vector<std::string>{"https://updates.example/corvane-updates/latest.json"});
  EXPECT_EQ(settings->windows_install_mode, "passive");

  // updater_settings reads the `updater` entry among the config's plugins. An empty config has no
  // such entry and gets the error below.
  manifest::Config config{};
  config.plugins = {{"updater", settings_with(manifest::build_settings::kUpdatePubkey)}};
  EXPECT_TRUE(updater_settings(config));
  EXPECT_EQ(updater_settings(manifest::Config{}).error(),
            "invalid update settings: the application record has no \"updater\" settings");
}

TEST(UpdaterSettings, RefusesBadSettingsSayingWhy) {
  const std::string key_line = "RWQt6dLS0fXqUYaiptLLrBN8XwS6s1iob+MinpBrc4sinVUyJz49vmE1";
  // The settings carry the key file as one base64 text, so every key variant below is encoded
  // whole.
  auto key_file = [](const std::string& text) { return base64_encode(text); };
  // Returns a copy with one key replaced, leaving `good` untouched for the next case.
  auto with = [](nlohmann::ordered_json settings, const char* key, nlohmann::ordered_json value) {
    settings[key] = std::move(value);
    return settings;
  };
  // A well-formed key file: an untrusted comment line, the key line, and a final newline.
  const auto good = settings_with(key_file("untrusted comment: k\n" + key_line + "\n"));
  ASSERT_TRUE(parse_updater_settings(good));

  struct Case {
    nlohmann::ordered_json settings;
    const char* error;
  };
  // The cases walk the checks in turn. `endpoints` must be a non-empty array of https texts.
  // `pubkey` must be base64 of a file with a comment line and a key line, and that key line must
  // decode to 42 bytes tagged as Ed25519. `windows` must be an object.
  const std::vector<Case> cases = {
      {nlohmann::ordered_json::array(), "not an object"},
      {with(good, "endpoints", nlohmann::ordered_json::array()), "\"endpoints\" must be"},
      {with(good, "endpoints", "https://a.example"), "\"endpoints\" must be"},
      {with(good, "endpoints", {1}), "every endpoint must be a text"},
      {with(good, "endpoints", {"http://updates.example/latest.json"}),
       "the endpoint http://updates.example/latest.json is not an https:// address"},
      {with(good, "pubkey", nullptr), "\"pubkey\" must be"},
      {with(good, "pubkey", "not base64!"), "\"pubkey\" is not base64"},
      // The bare key line instead of the whole file.
      {with(good, "pubkey", key_file(key_line)), "a comment line and a key line"},
      {with(good, "pubkey", key_file("comment\n" + key_line)), "not an untrusted comment"},
      {with(good, "pubkey", key_file("untrusted comment: k\n%%%%\n")), "not base64"},
      {with(good, "pubkey", key_file("untrusted comment: k\n" + base64_encode("Ed12345678"))),
       "10 bytes instead of 42"},
      {with(good, "pubkey",
            key_file("untrusted comment: k\n" + base64_encode(std::string(42, 'x')))),
       "not Ed25519"},
      {with(good, "windows", "passive"), "\"windows\" must be an object"},
  };
  for (const auto& c : cases) {
    auto settings = parse_updater_settings(c.settings);
    ASSERT_FALSE(settings) << c.settings.dump();
    // Every refusal carries the common prefix, tested with rfind at position 0 as for release
    // records.
    EXPECT_EQ(settings.error().rfind("invalid update settings: ", 0), 0u) << settings.error();
    EXPECT_NE(settings.error().find(c.error), std::string::npos)
        << c.settings.dump() << ": " << settings.error();
  }
}

// Copies the text byte for byte into the form verify_archive takes.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Parses a generated public key file. Throwing turns a parse failure into a test error instead of
// handing back an unset key.
MinisignPublicKey key_of(const MinisignKeyPair& pair) {
  auto key = parse_minisign_public_key(read_file(pair.pub));
  if (!key) throw std::runtime_error(key.error());
  return *key;
}

// The key pairs are created once per suite and held through static pointers, so they outlive
// single tests and are shared by both parameter values. TearDownTestSuite frees them.
class MinisignVerify : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    ours = new MinisignKeyPair(dir->path(), "ours");
    theirs = new MinisignKeyPair(dir->path(), "theirs");
  }
  static void TearDownTestSuite() {
    // The key pairs are deleted before the directory that holds their files.
    delete ours;
    delete theirs;
    delete dir;
  }
  static inline TempDir* dir;
  static inline MinisignKeyPair* ours;
  static inline MinisignKeyPair* theirs;
};

// Each test runs twice: false signs prehashed, true signs in legacy mode. The name generator
// labels the two instances.
INSTANTIATE_TEST_SUITE_P(PrehashedAndLegacy, MinisignVerify, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Prehashed"; });

TEST_P(MinisignVerify, AcceptsWhatMinisignSignedWithOurKey) {
  const bool legacy = GetParam();
  const std::string content = "#!/bin/sh\necho new\n";
  write_file(*dir / "good", content);
  const std::string signature = ours->sign(*dir / "good", "version:1.0.0 platform:x", legacy);
  // The first two base64 characters of the second line show the algorithm tag of the signature.
  EXPECT_EQ(signature.substr(signature.find('\n') + 1, 2), legacy ? "RW" : "RU");  // Ed / ED

  // A successful verification returns the checked bytes and the signed trusted comment, and both
  // are compared here.
  auto verified = verify_archive(bytes_of(content), signature, key_of(*ours));
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(std::string(verified->bytes().begin(), verified->bytes().end()), content);
  EXPECT_EQ(verified->trusted_comment(), "version:1.0.0 platform:x");

  // The untrusted comment is not signed; changing it changes nothing.
  EXPECT_TRUE(verify_archive(bytes_of(content), with_line(signature, 0, "untrusted comment: x"),
                             key_of(*ours)));
}

TEST_P(MinisignVerify, RefusesEveryForgerySayingWhy) {
  const bool legacy = GetParam();
  const std::string content = "the release";
  write_file(*dir / "file", content);
  const std::string good = ours->sign(*dir / "file", "version:1.0.0", legacy);
  const std::string foreign = theirs->sign(*dir / "file", "version:1.0.0", legacy);
  const auto key = key_of(*ours);

  // The trusted comment and global signature of another release signed with our key.
  write_file(*dir / "other", "another release");
  const std::string other = ours->sign(*dir / "other", "version:2.0.0", legacy);
  // Our first two lines joined to the trusted comment and global signature of another file. Each
  // half is validly signed by our key, so only the binding between the two halves can reject this.
  const std::string transplanted = good.substr(0, good.find("\ntrusted comment: ")) +
                                   other.substr(other.find("\ntrusted comment: "));

  std::string flipped_signature = good;
  // Changes one character 30 places into the signature line, past the algorithm and key ID bytes.
  // The line still decodes to the right length, but the signature no longer verifies.
  const std::size_t sig_line = good.find('\n') + 1;
  flipped_signature[sig_line + 30] = flipped_signature[sig_line + 30] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    std::string data;
    std::string signature;
    std::string error;
  };
  // The expected texts are compared whole. A signature made with another key is reported with both
  // key IDs rather than as a mismatch. The three-line case cuts at the second-to-last newline,
  // which drops the global signature line.
  const Case cases[] = {
      {"a changed file", "the releasf", good,
       "the update's signature does not match the downloaded file"},
      {"a longer file", content + "\n", good,
       "the update's signature does not match the downloaded file"},
      {"a changed signature", content, flipped_signature,
       "the update's signature does not match the downloaded file"},
      {"another key's signature", content, foreign,
       "the update is signed with another key (key ID " + key_id_text(key_of(*theirs).key_id) +
           ", expected " + key_id_text(key.key_id) + ")"},
      {"a changed trusted comment", content, with_line(good, 2, "trusted comment: version:9.9.9"),
       "the trusted comment of the update's signature has been tampered with"},
      {"the trusted comment of another of our signatures", content, transplanted,
       "the trusted comment of the update's signature has been tampered with"},
      {"no signature", content, "", "the update has no signature"},
      {"blank signature", content, "\n \n", "the update has no signature"},
      {"three lines", content, good.substr(0, good.rfind('\n', good.size() - 2) + 1),
       "the update's signature is malformed: expected four lines"},
      {"no untrusted comment", content, with_line(good, 0, "comment: x"),
       "the update's signature is malformed: the first line is not an untrusted comment"},
      {"no trusted comment", content, with_line(good, 2, "version:1.0.0"),
       "the update's signature is malformed: the third line is not a trusted comment"},
      {"a signature line that is no base64", content, with_line(good, 1, "RUQ*"),
       "the update's signature is malformed: the signature line is not a base64 signature of 74 "
       "bytes"},
      {"a short signature line", content, with_line(good, 1, base64_encode("EDabcdefgh")),
       "the update's signature is malformed: the signature line is not a base64 signature of 74 "
       "bytes"},
      {"a short global signature", content, with_line(good, 3, base64_encode("short")),
       "the update's signature is malformed: the last line is not a base64 signature of 64 bytes"},
      {"an unknown algorithm", content,
       with_line(good, 1, base64_encode("Xx" + std::string(72, 'a'))),
       "the update's signature is malformed: unknown signature algorithm"},
  };
  for (const auto& c : cases) {
    auto verified = verify_archive(bytes_of(c.data), c.signature, key);
    ASSERT_FALSE(verified) << c.what;
    EXPECT_EQ(verified.error(), c.error) << c.what;
  }
}

TEST_P(MinisignVerify, ToleratesCarriageReturns) {
  const std::string content = "x";
  write_file(*dir / "crlf", content);
  std::string signature = ours->sign(*dir / "crlf", "version:1.0.0", GetParam());
  std::string crlf;
  // Every newline becomes CR LF. Verification must still succeed, so the lines have to be read
  // without their trailing carriage return.
  for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify_archive(bytes_of(content), crlf, key_of(*ours)));
}

}  // namespace
}  // namespace corvane::shell
