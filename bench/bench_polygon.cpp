// Antialiased polygon fills over a 6000 x 4000 photo-sized bitmap: a star of
// 100 spikes (200 vertices) spanning nearly the whole picture, as a large
// lasso selection or a shape tool would give. Wall time is reported: the fill
// runs in row bands on the thread pool.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "pixel/Pixel24.h"
#include "pixel/Polygon24.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

TFloatPointArray Star() {
  TFloatPointArray p;
  for (int k = 0; k < 200; ++k) {
    const double r = k % 2 ? 0.45 : 0.995;
    const double a = 2 * std::numbers::pi * k / 200 + 0.01;
    p.push_back({kWidth / 2 + r * (kWidth / 2) * std::cos(a), kHeight / 2 + r * (kHeight / 2) * std::sin(a)});
  }
  return p;
}

TBitmap& Canvas() {
  static TBitmap b = [] {
    TBitmap w;
    NewBitmap24(w, kWidth, kHeight, clWhite);
    return w;
  }();
  return b;
}

// Argument: 0 even-odd, 1 non-zero winding.
void BM_FillPolygonStar(benchmark::State& state) {
  TBitmap& b = Canvas();
  const TFloatPointArray star = Star();
  const bool winding = state.range(0) != 0;
  for (auto _ : state) FillPolygon(b, star, clBlue, winding, true, 50, WholeImageRect);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_FillPolygonStar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same star stroked 5 pixels wide (outline grown, non-zero fill).
void BM_StrokeOutlineStar(benchmark::State& state) {
  TBitmap& b = Canvas();
  TPolygon24 p;
  p.AddPoints(Star());
  for (auto _ : state) {
    const TPolygon24 stroke = p.StrokeOutline(5);
    stroke.Fill(b, clRed);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_StrokeOutlineStar)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
