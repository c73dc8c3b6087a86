// Painting on a 6000 x 4000 layer: 200-point strokes of radius 50 through
// the stroke engine (stamps, the saved copies at the start and the undo
// capture at the end; no view repaint), an airbrush tick, the magic wand by
// colour and a bucket fill of half the layer.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/BenchImages.h"
#include "document/paint/ClickTools.h"
#include "document/paint/PaintKernels.h"
#include "document/paint/StrokeEngine.h"
#include "document/undo/Undo.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::PhotoBitmap;
using bench::kWidth;
using bench::kHeight;

class TBenchHost : public TStrokeHost {
 public:
  explicit TBenchHost(TBitmap Image) : image(std::move(Image)) {}
  TBitmap* LayerImage() override { return &image; }
  TBitmap* LayerAlpha() override { return nullptr; }
  TRect OperationRect() override { return Rect(0, 0, image.Width(), image.Height()); }
  TUndoBmpItem* PushUndo(int, TBitmap* Image, TBitmap* Mask) override {
    undo.Clear();
    return static_cast<TUndoBmpItem*>(undo.Add(TUndoBmpItem::CreateRegion(Image, Mask, TRect{})));
  }
  TBitmap image;
  TUndoList undo{4};
};

void Stroke(benchmark::State& state, TStrokeTool tool) {
  TBenchHost host(PhotoBitmap());
  TStrokeEngine engine(host);
  TStrokeOptions o;
  o.Tool = tool;
  o.Radius = 50;
  o.Pressure = 60;
  MakeBrushTip(o.Tip, 1, 50);
  o.Spacing = 0;
  for (auto _ : state) {
    engine.MouseDown(o, {1000, 1000}, false, false);
    for (int k = 1; k <= 200; ++k) engine.MouseMove({1000 + 10 * k, 1000 + 5 * k}, false);
    engine.MouseUp();
  }
  state.SetLabel("200 mouse moves of 10 x 5 pixels");
}

void BM_BrushStroke(benchmark::State& s) { Stroke(s, TStrokeTool::Brush); }
void BM_BlurStroke(benchmark::State& s) { Stroke(s, TStrokeTool::Blur); }
void BM_SmudgeStroke(benchmark::State& s) { Stroke(s, TStrokeTool::Smudge); }
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmudgeStroke)->Unit(benchmark::kMillisecond);

void BM_AirbrushTick(benchmark::State& state) {
  TBitmap image = PhotoBitmap();
  for (auto _ : state) AirbrushStamp(image, nullptr, 3000, 2000, 50, 60, clRed, 4, Rect(0, 0, kWidth, kHeight));
}
BENCHMARK(BM_AirbrushTick)->Unit(benchmark::kMicrosecond);

void BM_MagicWandByColour(benchmark::State& state) {
  const TBitmap image = PhotoBitmap();
  TBitmap mask;
  for (auto _ : state) MagicWandMask(image, nullptr, {3000, 2000}, 20, true, mask);
}
BENCHMARK(BM_MagicWandByColour)->Unit(benchmark::kMillisecond);

void BM_BucketFillHalf(benchmark::State& state) {
  TBitmap image(kWidth, kHeight);
  for (auto _ : state) {
    state.PauseTiming();
    for (int y = 0; y < kHeight; ++y) {
      std::fill_n(image.ScanLine(y), size_t(kWidth) * 3 / 2, uint8_t(200));
      std::fill_n(image.ScanLine(y) + size_t(kWidth) * 3 / 2, size_t(kWidth) * 3 / 2, uint8_t(10));
    }
    state.ResumeTiming();
    FillLayerAt(image, nullptr, false, {10, 10}, clRed, 0, 100, Rect(0, 0, kWidth, kHeight), nullptr, nullptr);
  }
}
BENCHMARK(BM_BucketFillHalf)->Unit(benchmark::kMillisecond);

}  // namespace
