// shell/plugins/updater: self-update, from the release record and its signature to the
// installed file.
//
// The self-update operations the updater family offers pages: check, download, install,
// and download-and-install. Every failure is a Result with a text the page can show.
//
// A release is signed with minisign; its trusted comment must name the release, e.g.
//   minisign -S -m zenquil-corvane -t "version:0.3.9 platform:linux-x86_64"
// so that a signed build of one release cannot be offered as another (an old build as a
// new version, or one processor's build to another).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/plugins/updater/minisign_verify.h"
#include "shell/plugins/updater/update_client.h"
#include "shell/plugins/updater/updater_settings.h"

namespace corvane::shell {

struct UpdateOffer {
  std::string version;  // as the release record writes it
  std::string current_version;
  std::string notes;
  std::optional<std::string> date;
  std::string platform;
  std::string url;
  std::string signature;  // the text of the .minisig file
};

struct UpdaterLimits {
  std::uint64_t max_record_bytes = 1 << 20;
  std::chrono::seconds record_timeout{30};
  std::uint64_t max_archive_bytes = std::uint64_t{512} << 20;
  std::chrono::seconds archive_timeout{30 * 60};
  // Both fetches give up when fewer than 1 KiB a second arrives for 30 seconds in a row.
  std::uint64_t floor_bytes_per_second = 1024;
  std::chrono::seconds floor_seconds{30};
};

// Asks each endpoint in turn for its release record; the first that answers one decides.
// No offer (nullopt) unless the release is newer than `current_version`.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterSettings& settings,
                                                    std::string_view current_version,
                                                    const ClientSettings& client,
                                                    const UpdaterLimits& limits = {});

// Downloads the offered file and verifies its signature with `key`.
Result<VerifiedArchive> download_update(const UpdateOffer& offer, const MinisignPublicKey& key,
                                        const ClientSettings& client,
                                        const ProgressCallback& progress = {},
                                        const UpdaterLimits& limits = {});

// The page's view: null when there is no update, else
// {"version", "currentVersion", "notes", "date" (text or null)}.
nlohmann::json offer_json(const std::optional<UpdateOffer>& offer);
// {"downloaded": bytes so far, "total": whole size or null}.
nlohmann::json progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total);

// What a page's sequence of calls works on: the offer of its last check, then the file its
// download verified. Operations may come from several threads; they run one at a time.
// Once an update is installed its version is the current one: the process runs the old
// file until it restarts, but nothing offers or installs the same release again.
class Updater {
 public:
  Updater(UpdaterSettings settings, std::string current_version,
          std::filesystem::path installed_executable, ClientSettings client = {},
          UpdaterLimits limits = {});

  Result<std::optional<UpdateOffer>> check();
  // Downloads and verifies the update of the last check, and keeps it for install().
  Result<void> download(const ProgressCallback& progress = {});
  // Installs what download() kept.
  Result<void> install();
  Result<void> download_and_install(const ProgressCallback& progress = {});

 private:
  Result<void> download_locked(const ProgressCallback& progress);
  Result<void> install_locked();

  const UpdaterSettings settings_;
  std::string current_version_;
  const std::filesystem::path installed_;
  const ClientSettings client_;
  const UpdaterLimits limits_;

  std::mutex mutex_;
  std::optional<UpdateOffer> offer_;
  std::optional<VerifiedArchive> downloaded_;
};

}  // namespace corvane::shell
