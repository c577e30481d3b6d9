// The session-token commands against the real Secret Service on an unlocked default
// collection, each checked through libsecret as any other client sees the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "keyring/keyring_probe.h"
#include "native/token_commands.h"
#include "shell/bridge/args.h"
#include "token_app.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// The attribute pair the commands store the token under; the tests find items by this pair, so it
// must match what save_token writes, as the attribute check below confirms.
constexpr std::string_view kService = "app.zenquil.corvane";
constexpr std::string_view kAccount = "ccdvsex-rxuoh-a5";

// Every stored item carrying both attributes; the tests expect one item after a save and an empty
// list after a clear.
std::vector<keyring::StoredItem> token_items() { return keyring::items_with(kService, kAccount); }

// The item's attributes less "xdg:schema", which the keyring daemon gives every item once it
// has reloaded its file.
std::map<std::string, std::string> own_attributes(const keyring::StoredItem& item) {
  // Works on a copy so the caller's item keeps its full map; erasing an absent key does nothing,
  // so items read before and after a daemon reload compare the same.
  auto attributes = item.attributes;
  attributes.erase("xdg:schema");
  return attributes;
}

// Whether any file under `root` holds `bytes`: the token must live in the store alone.
bool any_file_holds(const fs::path& root, std::string_view bytes) {
  // Directory symlinks are not followed by default; a file that cannot be opened reads as empty
  // and so counts as not holding the bytes.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find(bytes) != std::string::npos) return true;
  }
  return false;
}

class TokenKeyring : public ::testing::Test {
 protected:
  // Every assertion needs an open store, so a locked collection stops the test at once; then any
  // item an earlier test left is deleted, so each test starts with none.
  void SetUp() override {
    ASSERT_FALSE(keyring::default_collection_locked())
        << "the default collection is locked: run these suites through ctest, which gives "
           "each group a keyring of its own";
    keyring::delete_items_with(kService, kAccount);
  }

  // Shorthands running each command against this test's own application and throwaway HOME.
  Result<Json> save(const std::string& token) { return native::save_token(home.app, token); }
  Result<Json> load() { return native::load_token(home.app); }
  Result<Json> clear() { return native::clear_token(home.app); }

  TokenApp home;
};

TEST_F(TokenKeyring, SaveLoadAndReplaceKeepOneItemInTheDefaultCollection) {
  auto saved = save("first-token");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->is_null());
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, Json("first-token"));

  // Exactly one item, in the default collection: rfind from position 0 returns 0 only when the
  // object path begins with the collection path and a slash.
  auto items = token_items();
  ASSERT_EQ(items.size(), 1u);
  const std::string first_path = items[0].path;
  EXPECT_EQ(first_path.rfind(keyring::default_collection_path() + "/", 0), 0u) << first_path;
  std::map<std::string, std::string> expected_attributes{{"service", std::string(kService)},
                                                         {"account", std::string(kAccount)}};
  EXPECT_EQ(own_attributes(items[0]), expected_attributes);

  // A second save must update the same item rather than add one, so the object path recorded above
  // must stay the same.
  ASSERT_TRUE(save("second-token").ok());
  loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, Json("second-token"));

  items = token_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, first_path) << "the item was added anew instead of updated";
  EXPECT_EQ(items[0].secret, "second-token");
  EXPECT_EQ(own_attributes(items[0]), expected_attributes);

  // Neither the current nor the replaced token may appear in any file under the throwaway HOME.
  EXPECT_FALSE(any_file_holds(home.home(), "second-token"));
  EXPECT_FALSE(any_file_holds(home.home(), "first-token"));
}

TEST_F(TokenKeyring, StoringAgainKeepsTheLabelAnotherClientGaveTheItem) {
  // An item made the way another client would make it, with a label of its own.
  keyring::put_item(kService, kAccount, "from-elsewhere");
  ASSERT_TRUE(save("ours").ok());

  auto items = token_items();
  ASSERT_EQ(items.size(), 1u);
  // The label from put_item survives, so the save changed only the secret and did not delete and
  // recreate the item.
  EXPECT_EQ(items[0].label, "written by a test");
  EXPECT_EQ(items[0].secret, "ours");
}

TEST_F(TokenKeyring, AnEmptyTokenIsStoredButReadsAsNoToken) {
  // An empty token is a real item with an empty secret, yet load answers null for it as for no
  // item; save and load each remove the legacy file.
  home.write_legacy_file();
  auto saved = save("");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->is_null());
  EXPECT_FALSE(home.legacy_file_exists());

  home.write_legacy_file();
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(loaded->is_null());
  EXPECT_FALSE(home.legacy_file_exists());

  auto items = token_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "");
}

TEST_F(TokenKeyring, ClearWithNothingStoredAnswersNull) {
  // Clearing when no item exists is not an error, and it creates nothing.
  auto cleared = clear();
  ASSERT_TRUE(cleared.ok()) << cleared.error();
  EXPECT_TRUE(cleared->is_null());
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(loaded->is_null());
  EXPECT_TRUE(token_items().empty());
}

TEST_F(TokenKeyring, ClearDeletesTheItem) {
  ASSERT_TRUE(save("to-be-cleared").ok());
  auto cleared = clear();
  ASSERT_TRUE(cleared.ok()) << cleared.error();
  EXPECT_TRUE(cleared->is_null());
  // Gone from the store itself, not only hidden from load.
  EXPECT_TRUE(token_items().empty());
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(loaded->is_null());
}

// What each command does with a "session.token" left by an earlier version.
struct LegacyCase {
  // Used as the case's printed name and as its test-name suffix.
  const char* name;
  std::optional<std::string> stored;  // the item before the command, if any
  // The command under test, given the application only.
  Result<Json> (*command)(shell::App&);
  Json answer;
  // Whether the legacy file must still exist after the command.
  bool file_remains;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

// Inherits TokenKeyring's SetUp, so each case also starts with an open collection and no item.
class LegacyTokenFile : public TokenKeyring, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyTokenFile, IsNeverReadAndOnlyEverRemoved) {
  const auto& c = GetParam();
  if (c.stored) {
    ASSERT_TRUE(save(*c.stored).ok());
  }
  // Written after any save, so the save in setup cannot be what removes it; its content differs
  // from every stored token, so an answer equal to it would show the file had been read.
  home.write_legacy_file("legacy-token-value");

  auto answer = c.command(home.app);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, c.answer);
  EXPECT_EQ(home.legacy_file_exists(), c.file_remains);
}

// Adapters with the signature LegacyCase::command needs; save_new always writes the same token.
Result<Json> save_new(shell::App& app) { return native::save_token(app, "new-token"); }
Result<Json> load(shell::App& app) { return native::load_token(app); }
Result<Json> clear(shell::App& app) { return native::clear_token(app); }

// Only a load that finds a stored token leaves the file in place; every other row expects it
// removed, and no row answers with the file's content.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyTokenFile,
    ::testing::Values(LegacyCase{"LoadWithNoItem", std::nullopt, load, Json(nullptr), false},
                      LegacyCase{"LoadWithAStoredToken", "stored", load, Json("stored"), true},
                      LegacyCase{"Save", std::nullopt, save_new, Json(nullptr), false},
                      LegacyCase{"SaveOverAStoredToken", "stored", save_new, Json(nullptr), false},
                      LegacyCase{"ClearWithNoItem", std::nullopt, clear, Json(nullptr), false},
                      LegacyCase{"Clear", "stored", clear, Json(nullptr), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TokenKeyring, AFolderThatCannotBeCreatedAfterAStoreLeavesTheTokenStored) {
  // A plain file where the first folder of the data path should be, so creating the data folder
  // fails.
  std::ofstream(home.home() / "Library") << "a file where a folder should be";

  auto saved = save("kept-despite-the-folder");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "não foi possível criar " + home.data_dir().string() +
                               ": Not a directory (os error 20)");

  // The save reported the folder error, yet load still finds the token, so the store write came
  // first and was not undone.
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, Json("kept-despite-the-folder"));
}

// Tokens are any text, kept byte for byte.
struct TextCase {
  const char* name;
  std::string text;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TokenText : public TokenKeyring, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TokenText, RoundTripsAsItsUtf8Bytes) {
  const std::string& token = GetParam().text;
  ASSERT_TRUE(save(token).ok());
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(*loaded == Json(token));

  auto items = token_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].secret == token) << "not kept as its UTF-8 bytes alone";
}

// The NUL case passes its length, 12, because a string built from the pointer alone would stop at
// the NUL and keep only "before"; the long case is 64 × 1024 = 65536 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, TokenText,
                         ::testing::Values(TextCase{"NonAscii", "sessão-ção-令牌-🔑-Ωmega"},
                                           TextCase{"WithANulCharacter",
                                                    std::string("before\0after", 12)},
                                           TextCase{"Long", std::string(64 * 1024, 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

// Data another client left in the item that is no UTF-8 text.
class NotUtf8 : public TokenKeyring, public ::testing::WithParamInterface<std::string> {};

TEST_P(NotUtf8, ReadsAsNoTokenAndTheItemStays) {
  // Bytes that are not valid UTF-8 load as no token, the item keeps its bytes untouched, and the
  // legacy file is still removed.
  keyring::put_item(kService, kAccount, GetParam());
  home.write_legacy_file();

  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(loaded->is_null());
  EXPECT_FALSE(home.legacy_file_exists());
  auto items = token_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, GetParam());
}

// Each value breaks UTF-8 in the way its text names; with no name generator, gtest numbers the
// cases.
INSTANTIATE_TEST_SUITE_P(Cases, NotUtf8,
                         ::testing::Values(std::string("\xff\xfe"), std::string("cut short \xc3"),
                                           std::string("surrogate \xed\xa0\x80"),
                                           std::string("overlong \xc0\xaf")));

// The command handler decodes "token" first; a bad argument never reaches the store.
TEST_F(TokenKeyring, AnArgumentErrorTouchesNothing) {
  // A stored token and a legacy file, both of which must survive every bad call.
  ASSERT_TRUE(save("kept").ok());
  home.write_legacy_file();

  struct BadCall {
    shell::InvokeBody body;
    std::string detail;
  };
  // Three ways the token argument can be wrong: a number, a missing key, and a bytes body instead
  // of an object.
  const BadCall calls[] = {
      {Json{{"token", 42}}, "invalid type: integer `42`, expected a string"},
      {Json::object(), "command save_token missing required key token"},
      {shell::Bytes{1, 2, 3},
       "command save_token expected a value for key token but the IPC call used a bytes payload"},
  };
  for (const auto& bad : calls) {
    shell::Invoke call{"save_token", bad.body, &home.app, "main", "main", "", shell::Responder({})};
    auto token = shell::decode_arg<std::string>(call, "token", shell::read_string);
    // Save runs only when decoding succeeds, so an error never reaches the store; the message
    // wraps the decoder's detail with the argument and command names.
    auto answer = token ? save(*token) : Result<Json>(error(token.error()));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "invalid args `token` for command `save_token`: " + bad.detail);
  }

  // The item still holds "kept" and the file remains, so no bad call touched either.
  auto items = token_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "kept");
  EXPECT_TRUE(home.legacy_file_exists());
}

}  // namespace
}  // namespace corvane::testing
