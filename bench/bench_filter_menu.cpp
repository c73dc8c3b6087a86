// The Filter menu's direct commands on a 6000 x 4000 24-bit layer through
// the whole road of the real main window (undo copy, routine, confinement,
// repaint of the view), on the whole layer and inside an elliptic
// selection: "Flou", "Plus net", "Niveau de gris", "Sépia", "Flou
// artistique", "Craquelure", "Diffusion". Beside them the routines alone
// where the recipe is one call (the road's share is the difference; goal
// at most 60 ms) and ImageMagick's nearest operation on the same picture
// with all cores (its time includes reading the 72 MB PPM: BM_ImageMagickRead
// is that part alone).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/BenchForeign.h"
#include "bench/BenchMainWindow.h"
#include "document/selection/SelectionControl.h"
#include "document/window/ImgForm.h"
#include "pixel/Blurs.h"
#include "pixel/Convolution.h"
#include "pixel/PixelFilters.h"
#include "shell/MainForm.h"

namespace {

TNewImgForm* FilterDocument() {
  static TNewImgForm* doc = [] {
    TMainForm& form = bench::BenchMainForm();
    TNewImgForm* d = form.NewImageWindow(&bench::ForeignPicture(), nullptr, "", 3, 16777216);
    d->ActivateDocument();
    QApplication::processEvents();
    return d;
  }();
  doc->ActivateDocument();
  return doc;
}

// Range 0: the whole layer; 1: inside an ellipse over most of it.
void Road(benchmark::State& state, const char* Item) {
  TMainForm& form = bench::BenchMainForm();
  TNewImgForm* doc = FilterDocument();
  QAction* action = form.findChild<QAction*>(QString::fromLatin1(Item));
  if (!doc || !action) {
    state.SkipWithError("no document or no item");
    return;
  }
  TSelectionControl* sel = doc->Selection;
  if (state.range(0) == 1) {
    sel->SetShape(ssEllipse);
    sel->SetInverted(false);
    sel->SetSelRect(TRect{300, 200, 5700, 3800});
    sel->Show();
  } else if (sel->Visible()) {
    sel->Hide();
  }
  emit form.MenuFiltre->aboutToShow();
  for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
  bench::TPaintCounter painted(doc->Image->viewport());
  for (auto _ : state) {
    const int before = painted.Count;
    action->trigger();
    bench::ProcessUntilPainted(painted, before);
    state.PauseTiming();
    form.Undo();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  if (sel->Visible()) sel->Hide();
  state.SetLabel(state.range(0) ? "ellipse" : "whole layer");
}

void BM_RoadFlou(benchmark::State& s) { Road(s, "MenuFiltreFlou"); }
void BM_RoadPlusNet(benchmark::State& s) { Road(s, "MenuFiltreDurcir"); }
void BM_RoadNiveauDeGris(benchmark::State& s) { Road(s, "MenuFiltreGris"); }
void BM_RoadSepia(benchmark::State& s) { Road(s, "MenuFiltreTeinteSepia"); }
void BM_RoadFlouArtistique(benchmark::State& s) { Road(s, "MenuFiltreFlouArt"); }
void BM_RoadCraquelure(benchmark::State& s) { Road(s, "MenuTextureCraquelure"); }
void BM_RoadDiffusion(benchmark::State& s) { Road(s, "MenuFiltreDiffusion"); }
#define ROAD(B) BENCHMARK(B)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()
ROAD(BM_RoadFlou);
ROAD(BM_RoadPlusNet);
ROAD(BM_RoadNiveauDeGris);
ROAD(BM_RoadSepia);
ROAD(BM_RoadFlouArtistique);
ROAD(BM_RoadCraquelure);
ROAD(BM_RoadDiffusion);

// The routines alone on a copy of the same picture.
template <class F>
void Routine(benchmark::State& state, F Work) {
  TBitmap layer = bench::ForeignPicture();
  const TRect r{0, 0, layer.Width(), layer.Height()};
  for (auto _ : state) {
    Work(layer, r);
    benchmark::DoNotOptimize(layer.ScanLine(0));
  }
}
void BM_RoutineFlou(benchmark::State& s) {
  Routine(s, [](TBitmap& L, const TRect& R) { Blur3x3(&L, R); });
}
void BM_RoutinePlusNet(benchmark::State& s) {
  Routine(s, [](TBitmap& L, const TRect& R) { ApplyKernel3x3(&L, KernelSharpen, 100, R); });
}
void BM_RoutineNiveauDeGris(benchmark::State& s) {
  Routine(s, [](TBitmap& L, const TRect& R) { GrayscaleRect24(L, R); });
}
void BM_RoutineSepia(benchmark::State& s) {
  Routine(s, [](TBitmap& L, const TRect& R) {
    GrayscaleRect24(L, R);
    ChannelGammaRect24(L, R, 1.2, 1.0, 0.5);
  });
}
void BM_RoutineFlouArtistique(benchmark::State& s) {
  Routine(s, [](TBitmap& L, const TRect& R) { GaussianBlur(&L, R, 7.0); });
}
BENCHMARK(BM_RoutineFlou)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RoutinePlusNet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RoutineNiveauDeGris)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RoutineSepia)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RoutineFlouArtistique)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ImageMagick on the same picture, all cores.
void ImageMagick(benchmark::State& state, const std::string& Operation) {
  const std::string cmd = "/usr/bin/convert '" + bench::ForeignPpm().string() + "' " + Operation + " null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ImageMagick missing or failed");
      break;
    }
    state.SetIterationTime(bench::SecondsSince(t0));
  }
}
void BM_ImageMagickRead(benchmark::State& s) { ImageMagick(s, ""); }
void BM_ImageMagickBlur(benchmark::State& s) { ImageMagick(s, "-blur 1x1"); }
void BM_ImageMagickConvolveSharpen(benchmark::State& s) {
  ImageMagick(s, "-morphology Convolve '3x3: -1,-2,-1 -2,28,-2 -1,-2,-1' ");
}
void BM_ImageMagickGray(benchmark::State& s) { ImageMagick(s, "-colorspace Gray"); }
void BM_ImageMagickSepia(benchmark::State& s) { ImageMagick(s, "-sepia-tone 80%"); }
void BM_ImageMagickGaussian7(benchmark::State& s) { ImageMagick(s, "-gaussian-blur 0x7"); }
#define MAGICK(B) BENCHMARK(B)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)
MAGICK(BM_ImageMagickRead);
MAGICK(BM_ImageMagickBlur);
MAGICK(BM_ImageMagickConvolveSharpen);
MAGICK(BM_ImageMagickGray);
MAGICK(BM_ImageMagickSepia);
MAGICK(BM_ImageMagickGaussian7);

}  // namespace
