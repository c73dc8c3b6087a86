// Resizing, distorting and freely transforming a 6000 x 4000 layer: one
// change of the distortion frame up to the repainted view (a real main
// window at its fitted zoom), the applied projective distortion and the
// applied free transform (30 degrees, 80 %), beside ImageMagick's
// "-distort Perspective" and "-distort SRT" with the same bicubic
// interpolation in the same run (their times include reading the PPM;
// BM_ImageMagickReadOnlyForDistortion gives that part alone).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "dialogs/RotSel.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/view/DeformControl.h"
#include "pixel/Transformation.h"
#include "platform/graphics/Bitmap.h"
#include "shell/DistortionGeometry.h"

namespace {

using bench::kHeight;
using bench::kWidth;

// The frame's corners of the distortion measured everywhere here.
const std::array<TPoint, 4> kQuad{TPoint{300, 150}, {5800, 0}, {6000, 4000}, {0, 3600}};

// A photo with a full-size layer over it, the distortion frame up.
TNewImgForm* FrameDocument() {
  static TNewImgForm* doc = [] {
    TMainForm& form = bench::BenchMainForm();
    const TBitmap photo = bench::PhotoBitmap();
    TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
    d->ActivateDocument();
    QApplication::processEvents();
    AddImageLayer("#1", bench::PhotoBitmap(), nullptr, 0, 0);
    form.UpdateCommands();
    QAction* distort = form.findChild<QAction*>(QStringLiteral("MenuCalqueTransformDistort"));
    form.MenuCalqueTransform2Click(distort);
    QApplication::processEvents();
    return d;
  }();
  doc->ActivateDocument();
  return doc;
}

void BM_DistortionFrameChangeToRepaintedView(benchmark::State& state) {
  TNewImgForm* doc = FrameDocument();
  TMainForm& form = bench::BenchMainForm();
  TDeformControl* frame = form.DistortionControl;
  if (!frame) {
    state.SkipWithError("the distortion frame did not start");
    return;
  }
  bench::TPaintCounter painted(doc->Image->viewport());
  int step = 0;
  for (auto _ : state) {
    // A corner dragged by a few pixels, as one drag's end.
    frame->Points[2] = TPoint{kQuad[2].X - (step++ % 2) * 40, kQuad[2].Y};
    const int before = painted.Count;
    form.DistortionChanged(3);
    if (!bench::ProcessUntilPainted(painted, before)) {
      state.SkipWithError("the view did not repaint");
      break;
    }
  }
  state.SetLabel("budget 16 ms, zoom " + std::to_string(doc->Image->Zoom()));
}
BENCHMARK(BM_DistortionFrameChangeToRepaintedView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A fresh full-size layer for each applied transformation.
TLayerItem& FreshLayer() {
  static TLayerItem layer;
  static const TBitmap photo = bench::PhotoBitmap();
  AssignBitmap24(photo, layer.Image);
  layer.Mask.Clear();
  layer.Offset = {0, 0};
  return layer;
}

void BM_ApplyProjectiveDistortion(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TLayerItem& layer = FreshLayer();
    layer.PendingTransform = DistortionTransformation(1, kQuad, kWidth, kHeight);
    state.ResumeTiming();
    layer.ApplyTransformation();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ApplyProjectiveDistortion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ApplyFreeTransform30Degrees80Percent(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TLayerItem& layer = FreshLayer();
    auto t = std::make_unique<TAffineTransformation>();
    BuildRotSelTransformation(*t, kWidth, kHeight, TPoint{0, 0}, 300, 80, 0, 0);
    layer.PendingTransform = std::move(t);
    state.ResumeTiming();
    layer.ApplyTransformation();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ApplyFreeTransform30Degrees80Percent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ImageMagick(benchmark::State& state, const std::string& Args) {
  const std::string cmd = "/usr/bin/convert '" + bench::ForeignPpm().string() + "' " + Args + " null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ImageMagick missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
void BM_ImageMagickReadOnlyForDistortion(benchmark::State& state) { ImageMagick(state, ""); }
BENCHMARK(BM_ImageMagickReadOnlyForDistortion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ImageMagickDistortPerspective(benchmark::State& state) {
  std::string pairs;
  const TPoint s[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
  for (int k = 0; k < 4; ++k)
    pairs += std::to_string(s[k].X) + "," + std::to_string(s[k].Y) + " " + std::to_string(kQuad[k].X) + "," +
             std::to_string(kQuad[k].Y) + " ";
  ImageMagick(state, "-virtual-pixel transparent -filter point -interpolate bicubic +distort Perspective '" + pairs + "'");
}
BENCHMARK(BM_ImageMagickDistortPerspective)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ImageMagickDistortSRT30Degrees80Percent(benchmark::State& state) {
  ImageMagick(state, "-virtual-pixel transparent -filter point -interpolate bicubic +distort SRT '0.8 30'");
}
BENCHMARK(BM_ImageMagickDistortSRT30Degrees80Percent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
