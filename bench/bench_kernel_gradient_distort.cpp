// The custom kernel, gradient, texture, distortion and tube work on a
// 6000 x 4000 layer, with ImageMagick on the same picture in the same run
// (its times include reading the PPM; BM_ImageMagickReadOnly gives that part
// alone). The distortions run through their dialogs on a fake main window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <QSlider>
#include <memory>
#include <type_traits>

#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "bench/BenchQtApp.h"
#include "controls/DlgMain.h"
#include "dialogs/filters/Lens.h"
#include "dialogs/filters/Spir.h"
#include "dialogs/filters/Trapez.h"
#include "dialogs/filters/TubeDlg.h"
#include "pixel/Convolution.h"
#include "pixel/Gradients.h"
#include "pixel/MainFormServices.h"
#include "pixel/NoiseTextures.h"
#include "pixel/Pixel24.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kHeight;
using bench::kWidth;
// Times pixel operations in three ways. The kernel, gradient, texture and tube benchmarks draw
// straight onto one shared layer that is never reset, so each pass starts from what the previous
// one left. The distortion dialogs reach their bitmaps through a services object that is installed
// before the form is built and replaced by the previous one after the loop. The ImageMagick
// benchmarks start an external command and report the wall time measured around it.
const TRect kWhole{0, 0, kWidth, kHeight};

TBitmap& Layer() {
  static TBitmap layer = bench::PhotoBitmap();
  return layer;
}
const TBitmap& Photo() {
  static const TBitmap photo = bench::PhotoBitmap();
  return photo;
}

// The weights are the outer product of 1,2,3,2,1 with itself, so they add up to 9 * 9 = 81.
// Dividing by that sum keeps flat areas unchanged: 200 * 81 / 81 = 200. Changing a weight means
// changing Divisor and the kernel text in BM_ImageMagickConvolve5x5 too.
std::unique_ptr<TFilterMatrix> Kernel5x5() {
  auto m = std::make_unique<TFilterMatrix>(5, 5);
  const int v[25] = {1, 2, 3, 2, 1, 2, 4, 6, 4, 2, 3, 6, 9, 6, 3, 2, 4, 6, 4, 2, 1, 2, 3, 2, 1};
  for (int i = 0; i < 25; ++i) m->Values[size_t(i)] = v[i];
  m->Divisor = 81;
  return m;
}

void BM_CustomKernel5x5(benchmark::State& state) {
  const auto m = Kernel5x5();
  for (auto _ : state) {
    ApplyFilterMatrix(&Layer(), m.get(), 100, kWhole, 0);
    // Makes the compiler treat the pixels written to the layer as observed, so the work cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
}
// The fixed count stops the library from choosing its own number of passes over this large
// picture.
BENCHMARK(BM_CustomKernel5x5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Runs convert through the shell with Args placed between the input and the output. The null:
// output discards the result, so no encoding or writing is timed, but the start of the process is.
void ImageMagick(benchmark::State& state, const std::string& Args) {
  const std::string cmd = "/usr/bin/convert '" + bench::ForeignPpm().string() + "' " + Args + " null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      // SkipWithError does not leave the loop by itself, so the break has to follow it.
      state.SkipWithError("ImageMagick missing or failed");
      break;
    }
    // Needed by UseManualTime at each registration. The work happens in a child process, which
    // this process's own CPU time would not show.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
void BM_ImageMagickReadOnly(benchmark::State& state) { ImageMagick(state, ""); }
BENCHMARK(BM_ImageMagickReadOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_ImageMagickConvolve5x5(benchmark::State& state) {
  // The scale flag ! normalises the kernel to a sum of 1, which matches the divisor 81 of
  // Kernel5x5.
  ImageMagick(state, "-define convolve:scale=! -morphology Convolve '5x5:1,2,3,2,1,2,4,6,4,2,3,6,9,6,3,2,4,6,4,2,1,2,3,2,1'");
}
BENCHMARK(BM_ImageMagickConvolve5x5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_ImageMagickImplode(benchmark::State& state) { ImageMagick(state, "-implode 0.5"); }
BENCHMARK(BM_ImageMagickImplode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_ImageMagickSwirl(benchmark::State& state) { ImageMagick(state, "-swirl 90"); }
BENCHMARK(BM_ImageMagickSwirl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_ImageMagickResizeSpline1000x800(benchmark::State& state) {
  // The ! forces the exact size. Without it the 3:2 picture would keep its shape and shrink to
  // 1000x667. The Spline filter is set after the first resize, so it applies to the enlargement
  // only.
  ImageMagick(state, "-resize 1000x800! -filter Spline -resize 6000x4000!");
}
BENCHMARK(BM_ImageMagickResizeSpline1000x800)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_GradientNoise20(benchmark::State& state) {
  for (auto _ : state) {
    DrawGradient(Layer(), clBlack, 80, clWhite, 40, 2, kWhole);
    AddGrayNoise24(Layer(), 20, kWhole);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GradientNoise20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TextureScale100Relief50(benchmark::State& state) {
  // Built before the loop, so the time covers only the texture step and the relief kernel that
  // follows it.
  TBitmap texture = bench::NoiseBitmap(256, 256, 3);
  for (auto _ : state) {
    ApplyTextureReliefScaled(texture, Layer(), kWhole, 1.0, 50);
    ApplyKernel3x3(&Layer(), KernelRelief, 50, kWhole);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TextureScale100Relief50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The main window as the distortion dialogs see it: a layer with alpha.
struct TBenchServices : TMainFormServices {
  // The bitmaps are mutable because the const accessors below hand out non-const pointers to them.
  mutable TBitmap Colour = bench::PhotoBitmap();
  mutable TBitmap Alpha{kWidth, kHeight, TPixelFormat::pf24bit};
  // Empty until the first PushUndo, so a caller must push before it reads OperationImage or
  // OperationAlpha.
  mutable TBitmap Before, BeforeAlpha;
  void BeginProgress(const std::string&, bool) override {}
  void EndProgress() override {}
  // Keeps no undo history: it copies the current colour and alpha into the Before pair, which the
  // Operation accessors return as the source. Each push overwrites the previous copy.
  bool PushUndo(uint8_t, const std::string&) override {
    AssignBitmap24(Colour, Before);
    AssignBitmap24(Alpha, BeforeAlpha);
    return true;
  }
  TBitmap* ActiveLayerBitmap() const override { return &Colour; }
  TBitmap* ActiveLayerAlpha() const override { return &Alpha; }
  TBitmap* OperationImage() const override { return &Before; }
  TBitmap* OperationAlpha() const override { return &BeforeAlpha; }
  TRect GetOperationRect() const override { return kWhole; }
  bool LayerHasAlpha() const override { return true; }
  bool ImageHasAlpha(bool) const override { return true; }
};

// A static, so the pointer given to SetMainFormServices stays valid between benchmarks. Each
// bitmap takes 6000 * 4000 * 3 = 72 MB at 24 bits, about 288 MB once the Before pair is filled.
TBenchServices& Services() {
  static TBenchServices services;
  return services;
}

template <class TForm>
void BM_DistortApplyWithAlpha(benchmark::State& state) {
  // Qt needs the application object before any widget, so this comes before the form.
  bench::WidgetApp();
  TMainFormServices* previous = SetMainFormServices(&Services());
  TForm form;
  // The discarded branch is not instantiated for the other forms, so they need no TB1 member. They
  // run with their initial settings.
  if constexpr (std::is_same_v<TForm, TTrapezForm>) form.TB1->setValue(60);
  for (auto _ : state) form.Apply();
  SetMainFormServices(previous);
}
BENCHMARK_TEMPLATE(BM_DistortApplyWithAlpha, TTrapezForm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_TEMPLATE(BM_DistortApplyWithAlpha, TLensForm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_TEMPLATE(BM_DistortApplyWithAlpha, TTwirlForm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The thumbnail's re-render after a slider release (the source at most
// twice the preview box).
template <class TForm>
void BM_DistortThumbnailRender(benchmark::State& state) {
  bench::WidgetApp();
  TMainFormServices* previous = SetMainFormServices(&Services());
  TForm form;
  // The source is prepared once outside the loop, which leaves only the rendering in the measured
  // time.
  form.BuildPreviewSource();
  for (auto _ : state) form.RenderPreview();
  SetMainFormServices(previous);
}
BENCHMARK_TEMPLATE(BM_DistortThumbnailRender, TTrapezForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_DistortThumbnailRender, TLensForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_DistortThumbnailRender, TTwirlForm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Tube(benchmark::State& state) {
  TTubePlacement p;
  auto image = std::make_shared<TBitmap>(bench::NoiseBitmap(1000, 800, 5));
  auto mask = std::make_shared<TBitmap>(1000, 800, TPixelFormat::pf24bit);
  // A row holds 1000 pixels of three bytes, hence 3000. The ramp runs over bytes, not pixels, so
  // the channels of one pixel differ: pixel 85 gets 255, 0 and 1.
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 3000; ++x) mask->ScanLine(y)[x] = uint8_t(x % 256);
  p.Image = image;
  p.Mask = mask;
  // The mode comes from the Arg values of the registration, so 0, 1 and 2 are reported as separate
  // results.
  p.Mode = int(state.range(0));
  p.Scale = 20;
  for (auto _ : state) {
    PlaceTube(p, Layer(), nullptr, kWhole);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Tube)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"mode"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
