// "Variation de teinte..." on a 6000 x 4000 24-bit layer: OK's work through
// the real main window (undo copy, tint, confinement, repaint; run as Edit
// > Repeat runs it; goal within 300 ms), the two methods' routines alone,
// the thumbnail's update in the dialog (goal within one 16 ms frame), and
// ImageMagick's nearest commands on the same picture with all cores (its
// time includes reading the 72 MB PPM).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/BenchForeign.h"
#include "bench/BenchMainWindow.h"
#include "dialogs/adjust/Variante.h"
#include "document/selection/SelectionControl.h"
#include "document/window/ImgForm.h"
#include "pixel/ColorUtils.h"
#include "shell/MainForm.h"

namespace {

TNewImgForm* HueDocument() {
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

// The dialog opened on the document with method 1 (range 0) or 2 (range 1).
bool OpenDialog(TMainForm& Form, int Method) {
  QAction* item = Form.findChild<QAction*>(QStringLiteral("MenuReglageVariante"));
  if (!item) return false;
  emit Form.MenuReglage->aboutToShow();
  item->trigger();
  QApplication::processEvents();
  if (!VarianteForm || !VarianteForm->isVisible()) return false;
  VarianteForm->TBN->setValue(200);
  (Method == 1 ? VarianteForm->RB1 : VarianteForm->RB2)->click();
  return true;
}

void BM_HueVariationOk(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  TNewImgForm* doc = HueDocument();
  TSelectionControl* sel = doc->Selection;
  if (sel->Visible()) sel->Hide();
  if (!OpenDialog(form, int(state.range(0)) + 1)) {
    state.SkipWithError("no dialog");
    return;
  }
  // The first OK registers the work for Edit > Repeat, which then runs the
  // same Apply each time.
  VarianteForm->BOk->click();
  QApplication::processEvents();
  form.Undo();
  QApplication::processEvents();
  bench::TPaintCounter painted(doc->Image->viewport());
  for (auto _ : state) {
    const int before = painted.Count;
    form.MenuEditionRepeter->trigger();
    bench::ProcessUntilPainted(painted, before);
    state.PauseTiming();
    form.Undo();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) ? "method 2 (hue)" : "method 1 (colorize)");
}
BENCHMARK(BM_HueVariationOk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HueVariationRoutine(benchmark::State& state) {
  TBitmap layer = bench::ForeignPicture();
  const TRect r{0, 0, layer.Width(), layer.Height()};
  const TColor c = HSVToColor(200, 255, 255);
  for (auto _ : state) {
    HueVariationRect24(layer, c, state.range(0) == 0, r);
    benchmark::DoNotOptimize(layer.ScanLine(0));
  }
  state.SetLabel(state.range(0) ? "method 2 (hue)" : "method 1 (colorize)");
}
BENCHMARK(BM_HueVariationRoutine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HueVariationThumbnail(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  HueDocument();
  if (!OpenDialog(form, int(state.range(0)) + 1)) {
    state.SkipWithError("no dialog");
    return;
  }
  int hue = 0;
  for (auto _ : state) {
    VarianteForm->UpdatePreview(HSVToColor(hue, 255, 255));
    hue = (hue + 37) % 360;
  }
  VarianteForm->BAnnuler->click();
  QApplication::processEvents();
  state.SetLabel(state.range(0) ? "method 2 (hue)" : "method 1 (colorize)");
}
BENCHMARK(BM_HueVariationThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ImageMagick on the same picture, all cores: method 1 as grey, a 12 %
// tint, contrast and saturation; method 2 as the hue channel set in HSB.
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
void BM_ImageMagickHueRead(benchmark::State& s) { ImageMagick(s, ""); }
void BM_ImageMagickColorize(benchmark::State& s) {
  ImageMagick(s, "-colorspace Gray -colorspace sRGB -fill '#00aaff' -colorize 12 -brightness-contrast 0x17 "
                 "-modulate 100,133");
}
void BM_ImageMagickSetHue(benchmark::State& s) {
  ImageMagick(s, "-colorspace HSB -channel R -evaluate set 55.5% +channel -colorspace sRGB");
}
#define MAGICK(B) BENCHMARK(B)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)
MAGICK(BM_ImageMagickHueRead);
MAGICK(BM_ImageMagickColorize);
MAGICK(BM_ImageMagickSetHue);

}  // namespace
