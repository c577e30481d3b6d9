// HTTPS downloads for the updater: certificates and host names are always verified, only
// https:// addresses are fetched (redirects included), and every fetch has a size limit
// and a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace corvane::shell {

// True for "https://" followed by something (the scheme in any case).
bool is_https_url(std::string_view url);

// Bytes received so far and, when the server announced it, the whole size.
using ProgressCallback =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct ClientSettings {
  // A PEM file of certificates trusted instead of the system's; for tests.
  std::optional<std::string> ca_file;
  std::string user_agent = "Zenquil-Corvane-updater";
};

// The file named by CORVANE_UPDATE_CA_FILE, when that is set and not empty.
std::optional<std::string> ca_file_from_environment();

struct FetchLimits {
  std::uint64_t max_bytes;
  std::chrono::seconds timeout;  // for the whole fetch
};

// GETs `url` and answers the body of a 2xx answer. `progress` runs on the calling thread
// while the body arrives; when it throws, the fetch stops.
Result<std::vector<std::uint8_t>> https_get(std::string_view url, const FetchLimits& limits,
                                            const ClientSettings& settings,
                                            const ProgressCallback& progress = {});

}  // namespace corvane::shell
