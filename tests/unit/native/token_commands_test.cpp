// The session-token commands over an in-memory secret store whose every step can be made to
// fail: the cases the real store cannot produce on demand (access refused, a failed delete)
// and the file handling around the store. The real Secret Service is driven in
// tests/keyring.
#include "native/token_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "token_app.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using shell::Json;

constexpr const char* kNotPersisted =
    "cofre de credenciais indisponível; a sessão não foi persistida";
// What a refusing store says; it must never reach the page.
constexpr const char* kRefused = "org.freedesktop.DBus.Error.AccessDenied: refused";

// One item and the failure, if any, of each step.
struct FakeVault {
  // The single stored secret. An absent item (nullopt) differs from an empty string: read and
  // remove fail on an absent item, while an empty item reads back as "".
  std::optional<std::string> item;
  // Each step checks its own text before it touches item, so a failing step never changes the
  // stored secret, and the text becomes that step's error.
  std::string open_fails, store_fails, read_fails, remove_fails;  // non-empty: fails so
  // Every call to the opener is recorded, even one that open_fails then makes fail. Tests can
  // check which entry was asked for, and also that no entry was opened at all.
  std::vector<std::pair<std::string, std::string>> opened;        // service, account

  // The returned callable captures this vault, so the vault must outlive the opener and every
  // entry it opens.
  platform::SecretEntryOpener opener();
};

// Reads and writes straight through to its vault, so every entry opened from one vault sees the
// same item.
class FakeEntry final : public platform::SecretEntry {
 public:
  explicit FakeEntry(FakeVault& vault) : vault_(vault) {}
  Result<void> store(std::string_view secret) override {
    if (!vault_.store_fails.empty()) return error(vault_.store_fails);
    vault_.item = std::string(secret);
    return success();
  }
  Result<std::string> read() override {
    if (!vault_.read_fails.empty()) return error(vault_.read_fails);
    // Only an absent item fails here. An empty item is returned as "", which the load tests expect
    // to be treated as no usable token.
    if (!vault_.item) return error("no item");
    return *vault_.item;
  }
  Result<void> remove() override {
    if (!vault_.remove_fails.empty()) return error(vault_.remove_fails);
    // Removing an absent item is an error, so a clear of nothing must tolerate this failure (the
    // NoItem case below).
    if (!vault_.item) return error("no item");
    vault_.item.reset();
    return success();
  }

 private:
  // Not owned: the vault lives in the fixture or the test and outlives the entry.
  FakeVault& vault_;
};

platform::SecretEntryOpener FakeVault::opener() {
  // The open is recorded before the failure check, so a refused open still shows up in opened.
  return [this](std::string_view service,
                std::string_view account) -> Result<std::unique_ptr<platform::SecretEntry>> {
    opened.emplace_back(service, account);
    if (!open_fails.empty()) return error(open_fails);
    // Converted explicitly to the base-class pointer so the lambda's declared Result type is met.
    return std::unique_ptr<platform::SecretEntry>(std::make_unique<FakeEntry>(*this));
  };
}

// Each test gets a fresh app home and vault, and each helper call hands the command a new opener
// over the same vault.
class TokenCommands : public ::testing::Test {
 protected:
  Result<Json> save(const std::string& token) {
    return native::save_token(home.app, token, vault.opener());
  }
  Result<Json> load() { return native::load_token(home.app, vault.opener()); }
  Result<Json> clear() { return native::clear_token(home.app, vault.opener()); }

  TokenApp home;
  FakeVault vault;
};

// save, load and clear each open exactly one entry, in that order. Each uses the app's identifier
// as the service and the same fixed account text.
TEST_F(TokenCommands, EveryCommandOpensTheEntryOfTheRecordsIdentifier) {
  TokenApp renamed("org.example.renamed");
  ASSERT_TRUE(native::save_token(renamed.app, "t", vault.opener()).ok());
  ASSERT_TRUE(native::load_token(renamed.app, vault.opener()).ok());
  ASSERT_TRUE(native::clear_token(renamed.app, vault.opener()).ok());

  // Three identical pairs, one per command.
  std::vector<std::pair<std::string, std::string>> expected(
      3, {"org.example.renamed", "ccdvsex-rxuoh-a5"});
  EXPECT_EQ(vault.opened, expected);
}

// name becomes the test's suffix and its printed form, and arrange makes one step of the vault
// fail.
struct StoreFailure {
  const char* name;
  void (*arrange)(FakeVault&);
};
// Lets gtest print the parameter by name in failure messages instead of as raw bytes.
void PrintTo(const StoreFailure& c, std::ostream* os) { *os << c.name; }

class SaveWhenTheStoreFails : public TokenCommands,
                              public ::testing::WithParamInterface<StoreFailure> {};

TEST_P(SaveWhenTheStoreFails, AnswersTheOneTextAndLeavesItemAndFile) {
  vault.item = "earlier";
  home.write_legacy_file();
  // The failure is arranged after the earlier item and the legacy file exist, so the test can show
  // that neither is touched.
  GetParam().arrange(vault);

  auto answer = save("newer");
  ASSERT_FALSE(answer.ok());
  // The whole error must equal the fixed text: the store's own message (kRefused) must not appear
  // in it.
  EXPECT_EQ(answer.error(), kNotPersisted);
  EXPECT_EQ(vault.item, "earlier");
  EXPECT_TRUE(home.legacy_file_exists());
}

// No data folder may appear after a refused save, so nothing on disk changes when the store fails.
TEST_P(SaveWhenTheStoreFails, DoesNotCreateTheDataFolder) {
  GetParam().arrange(vault);
  ASSERT_FALSE(save("newer").ok());
  EXPECT_FALSE(fs::exists(home.data_dir()));
}

// One case fails at opening the entry, the other at storing into it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveWhenTheStoreFails,
    ::testing::Values(
        StoreFailure{"EntryCannotBeOpened", [](FakeVault& v) { v.open_fails = kRefused; }},
        StoreFailure{"AccessRefused", [](FakeVault& v) { v.store_fails = kRefused; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The bound counts the token's UTF-8 bytes; a refused token never reaches the store, so
// neither the stored item nor the legacy file changes.
struct TokenLength {
  const char* name;
  // The exact byte length of the token the test builds.
  std::size_t bytes;
  // Whether save must accept the token (true) or refuse it (false).
  bool stored;
};
void PrintTo(const TokenLength& c, std::ostream* os) { *os << c.name; }

class SaveOfALongToken : public TokenCommands, public ::testing::WithParamInterface<TokenLength> {};

TEST_P(SaveOfALongToken, StoresUpToTheBoundAndRefusesBeyondIt) {
  vault.item = "earlier";
  home.write_legacy_file();
  // "é" is two bytes: an odd bound would split it, so pad the rest with ASCII.
  std::string token;
  while (token.size() + 2 <= GetParam().bytes) token += "\u00e9";
  // Pads any odd remainder with 'x'. For bytes = 5 the loop adds "é" twice (4 bytes) and stops,
  // since 6 > 5; resize then appends one 'x'. For an even bound no 'x' is added.
  token.resize(GetParam().bytes, 'x');

  auto answer = save(token);
  if (GetParam().stored) {
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(vault.item, token);
    // An accepted save removes the legacy file.
    EXPECT_FALSE(home.legacy_file_exists());
  } else {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), kNotPersisted);
    // The length check comes before any entry is opened, so a refused token never reaches the
    // store.
    EXPECT_TRUE(vault.opened.empty());
    EXPECT_EQ(vault.item, "earlier");
    EXPECT_TRUE(home.legacy_file_exists());
  }
}

// The bound itself, one byte over it, and 64 << 20 = 67,108,864 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOfALongToken,
    ::testing::Values(TokenLength{"AtTheBound", native::kMaxTokenBytes, true},
                      TokenLength{"OneByteOver", native::kMaxTokenBytes + 1, false},
                      TokenLength{"SixtyFourMebibytes", std::size_t{64} << 20, false}),
    [](const auto& info) { return std::string(info.param.name); });

// item is what the vault holds before the load, and arrange makes one step fail.
struct NoUsableToken {
  const char* name;
  std::optional<std::string> item;
  void (*arrange)(FakeVault&);
};
void PrintTo(const NoUsableToken& c, std::ostream* os) { *os << c.name; }

class LoadWithoutAUsableToken : public TokenCommands,
                                public ::testing::WithParamInterface<NoUsableToken> {};

// Load answers JSON null both when there is no token and when the store fails. It removes the
// legacy file either way.
TEST_P(LoadWithoutAUsableToken, AnswersNullAndRemovesTheLegacyFile) {
  vault.item = GetParam().item;
  GetParam().arrange(vault);
  home.write_legacy_file();

  auto answer = load();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_FALSE(home.legacy_file_exists());
  // Load never deletes or rewrites the stored item, even an empty one.
  EXPECT_EQ(vault.item, GetParam().item);
}

// An empty item counts as no usable token, just like an absent one. The two failure cases hold a
// real item that the command cannot reach.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadWithoutAUsableToken,
    ::testing::Values(NoUsableToken{"NoItem", std::nullopt, [](FakeVault&) {}},
                      NoUsableToken{"EmptyItem", "", [](FakeVault&) {}},
                      NoUsableToken{"EntryCannotBeOpened", "stored",
                                    [](FakeVault& v) { v.open_fails = kRefused; }},
                      NoUsableToken{"AccessRefused", "stored",
                                    [](FakeVault& v) { v.read_fails = kRefused; }}),
    [](const auto& info) { return std::string(info.param.name); });

// item_after is the item the vault must hold after the clear.
struct ClearFailure {
  const char* name;
  void (*arrange)(FakeVault&);
  std::optional<std::string> item_after;
};
void PrintTo(const ClearFailure& c, std::ostream* os) { *os << c.name; }

class ClearWhenNothingCanBeDeleted : public TokenCommands,
                                     public ::testing::WithParamInterface<ClearFailure> {};

// Clear answers null even when the item is absent, cannot be opened or cannot be deleted, and it
// still removes the legacy file.
TEST_P(ClearWhenNothingCanBeDeleted, AnswersNullAndRemovesTheLegacyFile) {
  GetParam().arrange(vault);
  home.write_legacy_file();

  auto answer = clear();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_FALSE(home.legacy_file_exists());
  EXPECT_EQ(vault.item, GetParam().item_after);
}

// With no item, remove fails with "no item". In the two refused cases the stored item survives.
INSTANTIATE_TEST_SUITE_P(Cases, ClearWhenNothingCanBeDeleted,
                         ::testing::Values(ClearFailure{"NoItem", [](FakeVault&) {}, std::nullopt},
                                           ClearFailure{"EntryCannotBeOpened",
                                                        [](FakeVault& v) {
                                                          v.item = "stored";
                                                          v.open_fails = kRefused;
                                                        },
                                                        "stored"},
                                           ClearFailure{"DeletionRefused",
                                                        [](FakeVault& v) {
                                                          v.item = "stored";
                                                          v.remove_fails = kRefused;
                                                        },
                                                        "stored"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A regular file where the folder "Library" should be.
class TokenCommandsWithoutDataFolder : public TokenCommands {
 protected:
  // A regular file stands at home/Library, so creating the data folder below it fails with the
  // OS's not-a-directory error.
  void SetUp() override { std::ofstream(home.home() / "Library") << "not a folder"; }
  std::string folder_error() const {
    // The expected text: a fixed prefix, the data folder's full path, then the OS message with
    // error number 20.
    return "não foi possível criar " + home.data_dir().string() + ": Not a directory (os error 20)";
  }
};

// The token is stored before the folder step fails. The answer is the folder error, not the fixed
// not-persisted text.
TEST_F(TokenCommandsWithoutDataFolder, SaveKeepsTheStoredTokenAndAnswersTheFolderError) {
  auto answer = save("fresh");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), folder_error());
  EXPECT_EQ(vault.item, "fresh");

  auto loaded = load();  // a token is answered without touching the folder
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, Json("fresh"));
}

// With no token, load must remove the legacy file, and that needs the folder, so the folder error
// is returned.
TEST_F(TokenCommandsWithoutDataFolder, LoadWithoutATokenAnswersTheFolderError) {
  auto answer = load();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), folder_error());
}

// The item is deleted first; only then does the folder step fail.
TEST_F(TokenCommandsWithoutDataFolder, ClearDeletesTheItemThenAnswersTheFolderError) {
  vault.item = "stored";
  auto answer = clear();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), folder_error());
  EXPECT_EQ(vault.item, std::nullopt);
}

// When the shell cannot give a data folder, its own text is passed on after a fixed prefix.
TEST(TokenCommandsDataFolder, AnUnavailableFolderPassesTheShellsTextThrough) {
  class NoFolderApp : public FakeApp {
   public:
    NoFolderApp() : FakeApp(record_with_identifier()) {}
    Result<fs::path> app_data_dir() const override { return error("no home folder"); }
  } app;
  FakeVault vault;

  auto answer = native::save_token(app, "t", vault.opener());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "diretório de dados indisponível: no home folder");
  // The token is already stored before the data folder is asked for.
  EXPECT_EQ(vault.item, "t");
}

// The legacy name is only ever unlinked: whatever else stands there stays.
TEST_F(TokenCommands, ALegacyNameThatIsAFolderIsLeftInPlace) {
  // A directory created at the legacy file's name: unlinking it fails, yet all three commands
  // still succeed.
  fs::create_directories(home.legacy_file());
  ASSERT_TRUE(save("t").ok());
  ASSERT_TRUE(clear().ok());
  ASSERT_TRUE(load().ok());
  EXPECT_TRUE(fs::is_directory(home.legacy_file()));
}

TEST_F(TokenCommands, ALegacyLinkIsRemovedButNotWhatItPointsTo) {
  fs::path target = home.home() / "elsewhere";
  std::ofstream(target) << "kept";
  // The data folder is created first so the link can be placed at the legacy name inside it.
  fs::create_directories(home.data_dir());
  fs::create_symlink(target, home.legacy_file());

  ASSERT_TRUE(clear().ok());
  EXPECT_FALSE(fs::is_symlink(home.legacy_file()));
  // Only the link is removed; the file it points to keeps existing.
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(TokenCommands, LoadAnsweringATokenTouchesNoFile) {
  vault.item = "stored";
  auto answer = load();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json("stored"));
  // Not even the data folder is created when load finds a token.
  EXPECT_FALSE(fs::exists(home.data_dir()));
}

}  // namespace
}  // namespace corvane::testing
