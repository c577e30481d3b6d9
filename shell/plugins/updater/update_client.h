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

// A PEM file whose certificates the shell's updater trusts instead of the system's. Only
// test executables set it, once, before the application starts; the product never does,
// so nothing in its environment can replace the trust store of its updates.
void set_test_update_ca_file(std::string pem_file);
std::optional<std::string> test_update_ca_file();

struct FetchLimits {
  std::uint64_t max_bytes;
  std::chrono::seconds timeout;  // for the whole fetch
  // A fetch that brings fewer than `floor_bytes_per_second` a second for `floor_seconds`
  // in a row is given up: a server that trickles would otherwise hold it for the whole
  // timeout.
  std::uint64_t floor_bytes_per_second = 1024;
  std::chrono::seconds floor_seconds{30};
};

// GETs `url` and answers the body of a 2xx answer. `progress` runs on the calling thread
// while the body arrives; when it throws, the fetch stops.
Result<std::vector<std::uint8_t>> https_get(std::string_view url, const FetchLimits& limits,
                                            const ClientSettings& settings,
                                            const ProgressCallback& progress = {});

}  // namespace corvane::shell
