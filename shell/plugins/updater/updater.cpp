/*
 * Finds, fetches, verifies and installs a newer release of the running application.
 * check_for_update asks each endpoint in turn for a release record; offer_from turns the first
 * record that parses into an offer, or into no offer when the release is not newer.
 * download_update fetches the offered file, checks its minisign signature and then checks that the
 * signed trusted comment names this release and platform. Updater keeps the offer of the last
 * check and then the archive of the last download, guarded by one mutex. Calls must come in that
 * order: check, then download, then install.
 */
#include "shell/plugins/updater/updater.h"

#include <string>
#include <utility>
#include <vector>

#include "manifest/app_record.h"
#include "shell/bridge/base64.h"
#include "shell/plugins/updater/release_record.h"
#include "shell/plugins/updater/update_install.h"

namespace corvane::shell {

namespace {

// The words of a trusted comment, split at spaces and tabs.
bool comment_has(std::string_view comment, std::string_view word) {
  // Each piece between single spaces or tabs is compared whole, so "version:0.3.9" does not match
  // "version:0.3.90". Two separators in a row give an empty piece, which matches no word.
  while (!comment.empty()) {
    const auto end = comment.find_first_of(" \t");
    if (comment.substr(0, end) == word) return true;
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return false;
}

Result<std::optional<UpdateOffer>> offer_from(std::string_view body,
                                              const manifest::SemVer& current,
                                              std::string_view current_text) {
  auto record = parse_release_record(body);
  if (!record) return Error{record.error()};
  // An equal or older release is a success with no offer, not an error, so check_for_update stops
  // at this endpoint.
  if ((record->version <=> current) != std::weak_ordering::greater) {
    return std::optional<UpdateOffer>();
  }
  const std::string platform(current_platform());
  const std::string release = "the release " + record->version_text + " for " + platform;
  // Records are keyed by platform; an endpoint without a build for ours counts as failed, and the
  // next endpoint is tried.
  auto entry = record->platforms.find(platform);
  if (entry == record->platforms.end()) {
    return error("the release " + record->version_text + " has no build for " + platform);
  }
  if (!is_https_url(entry->second.url)) {
    return error(release + " is not offered at an https:// address: " + entry->second.url);
  }
  if (entry->second.signature.empty()) {
    return error(release + " has no signature, so it cannot be verified");
  }
  // The record carries the signature file base64-encoded; its decoded bytes become
  // offer.signature.
  auto signature = base64_decode(entry->second.signature);
  if (!signature) return error(release + " has a signature that is not base64");

  UpdateOffer offer;
  offer.version = record->version_text;
  offer.current_version = std::string(current_text);
  offer.notes = record->notes;
  offer.date = record->pub_date;
  offer.platform = platform;
  offer.url = entry->second.url;
  offer.signature.assign(signature->begin(), signature->end());
  return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace

Result<std::optional<UpdateOffer>> check_for_update(const UpdaterSettings& settings,
                                                    std::string_view current_version,
                                                    const ClientSettings& client,
                                                    const UpdaterLimits& limits) {
  // The running version is parsed before anything is fetched, because no endpoint could make up
  // for an unparsable version.
  auto current = manifest::parse_semver(current_version);
  if (!current) {
    return error("the running version \"" + std::string(current_version) +
                 "\" is not a semantic version");
  }
  if (settings.endpoints.empty()) return error("no update endpoint is configured");
  // Collects every endpoint's error, joined by "; ", for the case where none answers.
  std::string failures;
  for (const auto& endpoint : settings.endpoints) {
    auto body = https_get(endpoint,
                          {limits.max_record_bytes, limits.record_timeout,
                           limits.floor_bytes_per_second, limits.floor_seconds},
                          client);
    // A failed fetch and an unusable record take the same path, so either one moves on to the next
    // endpoint.
    Result<std::optional<UpdateOffer>> answer =
        body ? offer_from(
                   std::string_view(reinterpret_cast<const char*>(body->data()), body->size()),
                   *current, current_version)
             : Result<std::optional<UpdateOffer>>(Error{body.error()});
    // The first success decides, whether it holds an offer or not; later endpoints are not asked.
    if (answer) return answer;
    if (!failures.empty()) failures += "; ";
    failures += answer.error();
  }
  // Reached only when every endpoint failed; because the list is not empty, failures is not empty
  // either.
  return error(failures);
}

Result<VerifiedArchive> download_update(const UpdateOffer& offer, const MinisignPublicKey& key,
                                        const ClientSettings& client,
                                        const ProgressCallback& progress,
                                        const UpdaterLimits& limits) {
  // Uses the archive limits (512 MiB and 30 minutes by default) rather than the much smaller
  // record limits.
  auto body = https_get(offer.url,
                        {limits.max_archive_bytes, limits.archive_timeout,
                         limits.floor_bytes_per_second, limits.floor_seconds},
                        client, progress);
  if (!body) return Error{body.error()};
  auto verified = verify_archive(std::move(*body), offer.signature, key);
  if (!verified) return verified;
  const std::string& comment = verified->trusted_comment();
  // A valid signature alone is not enough: the trusted comment is signed too. Requiring both words
  // refuses a genuine build of another version or platform offered under this one.
  if (!comment_has(comment, "version:" + offer.version) ||
      !comment_has(comment, "platform:" + offer.platform)) {
    return error("the update's signature was made for another release (its trusted comment is \"" +
                 comment + "\", expected version:" + offer.version + " platform:" + offer.platform +
                 ")");
  }
  return verified;
}

nlohmann::json offer_json(const std::optional<UpdateOffer>& offer) {
  if (!offer) return nullptr;
  // Only what the page shows; platform, url and signature stay inside the updater.
  return {
      {"version", offer->version},
      {"currentVersion", offer->current_version},
      {"notes", offer->notes},
      {"date", offer->date ? nlohmann::json(*offer->date) : nlohmann::json(nullptr)},
  };
}

nlohmann::json progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  return {{"downloaded", downloaded},
          {"total", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}};
}

Updater::Updater(UpdaterSettings settings, std::string current_version,
                 std::filesystem::path installed_executable, ClientSettings client,
                 UpdaterLimits limits)
    : settings_(std::move(settings)),
      current_version_(std::move(current_version)),
      installed_(std::move(installed_executable)),
      client_(std::move(client)),
      limits_(limits) {}

Result<std::optional<UpdateOffer>> Updater::check() {
  std::lock_guard lock(mutex_);
  auto answer = check_for_update(settings_, current_version_, client_, limits_);
  if (!answer) return answer;
  // A kept download survives only when the new offer points to the same url. A check that finds no
  // offer, or a different url, discards it. A failed check returns above and leaves both offer and
  // download as they were.
  if (!offer_ || !*answer || offer_->url != (*answer)->url) downloaded_.reset();
  offer_ = *answer;
  return answer;
}

Result<void> Updater::download(const ProgressCallback& progress) {
  std::lock_guard lock(mutex_);
  return download_locked(progress);
}

Result<void> Updater::install() {
  std::lock_guard lock(mutex_);
  return install_locked();
}

Result<void> Updater::download_and_install(const ProgressCallback& progress) {
  std::lock_guard lock(mutex_);
  // Both steps run under one lock, so no check can replace the offer between the download and the
  // install.
  if (auto done = download_locked(progress); !done) return done;
  return install_locked();
}

// The caller holds mutex_.
Result<void> Updater::download_locked(const ProgressCallback& progress) {
  if (!offer_) return error("there is no update to download; check for one first");
  auto verified = download_update(*offer_, settings_.pubkey, client_, progress, limits_);
  if (!verified) return Error{verified.error()};
  // Replaces an earlier download; a failed download returns before this line and leaves any
  // earlier verified archive in place.
  downloaded_.emplace(std::move(*verified));
  return success();
}

Result<void> Updater::install_locked() {
  if (!downloaded_) return error("there is no downloaded update to install; download it first");
  auto installed = install_update(*downloaded_, installed_);
  if (!installed) return installed;
  // Installed once; the same release is neither offered nor installed again.
  current_version_ = offer_->version;
  downloaded_.reset();
  offer_.reset();
  return success();
}

}  // namespace corvane::shell
