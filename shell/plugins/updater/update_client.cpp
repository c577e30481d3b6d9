/*
 * Downloads an update over HTTPS with libcurl into memory. Each download allows only https on the
 * address and on every redirect, verifies the peer and host, requires TLS 1.2 or newer, and
 * enforces a byte cap, a total timeout, a connect timeout and a speed floor. https_get builds one
 * easy handle per call and points the write and progress callbacks at a Transfer on its own stack.
 * The callbacks record in Transfer's flags why they stopped a download, and https_get turns those
 * flags, then the curl code, then the HTTP status into errors, in that order. A test trust file is
 * kept process-wide behind a mutex.
 */
#include "shell/plugins/updater/update_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace corvane::shell {

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// curl_global_init must run before any easy handle exists; the static also remembers a failure, so
// every later fetch fails in the same way.
bool curl_ready() {
  // Once per process; every thread that fetches goes through here first.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The state of one fetch, shared by https_get and both callbacks; it is only touched on the
// calling thread while curl_easy_perform runs.
struct Transfer {
  std::vector<std::uint8_t> body;
  std::uint64_t max_bytes = 0;
  // too_large, out_of_memory and progress_failed tell https_get why a callback stopped the
  // download, since curl itself only reports that a callback aborted.
  bool too_large = false;
  bool out_of_memory = false;
  const ProgressCallback* progress = nullptr;
  // The last received count passed on, so repeated calls with no new bytes are not reported twice.
  std::uint64_t reported = 0;
  bool progress_failed = false;
};

// C callbacks: nothing may be thrown through libcurl.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  // The cap is checked before appending, so body never exceeds max_bytes: with a cap of 100, 60
  // bytes held and a 50-byte chunk, 110 > 100 stops the download.
  if (transfer.body.size() + length > transfer.max_bytes) {
    transfer.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    transfer.body.insert(transfer.body.end(), data, data + length);
  } catch (...) {
    transfer.out_of_memory = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Any return other than length makes curl abort; returning the full length means the chunk was
  // taken.
  return length;
}

int on_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t,
                curl_off_t) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  // The callback is skipped when it is empty, when nothing has arrived yet, or when no new bytes
  // came; a total of 0 means the server gave no size and is passed on as nullopt.
  if (!transfer.progress || !*transfer.progress || received <= 0 ||
      static_cast<std::uint64_t>(received) == transfer.reported) {
    return 0;
  }
  transfer.reported = static_cast<std::uint64_t>(received);
  try {
    std::optional<std::uint64_t> whole;
    if (total > 0) whole = static_cast<std::uint64_t>(total);
    (*transfer.progress)(transfer.reported, whole);
  } catch (...) {
    transfer.progress_failed = true;
    // A non-zero return makes curl abort the download, and progress_failed lets https_get report
    // it as stopped.
    return 1;
  }
  return 0;
}

struct TestTrust {
  std::mutex lock;
  std::optional<std::string> ca_file;
};

// A function-local static, so the mutex and value exist before the first set or read, whatever the
// order of static initialisation.
TestTrust& test_trust() {
  static TestTrust trust;
  return trust;
}

// A timeout of a fetch that was connected and had time left was the speed floor's: the
// connection's own timeout and the whole fetch's are the other two.
bool too_slow(CURL* h, const FetchLimits& limits) {
  // The _T times are in microseconds. connected stays 0 if the TLS handshake never finished, which
  // means the connect timeout fired, and an elapsed time below the whole limit rules out
  // CURLOPT_TIMEOUT_MS. With a 300 s timeout, a stop at 45 s after connecting counts as too slow.
  curl_off_t connected = 0, elapsed = 0;
  curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &connected);
  curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &elapsed);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(limits.timeout);
  return connected > 0 && elapsed < whole.count();
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  return std::equal(scheme.begin(), scheme.end(), url.begin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

void set_test_update_ca_file(std::string pem_file) {
  std::lock_guard hold(test_trust().lock);
  test_trust().ca_file = std::move(pem_file);
}

std::optional<std::string> test_update_ca_file() {
  std::lock_guard hold(test_trust().lock);
  return test_trust().ca_file;
}

Result<std::vector<std::uint8_t>> https_get(std::string_view url, const FetchLimits& limits,
                                            const ClientSettings& settings,
                                            const ProgressCallback& progress) {
  // CURLOPT_URL needs a NUL-terminated string, and the same copy goes into every error text.
  const std::string address(url);
  if (!is_https_url(url)) {
    return error("only https:// addresses are allowed for updates: " + address);
  }
  if (!curl_ready()) return error("the download library could not be initialised");
  CurlEasy curl(curl_easy_init());
  if (!curl) return error("the download library could not be initialised");

  Transfer transfer;
  transfer.max_bytes = limits.max_bytes;
  transfer.progress = &progress;
  // curl writes its detailed message here during perform, so the buffer must live until then;
  // zeroing it first means an empty buffer signals no detail.
  char detail[CURL_ERROR_SIZE] = {};
  const long timeout_ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(limits.timeout).count());

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (settings.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_file->c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // fetches run on worker threads
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  // Connecting gets at most 30 s, or the whole timeout if that is shorter: a 10 s limit gives
  // 10000 ms for both.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeout_ms, 30'000L));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.floor_bytes_per_second));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.floor_seconds.count()));
  // Lets curl refuse a download whose announced size is already over the cap; on_body enforces the
  // cap on the bytes that actually arrive.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  // curl's progress callbacks are off by default; without this line on_progress would never run.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(h);
  const std::string why = detail[0] ? detail : curl_easy_strerror(code);
  // The flags are checked before the curl code because they explain a write error or a callback
  // abort that would otherwise be reported as a plain fetch failure.
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return error(address + " is larger than the limit of " + std::to_string(limits.max_bytes) +
                 " bytes");
  }
  if (transfer.out_of_memory) return error("out of memory while downloading " + address);
  if (transfer.progress_failed) return error("the download of " + address + " was stopped");
  switch (code) {
    case CURLE_OK:
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      return error("the certificate of the update server is not trusted (" + address + "): " + why);
    case CURLE_UNSUPPORTED_PROTOCOL:
      return error("refused to follow " + address + " to an address that is not https://");
    case CURLE_OPERATION_TIMEDOUT:
      if (too_slow(h, limits)) {
        return error("the download of " + address + " was given up: fewer than " +
                     std::to_string(limits.floor_bytes_per_second) +
                     " bytes a second arrived for " + std::to_string(limits.floor_seconds.count()) +
                     " seconds");
      }
      return error(address + " did not answer in time");
    default:
      return error("could not fetch " + address + ": " + why);
  }
  // A 404 or 500 still completes with CURLE_OK, so only a 2xx status returns the body; after
  // redirects, the status is the last answer's.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return error(address + " answered with HTTP status " + std::to_string(status));
  }
  return std::move(transfer.body);
}

}  // namespace corvane::shell
