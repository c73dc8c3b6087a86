// The artistic filters on a 6000 x 4000 photo-sized 24-bit bitmap, with the
// Filter menu's default values: the colour-pencil recipe (an edge image,
// tone and grid steps, three passes of source strokes decided in order on
// the calling thread and painted in bands of rows, and the merge back)
// beside the other recipes, and the time of each of its steps. Wall time
// is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <chrono>
#include <functional>
#include <random>

#include "pixel/ArtisticFilters.h"
#include "pixel/Convolution.h"
#include "pixel/GreyMask.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PatternOverlays.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Smooth colour gradients with a little noise, like a photograph.
TBitmap Photo() {
  TBitmap b(kWidth, kHeight);
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const int n = int(rng() % 9) - 4;
      row[3 * x] = uint8_t(std::clamp(x * 255 / kWidth + n, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(y * 255 / kHeight + n, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp((x + y) * 255 / (kWidth + kHeight) + n, 0, 255));
    }
  }
  return b;
}

// One recipe run on a fresh copy of the photo each iteration.
void RunArtistic(benchmark::State& state, const std::function<void(TBitmap&, const TBitmap&, TRect)>& Filter) {
  static const TBitmap work = Photo();
  TBitmap graphic = work;
  const TRect rect{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(graphic.Bits(), work.Bits(), size_t(work.ImageSize()));
    SetRandSeed(1);
    state.ResumeTiming();
    Filter(graphic, work, rect);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

void BM_FilterColorPencil(benchmark::State& state) {
  RunArtistic(state, [](TBitmap& g, const TBitmap& w, TRect r) { FilterColorPencil(g, w, 7, r, false); });
}
BENCHMARK(BM_FilterColorPencil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The neighbours of the Artistique menu, at their dialogs' defaults.
void BM_ArtisticNeighbours(benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      state.SetLabel("Crayon noir");
      RunArtistic(state, [](TBitmap& g, const TBitmap& w, TRect r) { FilterBlackPencil(g, w, 39, 1, true, r, false); });
      break;
    case 1:
      state.SetLabel("Fusain");
      RunArtistic(state, [](TBitmap& g, const TBitmap&, TRect r) { FilterCharcoal(g, 30, 170, false, true, r, false); });
      break;
    case 2:
      state.SetLabel("Pastels");
      RunArtistic(state, [](TBitmap& g, const TBitmap&, TRect r) { FilterPastels(g, 8, true, false, r, false); });
      break;
    case 3:
      state.SetLabel("Bande dessinee");
      RunArtistic(state, [](TBitmap& g, const TBitmap&, TRect r) { FilterComics(g, 33, 128, true, true, r, false); });
      break;
    case 4:
      state.SetLabel("Aquarelle");
      RunArtistic(state, [](TBitmap& g, const TBitmap&, TRect r) { FilterAquarelle(g, 1, true, false, r, false); });
      break;
    case 5:
      state.SetLabel("Encre de Chine");
      RunArtistic(state, [](TBitmap& g, const TBitmap&, TRect r) { FilterIndiaInk(g, 7, 70, r, false); });
      break;
    case 6:
      state.SetLabel("Peinture a l'huile");
      RunArtistic(state, [](TBitmap& g, const TBitmap&, TRect r) { FilterOilPaint(g, 2, r, false); });
      break;
  }
}
BENCHMARK(BM_ArtisticNeighbours)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Where the colour pencil's time goes: its steps one by one, in order, each
// on what the step before left (milliseconds per step as counters).
void BM_ColorPencilSteps(benchmark::State& state) {
  const TBitmap work = Photo();
  const TRect rect{0, 0, kWidth, kHeight};
  const int length = std::max(3, kHeight / 100);
  std::map<std::string, double> ms;
  for (auto _ : state) {
    TBitmap graphic = work, E;
    SetRandSeed(1);
    auto step = [&](const char* name, const std::function<void()>& run) {
      const auto t0 = std::chrono::steady_clock::now();
      run();
      ms[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    step("1 edge image", [&] { MakeEdgeImage(graphic, E, 7, true, rect); });
    step("2 stairs", [&] { AntialiasMaskStairs(E, rect, 33); });
    step("3 lighten", [&] { BlendRectWithColor24(graphic, clWhite, 33, rect); });
    step("4 grid", [&] { FilterGrid(graphic, 5, clWhite, 1, false, true, true, false, rect); });
    step("5 scatter", [&] { ScatterPixels24(graphic, 1, 4, rect, false); });
    step("6 soften", [&] { ApplyKernel3x3(&graphic, KernelSoften, 100, rect); });
    step("7 strokes rising", [&] { PaintSourceStrokes(work, graphic, length, 4, 12, 7, true, 0, rect, false); });
    step("8 strokes falling", [&] { PaintSourceStrokes(work, graphic, length, 4, 12, 7, true, 1, rect, false); });
    step("9 strokes across", [&] { PaintSourceStrokes(work, graphic, length, 4, 12, 3, true, 2, rect, false); });
    step("10 edges drawn", [&] { PaintColorThroughMask(E, WholeImageRect, graphic, 0, 0, rect, TColor(0x330000), 37); });
    step("11 saturation", [&] { SaturationRect24(graphic, 77, rect); });
    step("12 merge back", [&] { MergeBitmap24(work, WholeImageRect, graphic, 0, 0, rect, 60 - 3 * 7); });
    benchmark::ClobberMemory();
  }
  for (const auto& [name, total] : ms) state.counters[name] = total / double(state.iterations());
}
BENCHMARK(BM_ColorPencilSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
