// The text formatter as a slider's label update calls it: 10 000 formats of
// a three-placeholder text per iteration, kept far under a 16 ms frame.
#include <benchmark/benchmark.h>

#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

void BM_FormatText10000(benchmark::State& state) {
  const std::string format = "Largeur : %d  Hauteur : %d  (%.2f dpi)";
  for (auto _ : state) {
    size_t total = 0;
    for (int i = 0; i < 10000; ++i) total += FormatText(format, i, 10000 - i, i * 0.25).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_FormatText10000)->Unit(benchmark::kMillisecond);

void BM_ResetTexts(benchmark::State& state) {
  for (auto _ : state) ResetTextsForTesting();
}
BENCHMARK(BM_ResetTexts)->Unit(benchmark::kMicrosecond);

}  // namespace
