// Confining a filter to an elliptic selection on a 6000 x 4000 layer, for
// each edge (hard, feathered, antialiased), the feathered mask alone (what
// its other callers build; the feathered confining works tile by tile),
// tracing a document-size mask into the selection, and beside them the
// Gaussian blur of radius 2 on the same layer that confining should cost
// well under. Runs on Qt's offscreen platform; sorts after bench_view.cpp,
// whose QApplication it then shares.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "bench/BenchImages.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/Blurs.h"
#include "pixel/MainFormServices.h"
#include "pixel/RectUtils.h"

namespace {

QCoreApplication& App() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "brindlewick_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The ellipse inscribed in this rectangle covers half of the layer.
constexpr TRect kEllipse{600, 405, 5400, 3595};

class TBenchMainForm : public TMainFormServices {
 public:
  void BeginProgress(const std::string&, bool) override {}
  void EndProgress() override {}
  TMyImageLayered* ActiveImage() const override { return view; }
  TSelectionControl* ActiveSelection() const override { return sel; }
  TUndoList* ActiveUndoList() const override { return undo.get(); }
  TBitmap* ActiveLayerBitmap() const override { return &view->Document().CurrentLayer()->Image; }
  TBitmap* ActiveLayerAlpha() const override { return &view->Document().CurrentLayer()->Mask; }
  TBitmap* BackgroundBitmap() const override { return &view->Document().Layers[0].Image; }
  bool IsTrueColor() const override { return true; }
  int SelectionSmoothing() const override { return smoothing; }

  TMyImageLayered* view = nullptr;
  TSelectionControl* sel = nullptr;
  std::unique_ptr<TUndoList> undo;
  int smoothing = 1;
};

// One photo document with a shown elliptic selection and an undo item of
// the whole layer, as an operation leaves them.
TBenchMainForm& Document() {
  static TBenchMainForm* main = [] {
    App();
    auto* m = new TBenchMainForm;
    m->view = new TMyImageLayered;
    m->view->resize(800, 600);
    m->view->show();
    QApplication::processEvents();
    TBitmap photo = bench::PhotoBitmap();
    m->view->Document().NewFromBitmap(&photo, nullptr, "#0");
    m->sel = new TSelectionControl(*m->view);
    m->undo = std::make_unique<TUndoList>(0);
    TBitmap& layer = m->view->Document().CurrentLayer()->Image;
    m->undo->Add(TUndoBmpItem::CreateRegion(&layer, nullptr, GraphicRect(layer)));
    SetMainFormServices(m);
    return m;
  }();
  TSelectionControl& sel = *main->sel;
  sel.SetShape(ssEllipse);
  sel.SetSelRect(kEllipse);
  sel.SetInverted(false);
  sel.Show();
  return *main;
}

void BM_ConfineToSelectionEllipse(benchmark::State& state) {
  TBenchMainForm& m = Document();
  const int edge = int(state.range(0));
  m.smoothing = edge == 1 ? 2 : 1;
  for (auto _ : state) ConfineToSelection(edge);
  state.SetLabel(edge == 0 ? "hard" : edge == 1 ? "feathered" : "antialiased");
}
BENCHMARK(BM_ConfineToSelectionEllipse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FeatheredSelectionMaskEllipse(benchmark::State& state) {
  Document();
  for (auto _ : state) benchmark::DoNotOptimize(FeatheredSelectionMask());
}
BENCHMARK(BM_FeatheredSelectionMaskEllipse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetSelectionFromDocumentMask(benchmark::State& state) {
  TBenchMainForm& m = Document();
  auto mask = DocumentSelectionMask(false, false);
  TRect r;
  for (auto _ : state) {
    SetSelectionFromMask(*mask, 0, r);
    benchmark::DoNotOptimize(r);
  }
  m.sel->SetShape(ssEllipse);
}
BENCHMARK(BM_SetSelectionFromDocumentMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: a radius-2 blur of the same layer.
void BM_ConfineReferenceGaussianBlur2(benchmark::State& state) {
  TBenchMainForm& m = Document();
  TBitmap& layer = m.view->Document().CurrentLayer()->Image;
  for (auto _ : state) GaussianBlur(&layer, GraphicRect(layer), 2.0);
}
BENCHMARK(BM_ConfineReferenceGaussianBlur2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
