// Serving the largest file of a web build against a bare Brotli decode of the same stream:
// the answer (lookups, decode into a growing buffer, content type, headers) should cost
// within 5 % of the decode alone, and a miss should cost a hash lookup, no decoding.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "manifest/asset_response.h"
#include "tests/runtime_tables.h"

namespace {

using corvane::manifest::AssetResponse;
using corvane::manifest::EmbeddedFiles;

constexpr std::string_view kScriptUrl = "corvane://localhost/assets/index-Dk3Lq9aZ.js";

// A deterministic stand-in for a bundled application script: identifiers, literals and
// punctuation in the proportions of minified code, compressing to about a third.
std::string script_like(std::size_t size) {
  static constexpr const char* kTokens[] = {"function ",
                                            "return ",
                                            "const ",
                                            "let ",
                                            "=>",
                                            "{",
                                            "}",
                                            "(",
                                            ")",
                                            ";",
                                            ",",
                                            ".",
                                            "this.",
                                            "props",
                                            "state",
                                            "useEffect(",
                                            "value",
                                            "null",
                                            "void 0",
                                            "!0",
                                            "!1",
                                            "\"chat\"",
                                            "'call'",
                                            "+",
                                            "&&",
                                            "||",
                                            "?",
                                            ":",
                                            "if(",
                                            "else ",
                                            "for(",
                                            "await ",
                                            "async ",
                                            "new Map",
                                            "Object.assign(",
                                            "document.createElement(",
                                            "e",
                                            "t",
                                            "n",
                                            "r",
                                            "o",
                                            "i",
                                            "a",
                                            "s",
                                            "=",
                                            "==="};
  std::mt19937 random(20240611);  // fully specified by the standard, so the same everywhere
  std::string out;
  out.reserve(size + 64);
  while (out.size() < size) {
    out += kTokens[random() % std::size(kTokens)];
    if (random() % 9 == 0) out += std::to_string(random() % 100000);
    if (random() % 97 == 0) out += '\n';
  }
  out.resize(size);
  return out;
}

struct Setup {
  std::vector<std::uint8_t> script = corvane::testing::bytes_of(script_like(5'323'241));
  std::vector<std::uint8_t> stream = corvane::testing::compress(script);
  corvane::testing::RuntimeTables tables{{
      {"/index.html", corvane::testing::compress(corvane::testing::bytes_of(
                          "<!doctype html><html><body><div id=root></div></body></html>"))},
      {"/assets/index-Dk3Lq9aZ.js", stream},
  }};
  EmbeddedFiles files{tables.tables()};
};

const Setup& setup() {
  static const Setup s;
  return s;
}

void BM_BareDecode(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) {
    // The decoded size given for free and a buffer that needs no zero fill: the floor.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[s.script.size()]);
    std::size_t size = s.script.size();
    if (BrotliDecoderDecompress(s.stream.size(), s.stream.data(), &size, out.get()) !=
        BROTLI_DECODER_RESULT_SUCCESS)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.script.size()));
}

void BM_AnswerLargestFile(benchmark::State& state) {
  const Setup& s = setup();
  const corvane::manifest::HtmlStep no_html = [](std::string_view, std::string) {
    return std::optional<corvane::manifest::HtmlPage>{};
  };
  for (auto _ : state) {
    AssetResponse r = corvane::manifest::answer_asset_request(
        s.files, kScriptUrl, "corvane://localhost", "corvane://localhost", no_html);
    if (r.status != 200 || r.body->size() != s.script.size()) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(r.body->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.script.size()));
}

void BM_Miss(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.files.read_file("/assets/missing-Zz9.js"));
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The machine may be busy with other work: repeat, and compare the fastest runs, which are
// the ones least disturbed.
BENCHMARK(BM_BareDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_AnswerLargestFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_Miss)->Unit(benchmark::kNanosecond)->Repetitions(3)->ComputeStatistics("min", fastest);

// Keeps each benchmark's fastest time per iteration so the ratio can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        seconds_[run.run_name.function_name] =
            run.GetAdjustedRealTime() * unit_seconds(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  static double unit_seconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-9;
      case benchmark::kMicrosecond:
        return 1e-6;
      case benchmark::kMillisecond:
        return 1e-3;
      default:
        return 1.0;
    }
  }
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the two run in turn, so a change in the machine's load hits both alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& t = reporter.seconds_;
  const auto decode = t.find("BM_BareDecode");
  const auto answer = t.find("BM_AnswerLargestFile");
  const auto miss = t.find("BM_Miss");
  if (decode != t.end() && answer != t.end())
    std::printf("answer %.2f ms, bare decode %.2f ms: ratio %.3f (target at most 1.05)\n",
                answer->second * 1e3, decode->second * 1e3, answer->second / decode->second);
  if (miss != t.end())
    std::printf("miss %.0f ns (%.5f of a decode)\n", miss->second * 1e9,
                decode != t.end() ? miss->second / decode->second : 0.0);
  return 0;
}
