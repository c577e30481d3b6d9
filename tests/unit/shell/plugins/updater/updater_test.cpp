// The updater end to end against a local HTTPS server whose test certificate the client is
// told to trust, with releases signed by the real minisign tool.
#include "shell/plugins/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/base64.h"
#include "shell/plugins/updater/release_record.h"
#include "shell/plugins/updater/update_client.h"
#include "shell/plugins/updater/update_install.h"
#include "update_fixtures.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
using corvane::testing::HttpsServer;
using corvane::testing::MinisignKeyPair;
using corvane::testing::output_of;
using corvane::testing::read_file;
using corvane::testing::TempDir;
using corvane::testing::TestCertificate;
using corvane::testing::with_line;
using corvane::testing::write_file;

// Both executables are shell scripts that print their version, so running the installed file shows
// which one is in place.
const std::string kOldApp = "#!/bin/sh\necho 0.3.8\n";
const std::string kNewApp = "#!/bin/sh\necho 0.3.9\n";

// The trusted comment a release is signed with: its version and this build's platform. A release
// whose comment names another version or platform is refused at install.
std::string release_comment(const std::string& version) {
  return "version:" + version + " platform:" + std::string(current_platform());
}

// The server, certificates and key pairs are built once in Shared for the whole suite. Each test
// gets its own install directory and record counter.
class Updates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared = std::make_unique<Shared>(); }
  static void TearDownTestSuite() { shared.reset(); }

  struct Shared {
    TempDir dir;
    // The document root; files written here are served by both servers.
    fs::path root = dir / "www";
    TestCertificate trusted{dir.path(), "trusted", "DNS:localhost,IP:127.0.0.1"};
    TestCertificate stranger{dir.path(), "stranger", "DNS:localhost,IP:127.0.0.1"};
    TestCertificate elsewhere{dir.path(), "elsewhere", "DNS:elsewhere.example"};
    MinisignKeyPair ours{dir.path(), "ours"};
    MinisignKeyPair theirs{dir.path(), "theirs"};
    std::unique_ptr<HttpsServer> server;
    std::unique_ptr<HttpsServer> misnamed;  // started by the one test that needs it
    std::string good_signature;

    // Publishes the 0.3.9 executable with our signature for this platform, plus a 1 MiB file for
    // the progress test. Both are written before the server starts.
    Shared() {
      fs::create_directory(root);
      write_file(root / "app-0.3.9", kNewApp);
      good_signature = ours.sign(root / "app-0.3.9", release_comment("0.3.9"));
      write_file(root / "big", std::string(1 << 20, 'x'));
      server = std::make_unique<HttpsServer>(root, trusted);
    }
    const HttpsServer& misnamed_server() {
      // The server with the elsewhere certificate starts on first use and is then reused.
      if (!misnamed) misnamed = std::make_unique<HttpsServer>(root, elsewhere);
      return *misnamed;
    }
  };
  static inline std::unique_ptr<Shared> shared;

  // Every test begins with the old executable at mode 0755, so an install has to keep the mode it
  // finds.
  void SetUp() override {
    installed = install_dir / "zenquil-corvane";
    write_file(installed, kOldApp);
    fs::permissions(installed, fs::perms(0755));
  }

  // A release record served at a fresh path; its address.
  std::string serve_record(const std::string& version, const std::string& url,
                           const std::string& signature,
                           std::string platform = std::string(current_platform()),
                           std::string name = {}) {
    nlohmann::json entry = {{"url", url}};
    // An empty signature leaves the field out entirely, which the check then refuses.
    if (!signature.empty()) entry["signature"] = base64_encode(signature);
    nlohmann::json record = {{"version", version},
                             {"notes", "Chamadas mais estáveis"},
                             {"pub_date", "2025-06-01T12:00:00Z"},
                             {"platforms", {{platform, entry}}}};
    // records numbers the files, so each call serves a new path unless a name is given. Passing
    // the same name again replaces the record at the same address.
    if (name.empty()) name = "record-" + std::to_string(++records) + ".json";
    write_file(shared->root / name, record.dump());
    return shared->server->url(name);
  }

  // A release file served at a fresh path, signed with `key` and `comment`; its address
  // and its signature.
  std::pair<std::string, std::string> serve_release(const std::string& content,
                                                    const MinisignKeyPair& key,
                                                    const std::string& comment) {
    const std::string name = "release-" + std::to_string(++records);
    write_file(shared->root / name, content);
    // The signature is made over the file as written. A test that rewrites the file afterwards
    // holds a signature that no longer matches.
    return {shared->server->url(name), key.sign(shared->root / name, comment)};
  }

  // An updater running version 0.3.8 that installs over `installed`, verifies with our public key,
  // and trusts only the trusted test certificate.
  Updater updater_for(std::vector<std::string> endpoints) {
    auto key = parse_minisign_public_key(read_file(shared->ours.pub));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(key);
    UpdaterSettings settings{std::move(endpoints), *key, "passive"};
    return Updater(settings, "0.3.8", installed, trusting(shared->trusted));
  }

  static ClientSettings trusting(const TestCertificate& certificate) {
    ClientSettings client;
    // The certificate file becomes the client's only authority file.
    client.ca_file = certificate.cert.string();
    return client;
  }

  // The installed application is the old one and nothing was left beside it.
  void expect_nothing_installed() {
    EXPECT_EQ(read_file(installed), kOldApp);
    // The directory must hold exactly the executable, so any temporary file left behind fails the
    // check.
    std::vector<fs::path> entries(fs::directory_iterator(install_dir.path()), {});
    EXPECT_EQ(entries, std::vector<fs::path>{installed});
  }

  TempDir install_dir;
  fs::path installed;
  int records = 0;
};

TEST_F(Updates, AGoodUpdateInstallsTheNewExecutable) {
  auto updater = updater_for(
      {serve_record("0.3.9", shared->server->url("app-0.3.9"), shared->good_signature)});
  // check can fail; when it succeeds it holds an optional offer, empty when nothing newer is
  // published. The two ASSERTs test both layers.
  auto offer = updater.check();
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ(offer_json(*offer), nlohmann::json::parse(R"({"version": "0.3.9",
      "currentVersion": "0.3.8", "notes": "Chamadas mais estáveis",
      "date": "2025-06-01T12:00:00Z"})"));

  // Every progress call is recorded. The last one must report the whole file, with its total
  // known.
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  auto downloaded =
      updater.download([&](std::uint64_t received, std::optional<std::uint64_t> total) {
        progress.emplace_back(received, total);
      });
  ASSERT_TRUE(downloaded) << downloaded.error();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, kNewApp.size());
  EXPECT_EQ(progress.back().second, kNewApp.size());
  EXPECT_EQ(read_file(installed), kOldApp);  // downloading installs nothing

  // install puts the verified download in place of the executable.
  auto done = updater.install();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(installed), kNewApp);
  // The replaced executable keeps its mode, runs, and prints the new version.
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(output_of("'" + installed.string() + "'"), "0.3.9\n");
  // No temporary file remains beside the executable after a successful install.
  std::vector<fs::path> entries(fs::directory_iterator(install_dir.path()), {});
  EXPECT_EQ(entries, std::vector<fs::path>{installed});

  // A second install is refused because no downloaded update is left after the first.
  EXPECT_EQ(updater.install().error(),
            "there is no downloaded update to install; download it first");
}

TEST_F(Updates, DownloadAndInstallInOneStep) {
  auto updater = updater_for(
      {serve_record("0.3.9", shared->server->url("app-0.3.9"), shared->good_signature)});
  // Without a prior check there is no offer, so download_and_install refuses.
  EXPECT_EQ(updater.download_and_install().error(),
            "there is no update to download; check for one first");
  ASSERT_TRUE(updater.check());
  auto done = updater.download_and_install();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(installed), kNewApp);
}

TEST_F(Updates, AnInstalledReleaseIsTheCurrentOneUntilTheRestart) {
  const std::string platform(current_platform());
  const std::string record = "installed-record.json";
  // A fixed record name, so the record served at this endpoint can be replaced later in the test.
  const std::string endpoint = serve_record("0.3.9", shared->server->url("app-0.3.9"),
                                            shared->good_signature, platform, record);
  auto updater = updater_for({endpoint});
  ASSERT_TRUE(updater.check());
  ASSERT_TRUE(updater.download_and_install());
  write_file(installed, kOldApp);  // so that a second install would show

  // The endpoint still offers the release just installed.
  auto again = updater.check();
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->has_value());
  EXPECT_EQ(updater.download_and_install().error(),
            "there is no update to download; check for one first");
  EXPECT_EQ(read_file(installed), kOldApp);

  // A newer one is offered over the installed version.
  auto [url, signature] = serve_release(kNewApp, shared->ours, release_comment("0.4.0"));
  serve_record("0.4.0", url, signature, platform, record);
  auto newer = updater.check();
  ASSERT_TRUE(newer) << newer.error();
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->current_version, "0.3.9");
}

TEST_F(Updates, AnInstallRemovesWhatAKilledInstallLeftBesideTheExecutable) {
  // A process number that is free: a child that has ended and been waited for.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  // Reaping the child before its number is used means no running process holds that number.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // The test process's parent is alive while the test runs, so its number stands for an install
  // still in progress.
  const std::string dead = std::to_string(gone), live = std::to_string(::getppid());

  // These names have the form `.<executable>.<pid>.<counter>.tmp` with the ended child's pid, so
  // the install removes them.
  const std::vector<std::string> removed = {".zenquil-corvane." + dead + ".0.tmp",
                                            ".zenquil-corvane." + dead + ".17.tmp"};
  // Each kept name differs from the removed form in one respect: a live pid, another file's name,
  // no counter, no pid at all, text before the pid, or no leading dot.
  const std::vector<std::string> kept = {
      ".zenquil-corvane." + live + ".0.tmp",  // a running install's
      ".config.json." + dead + ".0.tmp",      // another file's
      ".zenquil-corvane." + dead + ".tmp",    // not the writer's name
      ".zenquil-corvane.tmp",
      ".zenquil-corvane.x" + dead + ".0.tmp",
      "zenquil-corvane." + dead + ".0.tmp",
  };
  for (const auto& name : removed) write_file(install_dir / name, kNewApp);
  for (const auto& name : kept) write_file(install_dir / name, "x");

  auto updater = updater_for(
      {serve_record("0.3.9", shared->server->url("app-0.3.9"), shared->good_signature)});
  ASSERT_TRUE(updater.check());
  auto done = updater.download_and_install();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(installed), kNewApp);
  // The stale files are gone after the install, and every other name is untouched.
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(install_dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(install_dir / name)) << name;
}

TEST_F(Updates, NoUpdateIsOfferedForTheRunningOrAnOlderVersion) {
  // The running version, an older one, a pre-release of the running version, and the running
  // version with build metadata (equal under semantic ordering) are all not newer.
  for (const char* version : {"0.3.8", "0.3.7", "0.3.8-rc.1", "0.3.8+rebuild"}) {
    auto updater = updater_for(
        {serve_record(version, shared->server->url("app-0.3.9"), shared->good_signature)});
    auto offer = updater.check();
    ASSERT_TRUE(offer) << version << ": " << offer.error();
    EXPECT_FALSE(offer->has_value()) << version;
    // No offer renders as JSON null.
    EXPECT_EQ(offer_json(*offer), nullptr);
    EXPECT_EQ(updater.download_and_install().error(),
              "there is no update to download; check for one first");
    expect_nothing_installed();
  }
}

TEST_F(Updates, ABadReleaseInstallsNothingAndSaysWhy) {
  const std::string app = shared->server->url("app-0.3.9");
  const std::string& good = shared->good_signature;
  const std::string platform(current_platform());
  // Serves a release signed for 0.3.9, then replaces the file so the signature no longer matches
  // its contents.
  auto [tampered_url, unused] = serve_release(kNewApp, shared->ours, release_comment("0.3.9"));
  write_file(shared->root / tampered_url.substr(tampered_url.rfind('/') + 1),
             "#!/bin/sh\necho 0.6.6\n");
  // Signed with our key, but the trusted comment names 0.3.7 while the record offers it as 0.3.9.
  auto [old_url, old_signature] = serve_release(kOldApp, shared->ours, release_comment("0.3.7"));
  auto [foreign_url, foreign_signature] =
      serve_release(kNewApp, shared->theirs, release_comment("0.3.9"));
  // Signed with our key, but the trusted comment names another platform.
  auto [arm_url, arm_signature] =
      serve_release(kNewApp, shared->ours, "version:0.3.9 platform:linux-riscv64");

  struct Case {
    const char* what;
    std::string record;
    std::string check_error;    // empty: the check offers the update
    std::string install_error;  // what download-and-install answers then
  };
  // Cases with a check error fail at the check; the others pass it and fail at
  // download_and_install. Install errors are matched as prefixes because some append details, such
  // as the key IDs. The last case points the endpoint at the executable instead of a record.
  const Case cases[] = {
      {"a tampered archive", serve_record("0.3.9", tampered_url, good), "",
       "the update's signature does not match the downloaded file"},
      {"another key's signature", serve_record("0.3.9", foreign_url, foreign_signature), "",
       "the update is signed with another key"},
      {"a tampered trusted comment",
       serve_record("0.3.9", app,
                    with_line(good, 2, "trusted comment: " + release_comment("0.4.0"))),
       "", "the trusted comment of the update's signature has been tampered with"},
      {"an old build offered as the new version", serve_record("0.3.9", old_url, old_signature), "",
       "the update's signature was made for another release"},
      {"another platform's build", serve_record("0.3.9", arm_url, arm_signature), "",
       "the update's signature was made for another release"},
      {"a malformed signature", serve_record("0.3.9", app, "untrusted comment: x\n"), "",
       "the update's signature is malformed"},
      {"no signature", serve_record("0.3.9", app, ""),
       "the release 0.3.9 for " + platform + " has no signature, so it cannot be verified", ""},
      {"no build for this platform", serve_record("0.3.9", app, good, "plan9-mips"),
       "the release 0.3.9 has no build for " + platform, ""},
      {"an http:// archive", serve_record("0.3.9", "http://127.0.0.1:1/app", good),
       "the release 0.3.9 for " + platform +
           " is not offered at an https:// address: http://127.0.0.1:1/app",
       ""},
      {"a missing archive", serve_record("0.3.9", shared->server->url("nothing-here"), good), "",
       shared->server->url("nothing-here") + " answered with HTTP status 404"},
      {"a record that is not one", shared->server->url("app-0.3.9"),
       "the release record is invalid: not JSON", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto updater = updater_for({c.record});
    auto offer = updater.check();
    if (!c.check_error.empty()) {
      ASSERT_FALSE(offer);
      EXPECT_EQ(offer.error(), c.check_error);
    } else {
      ASSERT_TRUE(offer) << offer.error();
      ASSERT_TRUE(offer->has_value());
      auto done = updater.download_and_install();
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().rfind(c.install_error, 0), 0u) << done.error();
      // A failed download leaves nothing to install.
      EXPECT_EQ(updater.install().error(),
                "there is no downloaded update to install; download it first");
    }
    // No case changes the executable or leaves a file beside it.
    expect_nothing_installed();
  }
}

TEST_F(Updates, EndpointsAreTriedInTurn) {
  // This endpoint answers 404 and is listed before a good one.
  const std::string missing = shared->server->url("no-record.json");
  const std::string good =
      serve_record("0.3.9", shared->server->url("app-0.3.9"), shared->good_signature);
  // The first endpoint's failure is passed over and the second one's offer is returned.
  auto offer = updater_for({missing, good}).check();
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_TRUE(offer->has_value());

  auto none = updater_for({missing, "http://127.0.0.1:1/latest.json"}).check();
  ASSERT_FALSE(none);
  // When every endpoint fails, their errors are joined with `; ` in the order they were tried.
  EXPECT_EQ(none.error(), missing + " answered with HTTP status 404; " +
                              "only https:// addresses are allowed for updates: "
                              "http://127.0.0.1:1/latest.json");
}

TEST_F(Updates, TheClientTrustsOnlyTheCertificatesItIsGiven) {
  // A 1 MiB size limit, large enough for the small executable.
  const FetchLimits limits{1 << 20, std::chrono::seconds(20)};
  struct Case {
    const char* what;
    std::string url;
    ClientSettings client;
    std::string error;  // empty: fetched
  };
  // Only the first case fetches. The client trusts exactly the authority file it is given, not the
  // system's authorities, and refuses a trusted certificate issued for another host name.
  const Case cases[] = {
      {"the trusted certificate", shared->server->url("app-0.3.9"), trusting(shared->trusted), ""},
      {"a certificate the client does not trust", shared->server->url("app-0.3.9"),
       trusting(shared->stranger), "the certificate of the update server is not trusted"},
      {"a self-signed certificate against the system's authorities",
       shared->server->url("app-0.3.9"), ClientSettings{},
       "the certificate of the update server is not trusted"},
      {"a trusted certificate for another host name", shared->misnamed_server().url("app-0.3.9"),
       trusting(shared->elsewhere), "the certificate of the update server is not trusted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto body = https_get(c.url, limits, c.client);
    if (c.error.empty()) {
      ASSERT_TRUE(body) << body.error();
      EXPECT_EQ(std::string(body->begin(), body->end()), kNewApp);
    } else {
      ASSERT_FALSE(body);
      // Matched as a prefix, so further detail after the message is allowed.
      EXPECT_EQ(body.error().rfind(c.error, 0), 0u) << body.error();
    }
  }
}

TEST_F(Updates, TheClientFetchesOnlyHttpsWithinItsLimits) {
  const ClientSettings client = trusting(shared->trusted);
  const FetchLimits limits{1 << 20, std::chrono::seconds(20)};
  const std::string app = shared->server->url("app-0.3.9");
  // The server's slow path, with the parameters in its query, used against the speed floor in the
  // last case.
  const std::string slow = shared->server->url("slow?size=100&every=0.5");
  // A redirect whose target is a plain http address on the same server.
  const std::string to_http = shared->server->url(
      "redirect?to=http://127.0.0.1:" + std::to_string(shared->server->port()) + "/app-0.3.9");

  struct Case {
    const char* what;
    std::string url;
    FetchLimits limits;
    std::string error;  // empty: fetched
  };
  // An https redirect is followed, while other schemes and a redirect to http are refused. The
  // four-field limits add a floor of 1000 bytes a second; the download is given up after 2 seconds
  // below it.
  const Case cases[] = {
      {"an https redirect", shared->server->url("redirect?to=" + app), limits, ""},
      {"an http:// address", "http://127.0.0.1:1/app", limits,
       "only https:// addresses are allowed for updates: http://127.0.0.1:1/app"},
      {"another scheme", "file:///etc/passwd", limits,
       "only https:// addresses are allowed for updates: file:///etc/passwd"},
      {"a redirect to http://", to_http, limits,
       "refused to follow " + to_http + " to an address that is not https://"},
      {"a file over the size limit", app, FetchLimits{10, std::chrono::seconds(20)},
       app + " is larger than the limit of 10 bytes"},
      {"a server that trickles below the floor", slow,
       FetchLimits{1 << 20, std::chrono::seconds(20), 1000, std::chrono::seconds(2)},
       "the download of " + slow +
           " was given up: fewer than 1000 bytes a second arrived for 2 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto body = https_get(c.url, c.limits, client);
    if (c.error.empty()) {
      ASSERT_TRUE(body) << body.error();
      EXPECT_EQ(std::string(body->begin(), body->end()), kNewApp);
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error(), c.error);
    }
  }
}

TEST_F(Updates, TheClientReportsProgressAndStopsWhenItsCallbackFails) {
  const ClientSettings client = trusting(shared->trusted);
  // A 4 MiB limit leaves room for the 1 MiB file.
  const FetchLimits limits{4 << 20, std::chrono::seconds(20)};
  const std::uint64_t size = 1 << 20;

  std::vector<std::uint64_t> received;
  auto body = https_get(shared->server->url("big"), limits, client,
                        [&](std::uint64_t now, std::optional<std::uint64_t> total) {
                          EXPECT_EQ(total, size);
                          received.push_back(now);
                        });
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->size(), size);
  ASSERT_FALSE(received.empty());
  // Progress counts only grow and end at the full size, and the total is known on every call.
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_EQ(received.back(), size);
  // progress_json reports the counts under downloaded and total.
  EXPECT_EQ(progress_json(received.back(), size),
            (nlohmann::json{{"downloaded", size}, {"total", size}}));

  auto stopped = https_get(
      shared->server->url("big"), limits, client,
      [](std::uint64_t, std::optional<std::uint64_t>) { throw std::runtime_error("page gone"); });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "the download of " + shared->server->url("big") + " was stopped");
}

TEST(UpdateInstall, FindsTheRunningExecutable) {
  // Resolves the path of the process running the tests, which is the unit test binary.
  auto self = running_executable();
  ASSERT_TRUE(self) << self.error();
  EXPECT_EQ(self->filename(), "corvane_unit_tests");
  EXPECT_TRUE(fs::is_regular_file(*self));
}

}  // namespace
}  // namespace corvane::shell
