// The Selection menu's waits on a 6000 x 4000 document in the real main
// window: "Sélectionner le calque" tracing a layer's alpha with a few holes,
// "Frange..." of width 20 on a large ellipse, "Contracter..." by 20 of a
// magic-wand selection covering half the picture, and the interactive ones
// (an arrow-key move of that selection, the selection popup's opening),
// which must fit a 16 ms frame. Beside them ImageMagick doing the matching
// mask work: an erosion by a disk of 20 for the contraction, a mask less
// its erosion for the fringe.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 6000, H = 4000;

// The document, made once: a photo with a layer whose alpha has holes.
TNewImgForm* SelectionDocument() {
  static TNewImgForm* doc = [] {
    TMainForm& form = bench::BenchMainForm();
    const TBitmap photo = bench::PhotoBitmap(W, H);
    TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
    d->ActivateDocument();
    QApplication::processEvents();
    TBitmap image, mask;
    NewBitmap24(image, W, H, clRed);
    NewBitmap24(mask, W, H, clBlack);
    for (int k = 0; k < 5; ++k)
      for (int y = 500 + 600 * k; y < 800 + 600 * k; ++y) {
        uint8_t* row = mask.ScanLine(y);
        for (int x = 400 + 1000 * k; x < 1100 + 1000 * k; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 255;
      }
    AddImageLayer("#1", image, &mask, 0, 0);
    return d;
  }();
  doc->ActivateDocument();
  return doc;
}

// Half of the picture as a traced (magic wand) selection: a disk.
TBitmap HalfMask() {
  TBitmap m;
  NewBitmap24(m, W, H, clWhite);
  const double r2 = 0.5 * W * H / 3.14159265;
  for (int y = 0; y < H; ++y) {
    uint8_t* row = m.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const double dx = x - W / 2.0, dy = y - H / 2.0;
      if (dx * dx + dy * dy <= r2) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
    }
  }
  return m;
}

void SelectHalf() {
  static const TBitmap mask = HalfMask();
  TRect r;
  SetSelectionFromMask(mask, 0, r);
  bench::BenchMainForm().ShowSelection();
}

void BM_SelectLayerTrace(benchmark::State& state) {
  TNewImgForm* doc = SelectionDocument();
  TMainForm& form = bench::BenchMainForm();
  doc->Image->Document().SetCurrentLayerIndex(1);
  for (auto _ : state) form.MenuSelCalqueClick();
  state.SetLabel("budget 0.5 s");
}
BENCHMARK(BM_SelectLayerTrace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FringeEllipse20(benchmark::State& state) {
  TNewImgForm* doc = SelectionDocument();
  TMainForm& form = bench::BenchMainForm();
  for (auto _ : state) {
    state.PauseTiming();
    form.HideSelection();
    form.SetSelectionShape(ssEllipse, false, 1);
    doc->Selection->SetSelRect(TRect{300, 200, 5700, 3800});
    state.ResumeTiming();
    TRect r;
    SelectionToBorder(20, r);
  }
  state.SetLabel("budget 0.5 s");
}
BENCHMARK(BM_FringeEllipse20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ContractWand20(benchmark::State& state) {
  TNewImgForm* doc = SelectionDocument();
  for (auto _ : state) {
    state.PauseTiming();
    SelectHalf();
    state.ResumeTiming();
    TRect r;
    doc->Selection->Manager.GrowShape(-20, r);
  }
  state.SetLabel("budget 0.5 s");
}
BENCHMARK(BM_ContractWand20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ArrowMoveBitmapSelection(benchmark::State& state) {
  TNewImgForm* doc = SelectionDocument();
  SelectHalf();
  int i = 0;
  for (auto _ : state) {
    QTest::keyClick(doc, (i++ & 1) ? Qt::Key_Left : Qt::Key_Right);
    QApplication::processEvents();
  }
  state.SetLabel("budget 16 ms");
}
BENCHMARK(BM_ArrowMoveBitmapSelection)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SelectionPopupOpening(benchmark::State& state) {
  SelectionDocument();
  SelectHalf();
  TMainForm& form = bench::BenchMainForm();
  for (auto _ : state) form.PopSelPopup();
  state.SetLabel("budget 16 ms");
}
BENCHMARK(BM_SelectionPopupOpening)->Unit(benchmark::kMillisecond)->Iterations(50);

// ImageMagick on the same half-picture mask, as a grey PGM.
const fs::path& HalfMaskFile() {
  static const fs::path file = [] {
    fs::path f = fs::temp_directory_path() / ("brw-bench-halfmask-" + std::to_string(::getpid()) + ".pgm");
    const TBitmap m = HalfMask();
    std::ofstream out(f, std::ios::binary);
    out << "P5\n" << W << " " << H << "\n255\n";
    std::string row(W, '\0');
    for (int y = 0; y < H; ++y) {
      const uint8_t* s = m.ScanLine(y);
      for (int x = 0; x < W; ++x) row[size_t(x)] = char(255 - s[3 * x]);
      out.write(row.data(), W);
    }
    std::atexit([] { fs::remove(HalfMaskFile()); });
    return f;
  }();
  return file;
}

void ImageMagick(benchmark::State& state, const std::string& Args) {
  const std::string cmd = "/usr/bin/convert '" + HalfMaskFile().string() + "' " + Args + " null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ImageMagick missing or failed");
      break;
    }
    state.SetIterationTime(bench::SecondsSince(t0));
  }
}

void BM_ImageMagickErodeDisk20(benchmark::State& state) { ImageMagick(state, "-morphology Erode Disk:20"); }
BENCHMARK(BM_ImageMagickErodeDisk20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_ImageMagickFringe20(benchmark::State& state) {
  ImageMagick(state, "\\( +clone -morphology Erode Disk:20 \\) -compose difference -composite");
}
BENCHMARK(BM_ImageMagickFringe20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
