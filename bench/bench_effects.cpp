// The shadow, contour and pattern dialogs on a 6000 x 4000 photo in the
// real main window, timed from OK to the result on the layer (the undo item
// and the dialog's opening left out): "Contour progressif..." inward and
// outward at widths 20 and 100 on an ellipse (the drawn-shape method) and on
// a traced selection (the mask method), "Ombre portée..." flat and
// progressive, "Puzzle..." with relief, "Quadrillage...", "Masque radial..."
// and the layer's transparency gradient. Goals: the contour of width 20
// within 1 s, of 100 within 4 s; the others within 300 ms (the puzzle with
// relief reported).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <cstdlib>
#include <functional>

#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "controls/DlgMain.h"
#include "controls/Spin2.h"
#include "dialogs/filters/FiltreCmp.h"
#include "dialogs/filters/FiltreDiv.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/MainForm.h"

namespace {

constexpr int W = 6000, H = 4000;
const TRect kShape{1500, 1000, 4500, 3000};

TNewImgForm* EffectsDocument() {
  static TNewImgForm* doc = [] {
    TMainForm& form = bench::BenchMainForm();
    const TBitmap photo = bench::PhotoBitmap(W, H);
    TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
    d->ActivateDocument();
    QApplication::processEvents();
    return d;
  }();
  doc->ActivateDocument();
  return doc;
}

void SelectEllipse() {
  TNewImgForm* d = EffectsDocument();
  d->Selection->SetShape(ssEllipse);
  d->Selection->SetSelRect(kShape);
  d->Selection->SetInverted(false);
  d->Selection->Show();
}

// A lasso-like traced shape of 3000 x 2000: a rhombus with a notch.
void SelectLasso() {
  static const TBitmap mask = [] {
    TBitmap m;
    NewBitmap24(m, W, H, clWhite);
    for (int y = kShape.Top; y < kShape.Bottom; ++y) {
      uint8_t* row = m.ScanLine(y);
      const int half = 1500 - std::abs(y - 2000) * 3 / 2;
      for (int x = 3000 - half; x < 3000 + half; ++x)
        if (!(x > 2900 && x < 3100 && y < 1600)) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
    }
    return m;
  }();
  EffectsDocument();
  TRect r;
  SetSelectionFromMask(mask, 0, r);
  bench::BenchMainForm().ShowSelection();
}

void Trigger(const char* Item) {
  TMainForm& form = bench::BenchMainForm();
  emit form.MenuFiltre->aboutToShow();
  for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
  if (QAction* a = form.findChild<QAction*>(QString::fromLatin1(Item)); a && a->isEnabled()) a->trigger();
}

// Opens the dialog (untimed), sets it, times OK, undoes (untimed).
template <class F>
void TimeOk(benchmark::State& State, void (*Select)(), const std::function<TFilterNForm*()>& Open, F Set) {
  TMainForm& form = bench::BenchMainForm();
  for (auto _ : State) {
    State.PauseTiming();
    Select();
    TFilterNForm* dialog = Open();
    if (!dialog || !dialog->isVisible()) {
      State.SkipWithError("the dialog did not open");
      return;
    }
    Set(dialog);
    State.ResumeTiming();
    dialog->BOk->click();
    State.PauseTiming();
    form.Undo();
    State.ResumeTiming();
  }
}

std::function<TFilterNForm*()> FromMenu(const char* Item, TFilterNForm** Form) {
  return [Item, Form] {
    Trigger(Item);
    return *Form;
  };
}

void BM_ProgressiveContour(benchmark::State& state) {
  const int width = int(state.range(0));
  const bool outside = state.range(1) != 0, lasso = state.range(2) != 0;
  TimeOk(state, lasso ? SelectLasso : SelectEllipse,
         FromMenu("MenuFiltreProgressif", reinterpret_cast<TFilterNForm**>(&ProgCtrForm)), [&](TFilterNForm* f) {
           auto* p = static_cast<TProgCtrForm*>(f);
           p->SpinEdit2->SetValue(width);
           p->CheckBox3->setChecked(outside);
         });
}
BENCHMARK(BM_ProgressiveContour)
    ->ArgNames({"width", "outside", "lasso"})
    ->ArgsProduct({{20, 100}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_DropShadow(benchmark::State& state) {
  const int style = int(state.range(0));
  TimeOk(state, SelectEllipse, FromMenu("MenuFiltreOmbre", reinterpret_cast<TFilterNForm**>(&ShadowForm)),
         [&](TFilterNForm* f) { SetRadioGroupIndexSilently(static_cast<TShadowForm*>(f)->RadioGroup5, style); });
}
BENCHMARK(BM_DropShadow)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PuzzleRelief(benchmark::State& state) {
  TimeOk(state, SelectEllipse, FromMenu("MenuFiltrePuzzle", reinterpret_cast<TFilterNForm**>(&PuzzleForm)),
         [](TFilterNForm* f) { static_cast<TPuzzleForm*>(f)->CheckBox4->setChecked(true); });
}
BENCHMARK(BM_PuzzleRelief)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Grid(benchmark::State& state) {
  TimeOk(state, SelectEllipse, FromMenu("MenuFiltreQuadrillage", reinterpret_cast<TFilterNForm**>(&GridForm)),
         [](TFilterNForm*) {});
}
BENCHMARK(BM_Grid)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RadialMask(benchmark::State& state) {
  TimeOk(state, SelectEllipse, FromMenu("MenuFiltreMasqueRadial", reinterpret_cast<TFilterNForm**>(&RadialMaskForm)),
         [](TFilterNForm*) {});
}
BENCHMARK(BM_RadialMask)->Unit(benchmark::kMillisecond)->Iterations(2);

void SelectNothingOnAnAlphaLayer() {
  static bool made = false;
  TNewImgForm* d = EffectsDocument();
  if (!made) {
    TBitmap image, mask;
    NewBitmap24(image, W, H, clRed);
    NewBitmap24(mask, W, H, clBlack);
    AddImageLayer("#1", image, &mask, 0, 0);
    made = true;
  }
  d->Selection->Hide();
}

void BM_AlphaGradient(benchmark::State& state) {
  TimeOk(state, SelectNothingOnAnAlphaLayer,
         [] {
           bench::BenchMainForm().MenuCalqueDegrade1Click();
           return static_cast<TFilterNForm*>(AlphaGradientForm);
         },
         [](TFilterNForm*) {});
}
BENCHMARK(BM_AlphaGradient)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
