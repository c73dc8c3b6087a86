// Vector paths on a 6000 x 4000 layer: a closed Bezier path of 500 smooth
// vertices stroked and filled with antialiasing (wall time: the fills run
// in row bands on the pool), and a traced polygon selection of 40 000 edge
// points turned into a path. Runs on Qt's offscreen platform (the path
// editor lies on a view).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <numbers>

#include "document/paths/PathControl.h"
#include "document/selection/SelectionControl.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "brindlewick_bench";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

TMyImageLayered& View() {
  static TMyImageLayered* view = [] {
    EnsureApp();
    auto* v = new TMyImageLayered;
    TBitmap small;
    NewBitmap24(small, 64, 64, clWhite);
    v->Document().NewFromBitmap(&small, nullptr, "#0");
    return v;
  }();
  return *view;
}

// 500 vertices on a wavy ring across the whole layer, with smooth handles.
TPathControl& StarPath() {
  static TPathControl* path = [] {
    auto* p = new TPathControl(View());
    p->Bezier = true;
    p->Closed = true;
    for (int k = 0; k < 500; ++k) {
      const double a = 2 * std::numbers::pi * k / 500;
      const double r = k % 2 ? 0.55 : 0.98;
      TPathVertexData v;
      v.Point = TPoint{int(kWidth / 2 + r * (kWidth / 2 - 10) * std::cos(a)),
                       int(kHeight / 2 + r * (kHeight / 2 - 10) * std::sin(a))};
      p->Vertices.push_back(v);
    }
    p->SmoothAllHandles();
    return p;
  }();
  return *path;
}

// Argument: the stroke width.
void BM_PathStrokeAndFill500Bezier(benchmark::State& state) {
  TPathControl& path = StarPath();
  static TBitmap layer = [] {
    TBitmap b;
    NewBitmap24(b, kWidth, kHeight, clWhite);
    return b;
  }();
  const TRect b = path.GetBounds(2);
  for (auto _ : state) {
    path.RenderPath(layer, b.Left, b.Top, clRed, int(state.range(0)), clBlue, true, 100, WholeImageRect);
    benchmark::DoNotOptimize(layer.ScanLine(kHeight / 2));
  }
}
BENCHMARK(BM_PathStrokeAndFill500Bezier)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectionToPath40000(benchmark::State& state) {
  TSelectionControl& sel = *new TSelectionControl(View());
  sel.SetShape(ssPolygon);
  // The edge of a traced disc: 40 000 points one pixel apart.
  TShapePointArray points;
  for (int k = 0; k < 40000; ++k) {
    const double a = 2 * std::numbers::pi * k / 40000;
    points.push_back(TPoint{int(3000 + 2990 * std::cos(a)), int(2000 + 1990 * std::sin(a))});
  }
  sel.Manager.Points = points;
  sel.SetSelRect(TRect{0, 0, kWidth, kHeight});
  TPathControl path(View());
  for (auto _ : state) {
    path.SelectionToPath(sel, 33);
    benchmark::DoNotOptimize(path.VertexCount());
  }
  state.counters["vertices"] = path.VertexCount();
}
BENCHMARK(BM_SelectionToPath40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drag step of a vertex of a 500-vertex Bezier path shown on a 1920 x
// 1080 view at 1:1: the xor drawing taken off and put on again (the frame
// budget is 16 ms).
void BM_PathDragStep500(benchmark::State& state) {
  EnsureApp();
  static TMyImageLayered* view = [] {
    auto* v = new TMyImageLayered;
    v->resize(1920, 1080);
    v->show();
    QApplication::processEvents();
    TBitmap bg;
    NewBitmap24(bg, kWidth, kHeight, clWhite);
    v->Document().NewFromBitmap(&bg, nullptr, "#0");
    v->PaintPending();
    return v;
  }();
  TPathControl path(*view);
  path.Bezier = true;
  path.Closed = true;
  // The ring of StarPath, shrunk to the visible corner of the picture.
  for (const TPathVertexData& v : StarPath().Vertices) {
    TPathVertexData w = v;
    w.Point = TPoint{v.Point.X * 1800 / kWidth, v.Point.Y * 1000 / kHeight};
    path.Vertices.push_back(w);
  }
  path.SmoothAllHandles();
  path.SetEditMode(3);
  path.Show();
  const TPoint p = path.PictureToControl(path.Vertices[0].Point);
  path.MouseDown(mbLeft, 0, p.X, p.Y);
  int step = 0;
  for (auto _ : state) {
    ++step;
    path.MouseMove(0, p.X + (step & 1), p.Y);
  }
  path.MouseUp(mbLeft, 0, p.X, p.Y);
}
BENCHMARK(BM_PathDragStep500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
