// The record is built at every start while the main thread waits; it should cost well
// under a millisecond.
#include <benchmark/benchmark.h>

#include "manifest/app_record.h"

namespace {

void BM_GeneratedContext(benchmark::State& state) {
  static const corvane::manifest::EmbeddedTables tables{};
  for (auto _ : state) {
    auto record = corvane::manifest::generated_context(corvane::manifest::EmbeddedFiles(tables));
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_GeneratedContext);

}  // namespace

BENCHMARK_MAIN();
