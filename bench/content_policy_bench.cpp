// One HTML response's policy step as the start page gets it: the policy parsed, the page
// scanned for both placeholders, one nonce drawn and the ~8.8 kB header written.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "manifest/content_policy.h"
#include "manifest/nonce_placeholders.h"

namespace {

using corvane::manifest::CspHash;
using corvane::manifest::CspHashKind;

void BM_StartPageResponse(benchmark::State& state) {
  std::vector<std::string> storage;
  for (int i = 0; i < 154; ++i) {
    auto digest = std::to_string(i);
    digest.insert(0, 43 - digest.size(), 'Q');
    storage.push_back("'sha256-" + digest + "='");
  }
  std::vector<CspHash> hashes;
  for (const auto& s : storage) hashes.push_back({CspHashKind::Script, s});

  // About the size of the start page: a splash style block and one inline script.
  std::string page = "<!doctype html><html><head><style nonce=\"";
  page += corvane::manifest::kStyleNoncePlaceholder;
  page += "\">";
  page.append(2500, 's');
  page += "</style><script>";
  page.append(438, 'j');
  page += "</script></head><body><div id=\"app\"></div></body></html>";

  for (auto _ : state) {
    auto out = corvane::manifest::policy_header_for_page(
        corvane::manifest::kPolicyText, page, hashes, corvane::manifest::system_random_u64);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StartPageResponse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
