#include "document/paint/StrokeEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "document/paint/PaintKernels.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "platform/core/Clock.h"
#include "platform/ui/InputState.h"

namespace {

using Points = std::vector<TPoint>;

TBitmap Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) b.ScanLine(y)[x] = uint8_t(rng());
  return b;
}

TBitmap Flat(int w, int h, uint8_t v) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) std::fill_n(b.ScanLine(y), size_t(w) * 3, v);
  return b;
}

bool SameBytes(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + size_t(a.Width()) * 3, b.ScanLine(y))) return false;
  return true;
}

// A layer of plain bitmaps with an undo list of pixel items.
class TBitmapHost : public TStrokeHost {
 public:
  TBitmapHost(TBitmap Image, TBitmap Alpha) : image(std::move(Image)), alpha(std::move(Alpha)) {}
  TBitmap* LayerImage() override { return &image; }
  TBitmap* LayerAlpha() override { return &alpha; }
  TRect OperationRect() override { return Rect(0, 0, image.Width(), image.Height()); }
  const TBitmap* SelectionGuardMask() override { return guard.Empty() ? nullptr : &guard; }
  TUndoBmpItem* PushUndo(int Kind, TBitmap* Image, TBitmap* Mask) override {
    kinds.push_back(Kind);
    auto* item = static_cast<TUndoBmpItem*>(undo.Add(TUndoBmpItem::CreateRegion(Image, Mask, TRect{})));
    return item;
  }
  void EndOperation() override { ++ended; }
  // The layer is its own clone source (serial 7).
  uint64_t CurrentLayerSerial() override { return 7; }
  bool FindLayer(uint64_t Serial, TBitmap*& Image, TBitmap*& Mask) override {
    Image = &image;
    Mask = &alpha;
    return Serial == 7;
  }

  TBitmap image, alpha, guard;
  TUndoList undo{50};
  std::vector<int> kinds;
  int ended = 0;
};

// Records every stamp centre while alive.
struct TStampRecorder {
  TStampRecorder() {
    SetStampHook([this](TStrokeTool, TPoint p) { points.push_back(p); });
  }
  ~TStampRecorder() { SetStampHook(nullptr); }
  Points points;
};

TStrokeOptions BrushOptions(int Radius, int Spacing) {
  TStrokeOptions o;
  o.Tool = TStrokeTool::Brush;
  MakeBrushTip(o.Tip, 1, Radius);
  o.Spacing = Spacing;
  o.Foreground = clRed;
  return o;
}

TEST(StrokeRules, PressureAndSpacing) {
  const int pressures[] = {100, 3, 5, 7, 10, 15, 22, 33, 50, 70, 100, 100};
  for (int p = 0; p <= 11; ++p) EXPECT_EQ(PressureFromPosition(p), pressures[p]) << p;
  struct Case {
    int size, spacing;
  };
  for (const Case c : {Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{20, 3}, Case{30, 5}, Case{100, 27}})
    EXPECT_EQ(SpacingFromSize(c.size), c.spacing) << c.size;
}

TEST(StrokeRules, AxisLock) {
  struct Case {
    int x, y, lock, outX, outY;
  };
  // From (10, 10): a tie locks horizontally; a steeper move vertically.
  for (const Case c : {Case{13, 13, 1, 13, 10}, Case{7, 13, 1, 7, 10}, Case{12, 15, 2, 10, 15},
                       Case{20, 11, 1, 20, 10}}) {
    int lock = 0, x = c.x, y = c.y;
    LockStrokeAxis(lock, x, y, 10, 10);
    EXPECT_EQ(lock, c.lock);
    EXPECT_EQ(x, c.outX);
    EXPECT_EQ(y, c.outY);
    // The lock stays once chosen.
    int x2 = 50, y2 = 90;
    LockStrokeAxis(lock, x2, y2, 10, 10);
    EXPECT_EQ(lock == 1 ? y2 : x2, 10);
  }
}

// Golden point lists of the one line-stepping rule: start included, end
// last; halves of the minor step stay toward the start.
TEST(StrokeRules, SegmentPointsGolden) {
  struct Case {
    TPoint from, to;
    Points points;
  };
  const Case cases[] = {
      {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {{4, 2}, {0, 0}, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
      {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {{0, 0}, {-3, -3}, {{0, 0}, {-1, -1}, {-2, -2}, {-3, -3}}},
      {{7, 1}, {7, -2}, {{7, 1}, {7, 0}, {7, -1}, {7, -2}}},
      {{2, 2}, {2, 2}, {{2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.from.X << ", " << c.from.Y << ") to (" << c.to.X << ", "
                                    << c.to.Y << ")");
    EXPECT_EQ(StrokeSegmentPoints(c.from, c.to), c.points);
  }
}

TEST(StrokeEngine, BrushSpacing) {
  {
    // Spacing 0 stamps every point, the joints between mouse events twice.
    TBitmapHost host(Flat(40, 40, 255), TBitmap());
    TStrokeEngine engine(host);
    TStampRecorder rec;
    engine.MouseDown(BrushOptions(2, 0), {0, 0}, false, false);
    engine.MouseMove({3, 0}, false);
    engine.MouseMove({5, 1}, false);
    engine.MouseUp();
    EXPECT_EQ(rec.points, (Points{{0, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 0}, {4, 0}, {5, 1}}));
  }
  {
    // Spacing 5 on a diagonal: every 6 pixels.
    TBitmapHost host(Flat(40, 40, 255), TBitmap());
    TStrokeEngine engine(host);
    TStampRecorder rec;
    engine.MouseDown(BrushOptions(2, 5), {0, 0}, false, false);
    engine.MouseMove({20, 20}, false);
    EXPECT_EQ(rec.points, (Points{{0, 0}, {6, 6}, {12, 12}, {18, 18}}));
  }
}

TEST(StrokeEngine, AxisLockAndShiftClick) {
  TBitmapHost host(Flat(40, 40, 255), TBitmap());
  TStrokeEngine engine(host);
  TStampRecorder rec;
  // Shift while dragging: the first move's tie locks the stroke horizontally.
  engine.MouseDown(BrushOptions(1, 0), {10, 10}, false, false);
  engine.MouseMove({12, 12}, true);
  engine.MouseMove({13, 30}, true);
  engine.MouseUp();
  EXPECT_EQ(rec.points, (Points{{10, 10}, {10, 10}, {11, 10}, {12, 10}, {12, 10}, {13, 10}}));
  // Shift+click continues with a straight segment from the stroke's end.
  rec.points.clear();
  engine.MouseDown(BrushOptions(1, 0), {13, 13}, true, false);
  engine.MouseUp();
  EXPECT_EQ(rec.points, (Points{{13, 10}, {13, 11}, {13, 12}, {13, 13}}));
  // After another tip it starts afresh.
  rec.points.clear();
  engine.ForgetLastBrushPoint();
  engine.MouseDown(BrushOptions(1, 0), {30, 30}, true, false);
  engine.MouseUp();
  EXPECT_EQ(rec.points, (Points{{30, 30}}));
}

TEST(StrokeEngine, FadingWeakensEveryThirdStampAndStops) {
  TBitmapHost host(Flat(60, 20, 255), TBitmap());
  TStrokeEngine engine(host);
  TStampRecorder rec;
  TStrokeOptions o = BrushOptions(1, 0);
  MakeBrushTip(o.Tip, 0, 1);
  o.Pressure = 30;
  o.FadeStep = 10;
  engine.MouseDown(o, {0, 5}, false, false);
  engine.MouseMove({5, 5}, false);  // 6 counted stamps: 30 -> 20 -> 10
  EXPECT_EQ(engine.Pressure(), 10);
  engine.MouseMove({8, 5}, false);  // 4 more: the 9th takes it to 0
  EXPECT_EQ(engine.Pressure(), 0);
  const size_t stamped = rec.points.size();
  engine.MouseMove({30, 5}, false);  // a faded stroke paints nothing more
  EXPECT_EQ(rec.points.size(), stamped);
  engine.MouseUp();
  EXPECT_EQ(host.image.GetPixelColor(30, 5), clWhite);
  EXPECT_NE(host.image.GetPixelColor(2, 5), clWhite);
}

TEST(StrokeEngine, RoundToolPointRules) {
  TBitmapHost host(Noise(40, 40, 2), TBitmap());
  TStrokeEngine engine(host);
  TStampRecorder rec;
  TStrokeOptions o;
  o.Radius = 3;
  // Blur: only at the mouse points, a repeated point skipped.
  o.Tool = TStrokeTool::Blur;
  engine.MouseDown(o, {5, 5}, false, false);
  engine.MouseMove({9, 5}, false);
  engine.MouseMove({9, 5}, false);
  engine.MouseUp();
  EXPECT_EQ(rec.points, (Points{{5, 5}, {9, 5}}));
  // Smudge: nothing at the press, every point of the line after.
  rec.points.clear();
  o.Tool = TStrokeTool::Smudge;
  engine.MouseDown(o, {5, 5}, false, false);
  engine.MouseMove({7, 6}, false);
  engine.MouseUp();
  EXPECT_EQ(rec.points, (Points{{5, 5}, {6, 5}, {7, 6}}));
  // Airbrush: sprays again on the same point.
  rec.points.clear();
  o.Tool = TStrokeTool::Airbrush;
  engine.MouseDown(o, {5, 5}, false, false);
  engine.MouseMove({5, 5}, false);
  engine.MouseUp();
  EXPECT_EQ(rec.points, (Points{{5, 5}, {5, 5}}));
  // Art brush: the spacing rule, which skips a repeated point even at 0.
  rec.points.clear();
  o.Tool = TStrokeTool::ArtBrush;
  o.Spacing = 2;
  engine.MouseDown(o, {5, 5}, false, false);
  for (const TPoint p : {TPoint{6, 6}, TPoint{8, 5}, TPoint{9, 5}, TPoint{11, 8}}) engine.MouseMove(p, false);
  engine.MouseUp();
  EXPECT_EQ(rec.points, (Points{{5, 5}, {8, 5}, {11, 8}}));
}

// Every stroke of every tool is one undo step that restores the layer byte
// for byte, and redoing it gives the painted layer back.
TEST(StrokeEngine, EveryStrokeUndoesExactly) {
  std::mt19937 rng(2024);
  const TStrokeTool tools[] = {TStrokeTool::Brush,    TStrokeTool::Eraser,   TStrokeTool::Blur,
                               TStrokeTool::Smudge,   TStrokeTool::Airbrush, TStrokeTool::ArtBrush,
                               TStrokeTool::Clone,    TStrokeTool::PatternClone};
  const TBitmap pattern = Noise(9, 6, 77);
  TBitmap patternMask = Noise(9, 6, 78);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      uint8_t* p = patternMask.ScanLine(y) + x * 3;
      p[1] = p[2] = p[0];
    }
  for (const bool withAlpha : {false, true})
    for (const TStrokeTool tool : tools)
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "tool " << int(tool) << " alpha " << withAlpha << " round " << round);
        TBitmapHost host(Noise(64, 48, rng()), withAlpha ? Noise(64, 48, rng()) : TBitmap());
        // Grey masks: all three bytes alike.
        if (withAlpha)
          for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
              uint8_t* p = host.alpha.ScanLine(y) + x * 3;
              p[1] = p[2] = p[0];
            }
        TStrokeEngine engine(host);
        TStrokeOptions o = BrushOptions(int(rng() % 6) + 1, int(rng() % 3));
        o.Tool = tool;
        o.Radius = int(rng() % 9) + 2;
        o.Pressure = 40 + int(rng() % 61);
        o.ArtMode = int(rng() % ArtBrushModeCount);
        o.Dispersion = int(rng() % 3);
        o.Rainbow = rng() % 2;
        o.CloneFixed = rng() % 2;
        o.ClonePrecise = rng() % 2;
        o.Pattern = &pattern;
        o.PatternMask = rng() % 2 ? &patternMask : nullptr;
        if (round == 1) {
          // An advanced brush's tip: any grey picture, not square.
          o.Tip = Noise(int(rng() % 9) + 1, int(rng() % 9) + 1, rng());
          o.FadeStep = int(rng() % 20);
        }
        engine.SetCloneSource(7, {int(rng() % 64), int(rng() % 48)});
        const TBitmap image0 = host.image, alpha0 = host.alpha;
        TPoint p{int(rng() % 80) - 8, int(rng() % 60) - 6};
        // (The clone's right button only moves its cross.)
        ASSERT_TRUE(engine.MouseDown(o, p, false, tool != TStrokeTool::Clone && rng() % 2));
        for (int k = 0; k < 6; ++k) {
          p = {p.X + int(rng() % 21) - 10, p.Y + int(rng() % 21) - 10};
          engine.MouseMove(p, rng() % 4 == 0);
        }
        engine.MouseUp();
        ASSERT_EQ(host.undo.Count(), 1);
        EXPECT_EQ(host.ended, 1);
        const TBitmap image1 = host.image, alpha1 = host.alpha;
        host.undo.Undo();
        EXPECT_TRUE(SameBytes(host.image, image0));
        EXPECT_TRUE(SameBytes(host.alpha, alpha0));
        host.undo.Redo();
        EXPECT_TRUE(SameBytes(host.image, image1));
        EXPECT_TRUE(SameBytes(host.alpha, alpha1));
      }
}

TEST(StrokeEngine, EraserAndUndoKinds) {
  {
    // On a layer with alpha: the painted area turns transparent and the
    // undo step keeps the alpha only.
    TBitmapHost host(Flat(30, 30, 40), Flat(30, 30, 0));
    TStrokeEngine engine(host);
    TStrokeOptions o = BrushOptions(3, 0);
    o.Tool = TStrokeTool::Eraser;
    MakeBrushTip(o.Tip, 0, 3);
    engine.MouseDown(o, {15, 15}, false, false);
    engine.MouseUp();
    EXPECT_EQ(host.kinds, std::vector<int>{ukAlphaOnly});
    EXPECT_EQ(host.alpha.ScanLine(15)[15 * 3], 255);
    EXPECT_EQ(host.image.GetPixelColor(15, 15), RGB(40, 40, 40));
    EXPECT_EQ(static_cast<TUndoBmpItem*>(host.undo.Current())->Mode(), umAlpha);
  }
  {
    // Without alpha: the background colour.
    TBitmapHost host(Flat(30, 30, 40), TBitmap());
    TStrokeEngine engine(host);
    TStrokeOptions o = BrushOptions(3, 0);
    o.Tool = TStrokeTool::Eraser;
    MakeBrushTip(o.Tip, 0, 3);
    o.Background = RGB(1, 2, 3);
    engine.MouseDown(o, {15, 15}, false, false);
    engine.MouseUp();
    EXPECT_EQ(host.kinds, std::vector<int>{ukImage});
    EXPECT_EQ(host.image.GetPixelColor(15, 15), RGB(1, 2, 3));
  }
  {
    // The brush on a layer with alpha keeps both planes; the right button
    // paints the background colour.
    TBitmapHost host(Flat(30, 30, 40), Flat(30, 30, 0));
    TStrokeEngine engine(host);
    TStrokeOptions o = BrushOptions(3, 0);
    MakeBrushTip(o.Tip, 0, 3);
    o.Background = RGB(9, 8, 7);
    engine.MouseDown(o, {15, 15}, false, true);
    engine.MouseUp();
    EXPECT_EQ(host.kinds, std::vector<int>{ukImageAndAlpha});
    EXPECT_EQ(host.image.GetPixelColor(15, 15), RGB(9, 8, 7));
  }
  {
    // With [Params] AlphaDraw off the brush leaves the alpha alone and
    // records the image only.
    TBitmapHost host(Flat(30, 30, 40), Flat(30, 30, 255));
    TStrokeEngine engine(host);
    TStrokeOptions o = BrushOptions(3, 0);
    MakeBrushTip(o.Tip, 0, 3);
    o.AlphaDraw = false;
    engine.MouseDown(o, {15, 15}, false, false);
    engine.MouseUp();
    EXPECT_EQ(host.kinds, std::vector<int>{ukImage});
    EXPECT_EQ(host.alpha.ScanLine(15)[15 * 3], 255);
    EXPECT_EQ(host.image.GetPixelColor(15, 15), clRed);
  }
}

TEST(StrokeEngine, SelectionGuardKeepsTheOutside) {
  TBitmapHost host(Flat(40, 40, 255), TBitmap());
  host.guard = Flat(40, 40, 0);
  for (int y = 0; y < 40; ++y) std::fill_n(host.guard.ScanLine(y) + 20 * 3, 20 * 3, uint8_t(255));
  TStrokeEngine engine(host);
  TStrokeOptions o = BrushOptions(4, 0);
  MakeBrushTip(o.Tip, 0, 4);
  engine.MouseDown(o, {10, 10}, false, false);
  engine.MouseMove({30, 20}, false);
  engine.MouseUp();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(host.image.GetPixelColor(x, y), clWhite) << x << ", " << y;
  EXPECT_EQ(host.image.GetPixelColor(30, 20), clRed);
}

// The airbrush keeps spraying while a button is held: after 537, 333, 177
// and 88 ms, then every 37 ms.
TEST(StrokeEngine, AutoRepeatIntervals) {
  TScopedFakeClock clock;
  TFakeInputState input;
  input.SetButtons(Qt::LeftButton);
  TBitmapHost host(Flat(30, 30, 255), TBitmap());
  TStrokeEngine engine(host);
  TStampRecorder rec;
  TStrokeOptions o;
  o.Tool = TStrokeTool::Airbrush;
  o.Radius = 2;
  ASSERT_TRUE(engine.MouseDown(o, {10, 10}, false, false));
  engine.StartRepeat([](TPoint& p) {
    p = {10, 10};
    return true;
  });
  EXPECT_EQ(engine.RepeatTimer()->Interval(), 537);
  for (const int next : {333, 177, 88, 37, 37, 37}) {
    SCOPED_TRACE(next);
    const int interval = engine.RepeatTimer()->Interval();
    const size_t before = rec.points.size();
    engine.RepeatTimer()->Poll();  // the clock has not moved: no tick
    EXPECT_EQ(rec.points.size(), before);
    clock.AdvanceMs(interval);
    engine.RepeatTimer()->Poll();
    EXPECT_EQ(rec.points.size(), before + 1);
    EXPECT_EQ(engine.RepeatTimer()->Interval(), next);
  }
  EXPECT_EQ(rec.points.back(), (TPoint{10, 10}));
  // Released: no more ticks.
  input.SetButtons(Qt::NoButton);
  const size_t n = rec.points.size();
  clock.AdvanceMs(100);
  engine.RepeatTimer()->Poll();
  engine.RepeatTimerTick();
  EXPECT_EQ(rec.points.size(), n);
  engine.MouseUp();
  EXPECT_FALSE(engine.RepeatTimer()->IsActive());
}

}  // namespace

namespace {

// Layers found by their serial numbers, as the open documents hold them.
class TLayersHost : public TStrokeHost {
 public:
  TLayerItem& AddLayer(TBitmap Image) {
    layers.push_back(std::make_unique<TLayerItem>());
    layers.back()->Image = std::move(Image);
    return *layers.back();
  }
  TLayerItem& Current() { return *layers[size_t(current)]; }
  TBitmap* LayerImage() override { return &Current().Image; }
  TBitmap* LayerAlpha() override { return &Current().Mask; }
  TRect OperationRect() override { return Rect(0, 0, Current().Image.Width(), Current().Image.Height()); }
  TUndoBmpItem* PushUndo(int, TBitmap* Image, TBitmap* Mask) override {
    return static_cast<TUndoBmpItem*>(undo.Add(TUndoBmpItem::CreateRegion(Image, Mask, TRect{})));
  }
  uint64_t CurrentLayerSerial() override { return Current().Serial; }
  bool FindLayer(uint64_t Serial, TBitmap*& Image, TBitmap*& Mask) override {
    for (auto& l : layers)
      if (l->Serial == Serial) {
        Image = &l->Image;
        Mask = &l->Mask;
        return true;
      }
    return false;
  }
  void ShowMessage(const std::string& Text) override { messages.push_back(Text); }

  std::vector<std::unique_ptr<TLayerItem>> layers;
  int current = 0;
  TUndoList undo{50};
  std::vector<std::string> messages;
};

TStrokeOptions CloneOptions(bool Fixed) {
  TStrokeOptions o;
  o.Tool = TStrokeTool::Clone;
  o.Radius = 2;
  o.CloneFixed = Fixed;
  o.ClonePrecise = true;  // full strength: the centre is an exact copy
  return o;
}

TEST(CloneStroke, AlignedOffsetsCarryOverBetweenStrokes) {
  TLayersHost host;
  const TBitmap source = Noise(60, 60, 31);
  TLayerItem& src = host.AddLayer(source);
  host.AddLayer(Flat(60, 60, 0));
  host.current = 1;
  TStrokeEngine engine(host);
  const TPoint A{10, 12}, B{30, 30}, C{40, 20};
  engine.SetCloneSource(src.Serial, A);
  ASSERT_TRUE(engine.MouseDown(CloneOptions(false), B, false, false));
  engine.MouseUp();
  EXPECT_EQ(host.Current().Image.GetPixelColor(B.X, B.Y), source.GetPixelColor(A.X, A.Y));
  // The second stroke keeps the offset A - B.
  ASSERT_TRUE(engine.MouseDown(CloneOptions(false), C, false, false));
  engine.MouseUp();
  EXPECT_EQ(host.Current().Image.GetPixelColor(C.X, C.Y),
            source.GetPixelColor(C.X + A.X - B.X, C.Y + A.Y - B.Y));
  EXPECT_EQ(host.undo.Count(), 2);
  // "Fixe": wherever the mouse goes, every stamp copies round A (the last
  // stamp's neighbourhood shows it).
  ASSERT_TRUE(engine.MouseDown(CloneOptions(true), {50, 50}, false, false));
  engine.MouseMove({50, 40}, false);
  engine.MouseUp();
  for (const TPoint d : {TPoint{0, 0}, TPoint{0, 1}, TPoint{-1, 0}, TPoint{1, 1}})
    EXPECT_EQ(host.Current().Image.GetPixelColor(50 + d.X, 40 + d.Y), source.GetPixelColor(A.X + d.X, A.Y + d.Y));
  EXPECT_EQ(host.Current().Image.GetPixelColor(50, 50), source.GetPixelColor(A.X, A.Y + 1));  // under the next stamp
  // A right-button drag paints nothing and records nothing.
  const TBitmap before = host.Current().Image;
  ASSERT_TRUE(engine.MouseDown(CloneOptions(false), {5, 50}, false, true));
  EXPECT_TRUE(engine.ClonePreview());
  engine.MouseMove({15, 50}, false);
  engine.MouseUp();
  EXPECT_FALSE(engine.ClonePreview());
  EXPECT_TRUE(SameBytes(host.Current().Image, before));
  EXPECT_EQ(host.undo.Count(), 3);
  EXPECT_TRUE(host.messages.empty());
}

// Within one layer the stamps read the stroke's start: a stroke running
// onto its own path copies no fresh paint.
TEST(CloneStroke, WithinOneLayerReadsTheStrokeStart) {
  TLayersHost host;
  const TBitmap start = Noise(60, 20, 5);
  TLayerItem& layer = host.AddLayer(start);
  TStrokeEngine engine(host);
  engine.SetCloneSource(layer.Serial, {10, 10});
  TStrokeOptions o = CloneOptions(false);
  ASSERT_TRUE(engine.MouseDown(o, {13, 10}, false, false));  // offset (-3, 0)
  engine.MouseMove({40, 10}, false);
  engine.MouseUp();
  for (int x = 13; x <= 40; x += 3) EXPECT_EQ(layer.Image.GetPixelColor(x, 10), start.GetPixelColor(x - 3, 10)) << x;
  host.undo.Undo();
  EXPECT_TRUE(SameBytes(layer.Image, start));
}

// A deleted source layer is gone, even when a new layer reuses its memory:
// the message, no paint and no undo step.
TEST(CloneStroke, DeletedSourceGivesTheMessageAndNoUndoStep) {
  TLayersHost host;
  host.AddLayer(Flat(30, 30, 50));
  const uint64_t serial = host.AddLayer(Noise(30, 30, 1)).Serial;
  TStrokeEngine engine(host);
  engine.SetCloneSource(serial, {5, 5});
  host.layers.pop_back();
  host.AddLayer(Noise(30, 30, 2));  // may well sit where the old one was
  ASSERT_FALSE(engine.MouseDown(CloneOptions(false), {20, 20}, false, false));
  EXPECT_EQ(host.messages, std::vector<std::string>{NoCloneSourceMessage});
  EXPECT_EQ(host.undo.Count(), 0);
  EXPECT_EQ(host.Current().Image.GetPixelColor(20, 20), RGB(50, 50, 50));
  // Never set: the same message.
  TStrokeEngine fresh(host);
  EXPECT_FALSE(fresh.MouseDown(CloneOptions(true), {20, 20}, false, false));
  EXPECT_EQ(host.messages.size(), 2u);
}

}  // namespace

namespace {

// A stair-stepped selection edge: the outside stays untouched through the
// stroke and through the softening pass at its end, with the smoothing on
// or "Aucun".
TEST(StrokeEngine, SelectionEdgeSoftenedAtTheEnd) {
  const auto run = [](TStrokeTool tool, bool smooth) {
    struct THost : TBitmapHost {
      using TBitmapHost::TBitmapHost;
      bool smooth = true;
      bool SmoothSelectionEdge() override { return smooth; }
    } host(Flat(60, 60, 255), TBitmap());
    host.smooth = smooth;
    host.guard = Flat(60, 60, 0);
    for (int y = 0; y < 60; ++y)  // selected right of a slope of 1 in 8
      std::fill_n(host.guard.ScanLine(y) + size_t(20 + y / 8) * 3, size_t(40 - y / 8) * 3, uint8_t(255));
    TStrokeEngine engine(host);
    TStrokeOptions o = BrushOptions(12, 0);
    MakeBrushTip(o.Tip, 0, 12);
    o.Tool = tool;
    o.Foreground = clBlack;
    o.Radius = 12;
    engine.MouseDown(o, {26, 10}, false, false);
    engine.MouseMove({26, 50}, false);
    engine.MouseUp();
    int partial = 0;
    for (int y = 14; y < 46; ++y)
      for (int x = 0; x < 60; ++x) {
        const uint8_t v = host.image.ScanLine(y)[x * 3];
        if (host.guard.ScanLine(y)[x * 3] == 0) {
          EXPECT_EQ(v, 255) << x << ", " << y;  // outside stays
        }
        partial += v != 0 && v != 255;
      }
    return partial;
  };
  for (const bool smooth : {true, false})
    for (const TStrokeTool tool : {TStrokeTool::Brush, TStrokeTool::Airbrush, TStrokeTool::Blur}) {
      SCOPED_TRACE(testing::Message() << int(tool) << " " << smooth);
      run(tool, smooth);
    }
}

}  // namespace

namespace {

// The advanced brush's rules from its tip's size and the brush page.
TEST(StrokeRules, BrushSetPressureSpacingAndFading) {
  struct Case {
    int w, h, position, step;
    bool fade, threeD;
    int pressure, spacing, fadeStep;
  };
  const Case cases[] = {
      {21, 15, 5, 3, true, false, 15, 6, 9},     // 6.3 -> 6; 6 x 7.77 / 5 = 9.3 -> 9
      {15, 21, 5, 3, false, false, 15, 6, 0},    // the larger side; no fading
      {25, 9, 10, 1, true, false, 100, 2, 2},    // 2.5 goes to the even 2; 1.55 -> 2
      {35, 9, 10, 1, true, false, 100, 4, 3},    // 3.5 goes to the even 4
      {40, 40, 9, 0, true, false, 70, 0, 1},     // no spacing still fades by 1
      {40, 40, 9, 7, true, true, 70, 0, 1},      // 3D: no spacing, fading by 1
      {40, 40, 1, 7, false, true, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " position " << c.position << " step " << c.step);
    TStrokeOptions o;
    BrushSetStrokeRules(c.w, c.h, c.position, c.step, c.fade, c.threeD, o);
    EXPECT_EQ(o.Pressure, c.pressure);
    EXPECT_EQ(o.Spacing, c.spacing);
    EXPECT_EQ(o.FadeStep, c.fadeStep);
  }
}

TStrokeOptions PatternOptions(const TBitmap& Pattern, const TBitmap* Mask, bool Fixed, int Radius) {
  TStrokeOptions o;
  o.Tool = TStrokeTool::PatternClone;
  o.Pattern = &Pattern;
  o.PatternMask = Mask;
  o.CloneFixed = Fixed;
  o.ClonePrecise = true;
  o.Radius = Radius;
  o.Caption = "Outil Tampon de clonage";
  return o;
}

// "Fixe" stamps the whole pattern picture about each point; otherwise the
// pattern, tiled from the layer's origin, is painted through a round brush.
TEST(PatternCloneStroke, FixedStampsThePictureElseTheTiledPattern) {
  const TBitmap pattern = Noise(7, 5, 11);
  {
    TBitmapHost host(Flat(40, 30, 0), TBitmap());
    TStrokeEngine engine(host);
    TStampRecorder rec;
    ASSERT_TRUE(engine.MouseDown(PatternOptions(pattern, nullptr, true, 9), {10, 10}, false, false));
    engine.MouseMove({12, 10}, false);
    engine.MouseUp();
    // No spacing with "Fixe", but a repeated point gets no second stamp.
    EXPECT_EQ(rec.points, (Points{{10, 10}, {11, 10}, {12, 10}}));
    // The last stamp's picture, top-left (12 - 3, 10 - 2).
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        ASSERT_EQ(host.image.GetPixelColor(9 + x, 8 + y), pattern.GetPixelColor(x, y)) << x << ", " << y;
    EXPECT_EQ(host.image.GetPixelColor(20, 10), clBlack);
    ASSERT_EQ(host.undo.Count(), 1);
    host.undo.Undo();
    EXPECT_TRUE(SameBytes(host.image, Flat(40, 30, 0)));
  }
  {
    TBitmapHost host(Flat(40, 30, 0), TBitmap());
    TStrokeEngine engine(host);
    TStampRecorder rec;
    ASSERT_TRUE(engine.MouseDown(PatternOptions(pattern, nullptr, false, 10), {20, 15}, false, false));
    engine.MouseMove({23, 15}, false);  // spacing 1 from the radius: every other point
    engine.MouseUp();
    EXPECT_EQ(rec.points, (Points{{20, 15}, {22, 15}}));
    for (int y = 8; y <= 22; ++y)
      for (int x = 15; x <= 25; ++x)
        ASSERT_EQ(host.image.GetPixelColor(x, y), pattern.GetPixelColor(x % 7, y % 5)) << x << ", " << y;
  }
  {
    // Through the pattern's mask: 255 paints nothing, 0 everything.
    TBitmap mask = Flat(7, 5, 0);
    for (int y = 0; y < 5; ++y) std::fill_n(mask.ScanLine(y), 9, uint8_t(255));  // columns 0..2 masked
    TBitmapHost host(Flat(40, 30, 0), TBitmap());
    TStrokeEngine engine(host);
    ASSERT_TRUE(engine.MouseDown(PatternOptions(pattern, &mask, false, 10), {20, 15}, false, false));
    engine.MouseUp();
    EXPECT_EQ(host.image.GetPixelColor(21, 15), clBlack);                    // 21 mod 7 = 0
    EXPECT_EQ(host.image.GetPixelColor(24, 15), pattern.GetPixelColor(3, 0));  // 24 mod 7 = 3
  }
  {
    // No pattern: no stroke, no undo step.
    TBitmapHost host(Flat(40, 30, 0), TBitmap());
    TStrokeEngine engine(host);
    const TBitmap none;
    EXPECT_FALSE(engine.MouseDown(PatternOptions(none, nullptr, false, 10), {20, 15}, false, false));
    EXPECT_EQ(host.undo.Count(), 0);
  }
}

// The cross shows where the stamps read: drawn at the press, moved with the
// mouse (erased where it was, drawn where it goes), erased at the release;
// never with "Fixe".
TEST(CloneStroke, TheCrossFollowsTheSourceAndEndsErased) {
  struct THost : TLayersHost {
    void XorCloneCross(uint64_t Serial, TPoint P) override { crosses.push_back({Serial, P}); }
    std::vector<std::pair<uint64_t, TPoint>> crosses;
  };
  THost host;
  TLayerItem& src = host.AddLayer(Noise(60, 60, 3));
  host.AddLayer(Flat(60, 60, 0));
  host.current = 1;
  TStrokeEngine engine(host);
  engine.SetCloneSource(src.Serial, {10, 12});
  ASSERT_TRUE(engine.MouseDown(CloneOptions(false), {30, 30}, false, false));  // offset (-20, -18)
  EXPECT_TRUE(engine.CloneCrossShown());
  engine.MouseMove({35, 31}, false);
  engine.MouseUp();
  EXPECT_FALSE(engine.CloneCrossShown());
  using C = std::pair<uint64_t, TPoint>;
  EXPECT_EQ(host.crosses, (std::vector<C>{{src.Serial, {10, 12}}, {src.Serial, {10, 12}}, {src.Serial, {15, 13}},
                                           {src.Serial, {15, 13}}}));
  // The right-button preview moves the cross too.
  host.crosses.clear();
  ASSERT_TRUE(engine.MouseDown(CloneOptions(false), {40, 40}, false, true));
  engine.MouseMove({41, 40}, false);
  engine.MouseUp();
  EXPECT_EQ(host.crosses, (std::vector<C>{{src.Serial, {20, 22}}, {src.Serial, {20, 22}}, {src.Serial, {21, 22}},
                                           {src.Serial, {21, 22}}}));
  // "Fixe": no cross at all.
  host.crosses.clear();
  ASSERT_TRUE(engine.MouseDown(CloneOptions(true), {40, 40}, false, false));
  engine.MouseMove({45, 40}, false);
  engine.MouseUp();
  EXPECT_TRUE(host.crosses.empty());
}

}  // namespace
