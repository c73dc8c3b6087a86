// The Image menu's colour dialogs' work on a 6000 x 4000 picture: the
// indexed-colour reductions the dialog previews (256 optimised colours with
// diffusion, the web and 16-grey system palettes), the transparent colour's
// snap onto the key, the transparency mask with "Contour progressif", and
// one caption stamp; each on a fresh copy, the copy left out of the time.
#include <benchmark/benchmark.h>

#include <QFont>

#include "bench/BenchImages.h"
#include "bench/BenchQtApp.h"
#include "dialogs/colour/Index.h"
#include "formats/FormatServices.h"
#include "pixel/ColorCount.h"
#include "pixel/GreyMask.h"
#include "pixel/MaskEdgeEffects.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/TextMask.h"

namespace {

const TBitmap& Photo() {
  static const TBitmap photo = bench::PhotoBitmap();
  return photo;
}

template <class F>
void OnCopies(benchmark::State& state, F Work) {
  InstallImageFormatServices();
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    AssignBitmap24(Photo(), work);
    state.ResumeTiming();
    Work(work);
    benchmark::DoNotOptimize(work.ScanLine(0));
  }
}

// "256 couleurs" with diffusion (flags 65).
void BM_IndexOptimised256Diffusion(benchmark::State& state) {
  OnCopies(state, [](TBitmap& b) { ReduceColorCount24(&b, 256, index_rules::OptimisedFlags(256, true), nullptr); });
}
BENCHMARK(BM_IndexOptimised256Diffusion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// "Gris 16 couleurs" (3) and "Web 216 couleurs" (6).
void BM_IndexSystem(benchmark::State& state) {
  const int index = int(state.range(0));
  OnCopies(state, [index](TBitmap& b) { index_rules::ReduceSystem(b, index); });
}
BENCHMARK(BM_IndexSystem)->Arg(3)->Arg(6)->ArgName("palette")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The transparent colour's preview: the colours within 30 snap onto the key.
void BM_TransparentColourPreview(benchmark::State& state) {
  OnCopies(state, [](TBitmap& b) { ReplaceColorRect24(b, 0x808080, 0x808080, 30, WholeImageRect); });
}
BENCHMARK(BM_TransparentColourPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The mask preview: the colour test on the picture itself, then the edge
// effect ("Contour progressif": shrink by 6, blur of 3).
void BM_MaskPreviewProgressiveContour(benchmark::State& state) {
  OnCopies(state, [](TBitmap& b) {
    MaskExcludingColor(b, b, 0x808080, 60, true, WholeImageRect);
    ApplyMaskEdgeEffect(b, TMaskEdgeEffect::ProgressiveContour, false);
  });
}
BENCHMARK(BM_MaskPreviewProgressiveContour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// One caption in a band at the bottom: the band filled, the text's mask
// drawn by Qt and painted through.
void BM_CaptionStamp(benchmark::State& state) {
  bench::WidgetApp();
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  OnCopies(state, [&font](TBitmap& b) {
    const int h = TextExtent("M", font).cy;
    const TRect band{0, b.Height() - h - 2, b.Width(), b.Height()};
    BlendRectWithColor24(b, clBlack, 100, band);
    const TBitmap mask = RenderTextMask("(c) photo 6000 x 4000", font, true);
    PaintColorThroughMask(mask, TRect{0, 0, mask.Width(), mask.Height()}, b, (b.Width() - mask.Width()) / 2,
                          band.Top + 1, band, clWhite, 100);
  });
}
BENCHMARK(BM_CaptionStamp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
