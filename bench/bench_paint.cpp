// Painting on a 6000 x 4000 layer: 200-point strokes of radius 50 through
// the stroke engine (stamps, the saved copies at the start and the undo
// capture at the end; no view repaint), an airbrush tick, the magic wand by
// colour and a bucket fill of half the layer; then the same tools by mouse
// in a real document window, repaint included, and ImageMagick's flood fill
// of the same picture in the same run.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QMouseEvent>
#include <algorithm>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "controls/Spin2.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/paint/ClickTools.h"
#include "document/paint/PaintKernels.h"
#include "document/paint/StrokeEngine.h"
#include "document/undo/Undo.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/InputState.h"

namespace {

using bench::PhotoBitmap;
using bench::kWidth;
using bench::kHeight;

class TBenchHost : public TStrokeHost {
 public:
  explicit TBenchHost(TBitmap Image) : image(std::move(Image)) {}
  TBitmap* LayerImage() override { return &image; }
  TBitmap* LayerAlpha() override { return nullptr; }
  TRect OperationRect() override { return Rect(0, 0, image.Width(), image.Height()); }
  TUndoBmpItem* PushUndo(int, TBitmap* Image, TBitmap* Mask) override {
    undo.Clear();
    return static_cast<TUndoBmpItem*>(undo.Add(TUndoBmpItem::CreateRegion(Image, Mask, TRect{})));
  }
  TBitmap image;
  TUndoList undo{4};
};

void Stroke(benchmark::State& state, TStrokeTool tool) {
  TBenchHost host(PhotoBitmap());
  TStrokeEngine engine(host);
  TStrokeOptions o;
  o.Tool = tool;
  o.Radius = 50;
  o.Pressure = 60;
  MakeBrushTip(o.Tip, 1, 50);
  o.Spacing = 0;
  for (auto _ : state) {
    engine.MouseDown(o, {1000, 1000}, false, false);
    for (int k = 1; k <= 200; ++k) engine.MouseMove({1000 + 10 * k, 1000 + 5 * k}, false);
    engine.MouseUp();
  }
  state.SetLabel("200 mouse moves of 10 x 5 pixels");
}

void BM_BrushStroke(benchmark::State& s) { Stroke(s, TStrokeTool::Brush); }
void BM_BlurStroke(benchmark::State& s) { Stroke(s, TStrokeTool::Blur); }
void BM_SmudgeStroke(benchmark::State& s) { Stroke(s, TStrokeTool::Smudge); }
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmudgeStroke)->Unit(benchmark::kMillisecond);

void BM_AirbrushTick(benchmark::State& state) {
  TBitmap image = PhotoBitmap();
  for (auto _ : state) AirbrushStamp(image, nullptr, 3000, 2000, 50, 60, clRed, 4, Rect(0, 0, kWidth, kHeight));
}
BENCHMARK(BM_AirbrushTick)->Unit(benchmark::kMicrosecond);

void BM_MagicWandByColour(benchmark::State& state) {
  const TBitmap image = PhotoBitmap();
  TBitmap mask;
  for (auto _ : state) MagicWandMask(image, nullptr, {3000, 2000}, 20, true, mask);
}
BENCHMARK(BM_MagicWandByColour)->Unit(benchmark::kMillisecond);

void BM_BucketFillHalf(benchmark::State& state) {
  TBitmap image(kWidth, kHeight);
  for (auto _ : state) {
    state.PauseTiming();
    for (int y = 0; y < kHeight; ++y) {
      std::fill_n(image.ScanLine(y), size_t(kWidth) * 3 / 2, uint8_t(200));
      std::fill_n(image.ScanLine(y) + size_t(kWidth) * 3 / 2, size_t(kWidth) * 3 / 2, uint8_t(10));
    }
    state.ResumeTiming();
    FillLayerAt(image, nullptr, false, {10, 10}, clRed, 0, 100, Rect(0, 0, kWidth, kHeight), nullptr, nullptr);
  }
}
BENCHMARK(BM_BucketFillHalf)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- In a real document window ------------------------------------------------
//
// The same tools, and the clone stamp, on a 6000 x 4000 picture in a
// maximised document window of the main window (offscreen platform), driven
// by mouse events on the view:
// every figure counts the tool's pixel work, the undo step and the view's
// repaint of the changed area up to its paint event (the blit to the
// window's backing store included). Zoom 1 (actual size) and fit zoom.

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processor time of this thread: a move's own work, without the time
// it waited for a core on a busy machine.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A mouse event as the window system delivers it to the view.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
               Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  QMouseEvent e(Type, QPointF(P), QPointF(W->mapToGlobal(P)), Button, Buttons, Modifiers);
  QApplication::sendEvent(W, &e);
}

struct TPaintWindow {
  TNewImgForm* Doc = nullptr;
  TMyImageLayered* View = nullptr;
  QWidget* Viewport = nullptr;
  std::unique_ptr<bench::TPaintCounter> Paints;

  // Sends one event, then runs the event loop until the view painted.
  double Timed(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    const int before = Paints->Count;
    const auto t0 = Clock::now();
    SendMouse(Viewport, Type, P, Button, Buttons);
    bench::ProcessUntilPainted(*Paints, before);
    return bench::SecondsSince(t0);
  }
};

// With BRW_BENCH_GRAB set to a folder, the view as the user sees it, to look at.
void GrabView(TPaintWindow& W, const char* Name) {
  if (const char* dir = std::getenv("BRW_BENCH_GRAB"))
    W.Doc->window()->grab().save(QString::fromStdString(std::string(dir) + "/" + Name + ".png"));
}

// A fresh window on Picture (zoom 1 at the document's top left corner, or
// fit zoom), with palette tool Tool.
TPaintWindow OpenPaintWindow(const TBitmap& Picture, bool Fit, int Tool) {
  TMainForm& main = bench::BenchMainForm();
  bench::CloseAllDocuments();
  main.NewImageWindow(Picture, "bench", 16777216);
  TPaintWindow w;
  w.Doc = ActiveDocumentForm();
  w.View = w.Doc->Image;
  w.Viewport = w.View->viewport();
  if (Fit) {
    w.View->ZoomToFit();
  } else {
    w.View->SetZoom(1);
    w.View->ScrollBy(-100000, -100000);
  }
  QApplication::processEvents();
  w.Paints = std::make_unique<bench::TPaintCounter>(w.Viewport);
  OutilsForm->SelectTool(Tool);
  QApplication::processEvents();
  return w;
}

void SetRadius50(int Tool) {
  TOutilsForm& p = *OutilsForm;
  switch (Tool) {
    case tnBrush:
      for (TPaletteButton* b : p.TipButtons)
        if (b->objectName() == QLatin1String("ToolButton6")) b->click();  // the soft disc of the radius
      p.SERBrush->SetValue(50);
      break;
    case tnBlur: p.SERGoutte->SetValue(50); break;
    case tnSmudge: p.SERDoigt->SetValue(50); break;
    case tnAirbrush: p.SERAero->SetValue(50); break;
    case tnClone: p.SERTampon->SetValue(50); break;
    default: break;
  }
}

// The client points of a 200-move stroke: steps of 7 x 4 client pixels
// from (150, 100) of the picture's corner, all within the view (at zoom 1
// 7 x 4 layer pixels a move, at fit zoom about four times that).
std::vector<QPoint> StrokePoints(TMyImageLayered& View) {
  const TPoint o = View.ImageToScreenPoint(TPoint{0, 0});
  std::vector<QPoint> pts;
  for (int k = 0; k <= 200; ++k) pts.emplace_back(std::max(o.X, 0) + 150 + 7 * k, std::max(o.Y, 0) + 100 + 4 * k);
  return pts;
}

// One mouse move of a stroke: the stamps along the segment and the view's
// repaint of its rectangle. Time per move (mean); max_ms the slowest move,
// max_cpu_ms the most processor time one move took on this thread (the
// rest of a slow move is waiting for a core).
void WindowStroke(benchmark::State& state, int Tool) {
  const bool fit = state.range(0) != 0;
  static const TBitmap photo = PhotoBitmap();
  TPaintWindow w = OpenPaintWindow(photo, fit, Tool);
  SetRadius50(Tool);
  const std::vector<QPoint> pts = StrokePoints(*w.View);
  if (Tool == tnClone) {
    // The source as a user sets it: Ctrl+click on the picture, 60 client
    // pixels right of and above the stroke's start. The strokes copy from
    // there along (the offset stays from stroke to stroke).
    TFakeInputState ctrl;
    ctrl.SetModifiers(Qt::ControlModifier);
    const QPoint source = pts[0] + QPoint(60, -60);
    SendMouse(w.Viewport, QEvent::MouseButtonPress, source, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    SendMouse(w.Viewport, QEvent::MouseButtonRelease, source, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::processEvents();
  }
  double worst = 0, worstCpu = 0;
  int64_t moves = 0;
  for (auto _ : state) {
    SendMouse(w.Viewport, QEvent::MouseButtonPress, pts[0], Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    double total = 0;
    for (size_t k = 1; k < pts.size(); ++k) {
      const double cpu0 = ThreadSeconds();
      const double s = w.Timed(QEvent::MouseMove, pts[k], Qt::NoButton, Qt::LeftButton);
      total += s;
      worst = std::max(worst, s);
      worstCpu = std::max(worstCpu, ThreadSeconds() - cpu0);
    }
    moves += int64_t(pts.size() - 1);
    SendMouse(w.Viewport, QEvent::MouseButtonRelease, pts.back(), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    state.SetIterationTime(total / double(pts.size() - 1));
  }
  state.counters["max_ms"] = worst * 1e3;
  state.counters["max_cpu_ms"] = worstCpu * 1e3;
  state.counters["moves"] = double(moves) / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["paints"] = w.Paints->Count;
  // The stroke really painted: the rows of the layer it changed.
  const TBitmap& layer = w.View->Document().Layers[0].Image;
  int rows = 0;
  for (int y = 0; y < kHeight; ++y)
    rows += std::memcmp(layer.ScanLine(y), photo.ScanLine(y), size_t(kWidth) * 3) != 0;
  state.counters["changed_rows"] = rows;
  GrabView(w, fit ? "stroke-fit" : "stroke-1");
  state.SetLabel(std::string(fit ? "fit zoom " : "zoom 1 ") + std::to_string(int(w.View->Zoom() * 1000) / 10.0).substr(0, 4) + " %");
  bench::CloseAllDocuments();
}

void BM_WindowBrushMove(benchmark::State& s) { WindowStroke(s, tnBrush); }
void BM_WindowBlurMove(benchmark::State& s) { WindowStroke(s, tnBlur); }
void BM_WindowSmudgeMove(benchmark::State& s) { WindowStroke(s, tnSmudge); }
void BM_WindowCloneMove(benchmark::State& s) { WindowStroke(s, tnClone); }
// With "Fixe" every stamp copies the area round the source point, and the
// stamps follow each other with no spacing (a stamp at every point).
void BM_WindowCloneFixedMove(benchmark::State& s) {
  OutilsForm->CBTamponFixe->setChecked(true);
  WindowStroke(s, tnClone);
  OutilsForm->CBTamponFixe->setChecked(false);
}
BENCHMARK(BM_WindowBrushMove)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowBlurMove)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowSmudgeMove)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowCloneMove)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowCloneFixedMove)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One airbrush tick: the auto-repeat's step is a move to where the pointer
// stands (a stamp of radius 50 and its repaint).
void BM_WindowAirbrushTick(benchmark::State& state) {
  static const TBitmap photo = PhotoBitmap();
  TPaintWindow w = OpenPaintWindow(photo, false, tnAirbrush);
  SetRadius50(tnAirbrush);
  const TPoint c = w.View->ImageToScreenPoint(TPoint{600, 400});
  const QPoint p(c.X, c.Y);
  SendMouse(w.Viewport, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  QApplication::processEvents();
  for (auto _ : state) state.SetIterationTime(w.Timed(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton));
  const TBitmap& layer = w.View->Document().Layers[0].Image;
  int changed = 0;
  for (int y = 350; y <= 450; ++y)
    for (int x = 550; x <= 650; ++x) changed += std::memcmp(layer.ScanLine(y) + 3 * x, photo.ScanLine(y) + 3 * x, 3) != 0;
  state.counters["changed_px"] = changed;
  SendMouse(w.Viewport, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  bench::CloseAllDocuments();
}
BENCHMARK(BM_WindowAirbrushTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A brush stroke's start (the undo step, the saved copy of the layer, the
// selection guard, the first stamp and its repaint): arg 0 without a
// selection, 1 inside an elliptic selection over half the picture. The
// stroke's end (the guard's soft edge, the undo capture, the thumbnail) is
// end_ms.
void BM_WindowStrokeStart(benchmark::State& state) {
  static const TBitmap photo = PhotoBitmap();
  TPaintWindow w = OpenPaintWindow(photo, false, tnBrush);
  SetRadius50(tnBrush);
  if (state.range(0) != 0 && w.Doc->Selection) {
    w.Doc->Selection->SetShape(ssEllipse);
    w.Doc->Selection->SetSelRect(TRect{0, 0, 6000, 4000 * 2 / 3});
    w.Doc->Selection->Show();
    QApplication::processEvents();
  }
  const TPoint c = w.View->ImageToScreenPoint(TPoint{1500, 1300});
  const QPoint p(c.X, c.Y);
  double ends = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.Timed(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton));
    ends += w.Timed(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  state.counters["end_ms"] = ends * 1e3 / double(std::max<int64_t>(state.iterations(), 1));
  if (w.Doc->Selection) w.Doc->Selection->Hide();
  bench::CloseAllDocuments();
}
BENCHMARK(BM_WindowStrokeStart)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A magic wand click with "Couleur": every pixel of the layer within the
// tolerance of the clicked one becomes the selection (traced and shown).
void BM_WindowMagicWandByColour(benchmark::State& state) {
  static const TBitmap photo = PhotoBitmap();
  TPaintWindow w = OpenPaintWindow(photo, true, tnMagicWand);
  OutilsForm->CBMagicCouleur->setChecked(true);
  const TPoint c = w.View->ImageToScreenPoint(TPoint{3000, 2000});
  const QPoint p(c.X, c.Y);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SendMouse(w.Viewport, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    const int before = w.Paints->Count;
    SendMouse(w.Viewport, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    bench::ProcessUntilPainted(*w.Paints, before);
    state.SetIterationTime(bench::SecondsSince(t0));
  }
  state.counters["selected"] = w.Doc->Selection && w.Doc->Selection->Visible();
  OutilsForm->CBMagicCouleur->setChecked(false);
  if (w.Doc->Selection) w.Doc->Selection->Hide();
  bench::CloseAllDocuments();
}
BENCHMARK(BM_WindowMagicWandByColour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The picture of the bucket fill: left half 200 grey, right half 10.
const TBitmap& HalvesPicture() {
  static const TBitmap b = [] {
    TBitmap image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      std::fill_n(image.ScanLine(y), size_t(kWidth) * 3 / 2, uint8_t(200));
      std::fill_n(image.ScanLine(y) + size_t(kWidth) * 3 / 2, size_t(kWidth) * 3 / 2, uint8_t(10));
    }
    return image;
  }();
  return b;
}

// A bucket click filling half the layer (tolerance 0), the undo step and the
// repaint; the fill is undone (untimed) before the next click.
void BM_WindowBucketFillHalf(benchmark::State& state) {
  TPaintWindow w = OpenPaintWindow(HalvesPicture(), true, tnFill);
  OutilsForm->SEFillTolerance->SetValue(0);
  const TPoint c = w.View->ImageToScreenPoint(TPoint{10, 10});
  const QPoint p(c.X, c.Y);
  int filled = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SendMouse(w.Viewport, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    const int before = w.Paints->Count;
    SendMouse(w.Viewport, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    bench::ProcessUntilPainted(*w.Paints, before);
    state.SetIterationTime(bench::SecondsSince(t0));
    filled += w.View->Document().Layers[0].Image.ScanLine(kHeight - 1)[0] != 200;  // the left half took the colour
    bench::BenchMainForm().Undo();
    QApplication::processEvents();
  }
  state.counters["filled"] = filled;
  bench::CloseAllDocuments();
}
BENCHMARK(BM_WindowBucketFillHalf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ImageMagick's flood fill of the same picture's left half in the same run:
// the whole process from its own pixel cache (.mpc, read by mapping), and
// the same process without the fill (the difference is the fill).
const fs::path& HalvesMpc() {
  static const fs::path mpc = [] {
    const fs::path dir = bench::ScratchDir();
    const fs::path ppm = dir / "halves.ppm";
    {
      std::ofstream f(ppm, std::ios::binary);
      f << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      for (int y = 0; y < kHeight; ++y)
        f.write(reinterpret_cast<const char*>(HalvesPicture().ScanLine(y)), std::streamsize(kWidth) * 3);
    }
    const fs::path out = dir / "halves.mpc";
    const std::string cmd = "/usr/bin/convert '" + ppm.string() + "' '" + out.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 && fs::exists(out) ? out : fs::path();
  }();
  return mpc;
}

void ImageMagickRun(benchmark::State& state, bool Fill) {
  const fs::path& mpc = HalvesMpc();
  if (mpc.empty()) {
    state.SkipWithError("ImageMagick missing");
    return;
  }
  const std::string cmd = "/usr/bin/convert '" + mpc.string() + "' " +
                          (Fill ? "-fuzz 0 -fill red -draw 'color 10,10 floodfill' " : "") + "null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("convert failed");
      break;
    }
    state.SetIterationTime(bench::SecondsSince(t0));
  }
}
void BM_ImageMagickFloodFillHalf(benchmark::State& s) { ImageMagickRun(s, true); }
void BM_ImageMagickReadOnly(benchmark::State& s) { ImageMagickRun(s, false); }
BENCHMARK(BM_ImageMagickFloodFillHalf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageMagickReadOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
