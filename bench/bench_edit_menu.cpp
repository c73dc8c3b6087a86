// The Edit menu's waits on 6000 x 4000 layers in the real main window:
// "Copier" (the current layer, with its alpha) and "Copier avec fusion" of a
// three-layer document, until the clipboard holds the image; "Coller" as a
// new layer; a fade preview at 50 % over the whole layer (the blend of the
// two stored planes, and the repaint); the cut-out's background detection on
// a photo-like object over a plain background, beside ImageMagick's fuzzy
// flood fill from the four edges of the same picture; and a preview of an
// outline and fill of a large ellipse.
#include <benchmark/benchmark.h>

#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <cstdint>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "dialogs/edit/Att.h"
#include "dialogs/edit/CR.h"
#include "dialogs/edit/Detour.h"
#include "dialogs/edit/Detourage.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = bench::kWidth, H = bench::kHeight;

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

// A photo background and two full-size layers above it, the top one with an
// alpha of a few opaque bands; the top layer is current.
TNewImgForm* ThreeLayers() {
  TMainForm& form = bench::BenchMainForm();
  const TBitmap photo = bench::PhotoBitmap(W, H);
  TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
  d->ActivateDocument();
  QApplication::processEvents();
  AddImageLayer("#1", bench::NoiseBitmap(W, H, 7), nullptr, 0, 0);
  TBitmap image, mask;
  NewBitmap24(image, W, H, 0x3060C0);
  NewBitmap24(mask, W, H, clWhite);
  for (int y = 0; y < H; ++y)
    if ((y / 400) % 2 == 0) std::memset(mask.ScanLine(y), 0, size_t(3 * W));
  AddImageLayer("#2", image, &mask, 0, 0);
  QApplication::processEvents();
  return d;
}

void BM_EditCopyLayer(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  ThreeLayers();
  QAction* item = form.EditAction(state.range(0) ? "MenuEditionCopierFusion" : "MenuEditionCopier");
  for (auto _ : state) {
    form.MenuEditionCopierClick(item);
    QApplication::processEvents();
  }
  if (!ClipboardData().ClipboardIsOurs()) state.SkipWithError("the clipboard does not hold the copy");
  state.SetLabel(state.range(0) ? "merged, 3 layers; goal 0.3 s" : "current layer with alpha; goal 0.3 s");
  bench::CloseAllDocuments();
}
BENCHMARK(BM_EditCopyLayer)->Arg(0)->Arg(1)->ArgName("merged")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_EditPasteAsNewLayer(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  TNewImgForm* d = ThreeLayers();
  form.MenuEditionCopierClick(form.EditAction("MenuEditionCopier"));
  QApplication::processEvents();
  QAction* item = form.EditAction("MenuEditionCollerSel");
  const int layers = Doc(d).Layers.Count();
  for (auto _ : state) {
    form.MenuEditionCollerSelClick(item);
    QApplication::processEvents();
    state.PauseTiming();
    if (Doc(d).Layers.Count() != layers + 1) {
      state.SkipWithError("no layer pasted");
      break;
    }
    form.Undo();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel("layer with alpha; goal 0.3 s");
  bench::CloseAllDocuments();
}
BENCHMARK(BM_EditPasteAsNewLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A fade after a blur of the whole photo layer: each step is the slider let
// go at 50 % (or 49 %, so every step changes the value) and the view's repaint.
void BM_EditFadePreview50(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  const TBitmap photo = bench::PhotoBitmap(W, H);
  TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
  d->ActivateDocument();
  QApplication::processEvents();
  form.FilterCommandClick(form.BtnFlou);
  QApplication::processEvents();
  form.MenuAttenuerClick(form.MenuAttenuer);
  TAttenuerForm* f = form.AttenuerForm;
  if (!f || !f->isVisible()) {
    state.SkipWithError("the fade dialog did not open");
    bench::CloseAllDocuments();
    return;
  }
  QApplication::processEvents();
  bench::TPaintCounter paints;
  int i = 0;
  for (auto _ : state) {
    const int before = paints.Count;
    f->TBN->setValue((i++ & 1) ? 49 : 50);
    emit f->TBN->sliderReleased();
    if (!bench::ProcessUntilPainted(paints, before)) {
      state.SkipWithError("the view was not repainted");
      break;
    }
  }
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  QApplication::processEvents();
  state.SetLabel("blend + repaint; goal 100 ms");
  bench::CloseAllDocuments();
}
BENCHMARK(BM_EditFadePreview50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// ---- The cut-out ---------------------------------------------------------------

constexpr uint8_t kBackground = 235;

double BackgroundFound(const TBitmap& Mask);

// A photo-like ellipse (gradients with grain) over a light grey background
// with a little grain of its own, as a photographed object on a plain sheet.
const TBitmap& CutOutPicture() {
  static const TBitmap picture = [] {
    TBitmap b = bench::PhotoBitmap(W, H);
    std::mt19937 rng(5);
    const double ax = 0.4 * W, ay = 0.4 * H;
    for (int y = 0; y < H; ++y) {
      uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < W; ++x) {
        const double dx = (x - W / 2.0) / ax, dy = (y - H / 2.0) / ay;
        if (dx * dx + dy * dy <= 1) continue;
        const uint8_t v = uint8_t(kBackground + int(rng() % 5) - 2);
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
    }
    return b;
  }();
  return picture;
}

// The dialog on the whole layer (no selection), no edge effect, the
// default tolerance (12) from all four edges; each step is "Aperçu" on a
// changed setting: the layer copied into the preview, the detection and the
// checkerboard drawn through the mask.
void BM_EditCutOutPreview(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  TNewImgForm* d = form.NewImageWindow(&CutOutPicture(), nullptr, "", 3, 16777216);
  d->ActivateDocument();
  QApplication::processEvents();
  form.MenuEditionDetourageClick(form.EditAction("MenuEditionDetourage"));
  TDetourForm* f = form.DetourForm;
  if (!f || !f->isVisible()) {
    state.SkipWithError("the cut-out dialog did not open");
    bench::CloseAllDocuments();
    return;
  }
  f->RGEffet->SetItemIndex(int(state.range(0)));
  f->RBAll->setChecked(true);
  QApplication::processEvents();
  for (auto _ : state) {
    f->Dirty = true;
    f->BApercuClick();
    QApplication::processEvents();
  }
  const bool found = f->OutputMask.GetPixelColor(0, 0) == clWhite && f->OutputMask.GetPixelColor(W / 2, H / 2) == clBlack;
  state.counters["background_found"] = BackgroundFound(f->OutputMask);
  state.counters["optimised"] = f->CBOptimised->isChecked();
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  QApplication::processEvents();
  if (!found) state.SkipWithError("background not found");
  state.SetLabel(state.range(0) ? "dialog preview, edge effect \"Lissage\"" : "dialog preview, no edge effect");
  bench::CloseAllDocuments();
}
BENCHMARK(BM_EditCutOutPreview)->Arg(0)->Arg(1)->ArgName("effect")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The share of the true background (outside the ellipse) a mask marks white.
double BackgroundFound(const TBitmap& Mask) {
  const double ax = 0.4 * W, ay = 0.4 * H;
  int64_t background = 0, found = 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t* m = Mask.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const double dx = (x - W / 2.0) / ax, dy = (y - H / 2.0) / ay;
      if (dx * dx + dy * dy <= 1) continue;
      ++background;
      found += m[3 * x] == 255;
    }
  }
  return background ? double(found) / double(background) : 0;
}

// The detection routine alone, on the same picture. A fill that reaches the
// nesting limit stops spreading; the next edge line starts another, so the
// share found is counted beside the time.
void BM_EditCutOutDetection(benchmark::State& state) {
  const TBitmap& picture = CutOutPicture();
  TBitmap input, output;
  NewBitmap24(input, W, H, clBlack);
  NewBitmap24(output, W, H, clBlack);
  int answer = 0;
  for (auto _ : state) {
    answer = CutOutByTolerance(picture, input, 12, true, true, state.range(0) != 0, TRect{0, 0, W, H}, output);
    benchmark::ClobberMemory();
  }
  if (answer < 0) state.SkipWithError("refused");
  state.counters["background_found"] = BackgroundFound(output);
  std::string label = state.range(0) ? "tolerance 12, four edges, optimised" : "tolerance 12, four edges";
  if (answer == 1) label += ", nesting limit reached";
  state.SetLabel(label);
}
BENCHMARK(BM_EditCutOutDetection)->Arg(0)->Arg(1)->ArgName("optimised")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The routine's fixed share: on noise every edge line's fill stops at its
// first pixels, so what remains is the output mask's setting up.
void BM_EditCutOutNothingToFill(benchmark::State& state) {
  const TBitmap picture = bench::NoiseBitmap(W, H, 3);
  TBitmap input, output;
  NewBitmap24(input, W, H, clBlack);
  NewBitmap24(output, W, H, clBlack);
  for (auto _ : state) {
    CutOutByTolerance(picture, input, 0, true, true, false, TRect{0, 0, W, H}, output);
    benchmark::ClobberMemory();
  }
  state.SetLabel("noise, tolerance 0");
}
BENCHMARK(BM_EditCutOutNothingToFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same picture as a binary PPM for ImageMagick, written once.
const fs::path& CutOutPpm() {
  static const fs::path file = [] {
    fs::path f = fs::temp_directory_path() / ("brw-bench-cutout-" + std::to_string(::getpid()) + ".ppm");
    std::ofstream out(f, std::ios::binary);
    out << "P6\n" << W << " " << H << "\n255\n";
    std::string row(size_t(3 * W), '\0');
    for (int y = 0; y < H; ++y) {
      const uint8_t* s = CutOutPicture().ScanLine(y);
      for (int x = 0; x < W; ++x) {
        row[size_t(3 * x)] = char(s[3 * x + 2]);
        row[size_t(3 * x + 1)] = char(s[3 * x + 1]);
        row[size_t(3 * x + 2)] = char(s[3 * x]);
      }
      out.write(row.data(), std::streamsize(row.size()));
    }
    std::atexit([] { fs::remove(CutOutPpm()); });
    return f;
  }();
  return file;
}

// ImageMagick's process time: the read alone, and the read with the flood
// fill from the four edges (a one-pixel border of the background colour,
// flooded from a corner at a fuzz of 12/255, then shaved off) and its mask.
void ImageMagickCutOut(benchmark::State& state, bool Fill) {
  std::string cmd = "/usr/bin/convert '" + CutOutPpm().string() + "'";
  if (Fill)
    cmd += " -alpha set -bordercolor 'rgb(235,235,235)' -border 1 -fuzz 4.7% -fill none"
           " -draw 'color 0,0 floodfill' -shave 1x1 -alpha extract";
  cmd += " null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ImageMagick missing or failed");
      break;
    }
    state.SetIterationTime(bench::SecondsSince(t0));
  }
  state.SetLabel(Fill ? "read + -fuzz flood fill from the edges" : "read alone");
}

void BM_ImageMagickCutOutRead(benchmark::State& state) { ImageMagickCutOut(state, false); }
BENCHMARK(BM_ImageMagickCutOutRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ImageMagickCutOutFloodFill(benchmark::State& state) { ImageMagickCutOut(state, true); }
BENCHMARK(BM_ImageMagickCutOutFloodFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- Contour and fill ------------------------------------------------------------

// An ellipse selection over nearly the whole photo layer: an outline of 5
// in black and a solid red fill, each step "Aperçu" on a changed setting
// (the layer put back from the copy from before, the drawing, the repaint).
void BM_EditContourFillEllipsePreview(benchmark::State& state) {
  TMainForm& form = bench::BenchMainForm();
  const TBitmap photo = bench::PhotoBitmap(W, H);
  TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
  d->ActivateDocument();
  QApplication::processEvents();
  form.HideSelection();
  form.SetSelectionShape(ssEllipse, false, 1);
  d->Selection->SetSelRect(TRect{300, 200, W - 300, H - 200});
  form.ShowSelection();
  form.MenuEditionContourRemplClick(form.EditAction("MenuEditionContourRempl"));
  TCRForm* f = form.CRForm;
  if (!f || !f->isVisible()) {
    state.SkipWithError("the contour and fill dialog did not open");
    bench::CloseAllDocuments();
    return;
  }
  f->CBPreview->setChecked(false);
  f->CBContour->setChecked(true);
  f->CBRempl->setChecked(true);
  f->CBMotif->setChecked(false);
  f->CBMotif2->setChecked(false);
  f->UpdateControlStates();
  f->ColorEdit1->SetColor(clBlack);
  f->ColorEdit2->SetColor(clRed);
  f->CmbStyle->setCurrentIndex(0);
  f->SELargeur->SetValue(5);
  f->TBOpacite->setValue(100);
  QApplication::processEvents();
  bench::TPaintCounter paints;
  const int first = f->Applications;
  for (auto _ : state) {
    const int before = paints.Count;
    f->ParamsChanged = true;
    f->BApercuClick();
    if (!bench::ProcessUntilPainted(paints, before)) {
      state.SkipWithError("the view was not repainted");
      break;
    }
  }
  const TBitmap& layer = Doc(d).Layers[0].Image;
  const bool drawn = f->Applications > first && layer.GetPixelColor(W / 2, H / 2) == clRed;
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  QApplication::processEvents();
  if (!drawn) state.SkipWithError("nothing drawn");
  form.HideSelection();
  form.SetSelectionShape(ssRect, false, 1);
  state.SetLabel("ellipse 5400 x 3600, width 5, solid fill; goal 0.5 s");
  bench::CloseAllDocuments();
}
BENCHMARK(BM_EditContourFillEllipsePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
