// The text dialog's wait on a 6000 x 4000 document of five layers in the
// real main window: OK after an edit of a 72-point text layer, from the
// click to the repainted view (the layer rendered again and composed at
// the view's zoom). The goal is under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>

#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "controls/Spin2.h"
#include "dialogs/layers/Text.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/MainForm.h"

namespace {

constexpr int W = 6000, H = 4000;

// A photo, three full-size masked layers and a text layer on top.
TNewImgForm* TextDocument() {
  static TNewImgForm* doc = [] {
    TMainForm& form = bench::BenchMainForm();
    const TBitmap photo = bench::PhotoBitmap(W, H);
    TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
    d->ActivateDocument();
    QApplication::processEvents();
    for (int i = 1; i <= 3; ++i) {
      TBitmap image, mask;
      NewBitmap24(image, W, H, RGB(40 * i, 200 - 40 * i, 90));
      NewBitmap24(mask, W, H, RGB(60 * i, 60 * i, 60 * i));
      AddImageLayer("#" + std::to_string(i), image, &mask, 0, 0);
    }
    form.MenuTexteClick(nullptr);
    TTextForm& f = *form.TextForm;
    f.SETaille->SetValue(72);
    f.Memo->setPlainText(QStringLiteral("Brindlewick\nun texte de deux lignes"));
    f.BOkClick();
    QApplication::processEvents();
    return d;
  }();
  doc->ActivateDocument();
  return doc;
}

void BM_TextLayerEditOkToRepaint(benchmark::State& state) {
  TNewImgForm* doc = TextDocument();
  TMainForm& form = bench::BenchMainForm();
  bench::TPaintCounter painted(doc->Image->viewport());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    form.MenuCalqueOptionsClick(nullptr);
    TTextForm& f = *form.TextForm;
    f.Memo->setPlainText(QStringLiteral("Brindlewick %1\nun texte de deux lignes").arg(++round));
    QApplication::processEvents();
    const int before = painted.Count;
    state.ResumeTiming();
    f.BOkClick();
    bench::ProcessUntilPainted(painted, before);
  }
}
BENCHMARK(BM_TextLayerEditOkToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
