#include "document/selection/SelMask.h"

#include <gtest/gtest.h>

#include "SelMaskFixture.h"
#include "pixel/Blurs.h"
#include "pixel/GreyMask.h"
#include "pixel/RectUtils.h"

using selmasktest::Grey;
using selmasktest::SelMaskTest;

namespace {

struct TConfineCase {
  int edgeMode;
  bool trueColor;
  TSelSmoothing smoothing;
  TMyShape kind;
  bool inverted;
  int expected;  // -1: nothing restored
};

constexpr auto N = TSelSmoothing::None, S = TSelSmoothing::Smooth, F = TSelSmoothing::Feathered;

// Counts the pixels of a grey mask in Rect whose value lies in [Low, High].
int CountIn(const TBitmap& M, TRect R, int Low, int High) {
  int n = 0;
  for (int y = R.Top; y < R.Bottom; ++y)
    for (int x = R.Left; x < R.Right; ++x) n += Grey(M, x, y) >= Low && Grey(M, x, y) <= High;
  return n;
}

}  // namespace

TEST(ConfineToSelection, DecisionTable) {
  const TConfineCase cases[] = {
      // "Contour progressif" on a rectangle: feathered; "Lisser": nothing.
      {1, true, F, ssRect, false, 1},
      {1, true, S, ssRect, false, -1},
      {1, true, N, ssRect, false, -1},
      {1, true, S, ssRect, true, 0},
      {1, true, F, ssRect, true, 1},
      {1, true, N, ssRect, true, 0},
      {1, true, F, ssEllipse, false, 1},
      {1, true, S, ssEllipse, false, 2},
      {1, true, N, ssEllipse, false, 0},
      {1, true, S, ssEllipse, true, 2},
      {1, true, F, ssPolygon, true, 1},
      {2, true, F, ssEllipse, false, 2},
      {2, true, F, ssRect, false, -1},
      {2, true, F, ssRect, true, 0},
      {0, true, F, ssEllipse, false, 0},
      {0, true, F, ssRect, false, -1},
      // 256 colours or fewer: always hard, only for shapes or inverted.
      {1, false, F, ssRect, false, -1},
      {1, false, F, ssRect, true, 0},
      {1, false, F, ssEllipse, false, 0},
      {2, false, S, ssBitmap, false, 0},
      {1, false, S, ssEllipse, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConfineEdgeMode(c.edgeMode, c.trueColor, c.smoothing, c.kind, c.inverted), c.expected)
        << "edge " << c.edgeMode << " truecolor " << c.trueColor << " smoothing "
        << int(c.smoothing) << " kind " << int(c.kind) << " inverted " << c.inverted;
}

TEST_F(SelMaskTest, SelectionAndRestoreMasksKeepTheirOwnConventions) {
  // An ellipse on the upper layer (offset (30, 20)): layer masks in layer
  // pixels, document masks in document pixels.
  view->Document().SetCurrentLayerIndex(1);
  Select(ssEllipse, TRect{40, 30, 100, 90});
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    const int in = inverted ? 255 : 0, out = inverted ? 0 : 255;
    auto layerMask = ImageSelectionMask(inverted, false);
    ASSERT_TRUE(layerMask);
    EXPECT_EQ(layerMask->Width(), 120);
    EXPECT_EQ(Grey(*layerMask, 40, 40), in);   // the centre, document (70, 60)
    EXPECT_EQ(Grey(*layerMask, 11, 11), out);  // the rectangle's corner
    EXPECT_EQ(Grey(*layerMask, 100, 90), out);
    auto docMask = DocumentSelectionMask(inverted, false);
    ASSERT_TRUE(docMask);
    EXPECT_EQ(docMask->Width(), 200);
    EXPECT_EQ(Grey(*docMask, 70, 60), in);
    EXPECT_EQ(Grey(*docMask, 41, 31), out);
    EXPECT_EQ(Grey(*docMask, 5, 5), out);
  }
  // Restore masks are white where selected, of the layer's size.
  auto hard = HardSelectionMask();
  auto selection = ImageSelectionMask(false, false);
  ASSERT_TRUE(hard && selection);
  for (int y = 0; y < 100; y += 3)
    for (int x = 0; x < 120; x += 3) ASSERT_EQ(Grey(*hard, x, y), 255 - Grey(*selection, x, y));
  sel->SetInverted(true);
  auto hardInverted = HardSelectionMask();
  EXPECT_EQ(Grey(*hardInverted, 40, 40), 0);
  EXPECT_EQ(Grey(*hardInverted, 2, 2), 255);
  // A rectangle that misses the layer gives no mask.
  EXPECT_EQ(SelectionMaskOfRect(TRect{500, 500, 600, 600}, false, false), nullptr);
  auto part = SelectionMaskOfRect(TRect{100, 80, 200, 200}, false, false);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Width(), 20);
  EXPECT_EQ(part->Height(), 20);
}

TEST_F(SelMaskTest, SmoothEdgesStayBetweenTheHardOnes) {
  Select(ssEllipse, TRect{20, 20, 120, 100});
  auto hard = HardSelectionMask();
  auto smooth = SmoothSelectionMask();
  ASSERT_TRUE(hard && smooth);
  const TRect all = GraphicRect(*hard);
  EXPECT_GT(CountIn(*smooth, all, 1, 254), 100);  // an antialiased edge
  EXPECT_EQ(CountIn(*hard, all, 1, 254), 0);
  EXPECT_EQ(Grey(*smooth, 70, 60), 255);
  EXPECT_EQ(Grey(*smooth, 21, 21), 0);
  // A bitmap shape is smoothed through its stairs.
  TBitmap m = test_bitmaps::MaskFrom(200, 150, [](int x, int y) { return x + y < 150 && x > 20 && y > 20 ? 0 : 255; });
  TRect traced;
  SetSelectionFromMask(m, 0, traced);
  ASSERT_EQ(sel->Shape(), ssBitmap);
  auto stairs = SmoothSelectionMask();
  EXPECT_GT(CountIn(*stairs, GraphicRect(*stairs), 1, 254), 50);
}

TEST_F(SelMaskTest, FeatheredMasksFadeInsideTheEdge) {
  Select(ssRect, TRect{40, 30, 140, 110});
  auto mask = FeatheredSelectionMask();
  ASSERT_TRUE(mask);
  EXPECT_EQ(Grey(*mask, 90, 70), 255);  // deep inside
  EXPECT_EQ(Grey(*mask, 20, 70), 0);    // outside
  EXPECT_EQ(Grey(*mask, 39, 70), 0);
  int last = -1;
  for (int x = 40; x <= 56; ++x) {  // rises across the 8-pixel band
    EXPECT_GE(Grey(*mask, x, 70), last) << x;
    last = Grey(*mask, x, 70);
  }
  EXPECT_GT(Grey(*mask, 48, 70), 40);
  EXPECT_LT(Grey(*mask, 48, 70), 215);
  // Inverted: the selected outside fades out over the band outside the
  // shape's edge.
  sel->SetInverted(true);
  auto inverted = FeatheredSelectionMask();
  EXPECT_EQ(Grey(*inverted, 10, 70), 255);
  EXPECT_EQ(Grey(*inverted, 90, 70), 0);
  EXPECT_LT(Grey(*inverted, 40, 70), 20);
  EXPECT_GT(Grey(*inverted, 32, 70), 40);
  EXPECT_LT(Grey(*inverted, 32, 70), 215);
  // Polygons and bitmaps grow their unselected part 8 pixels inward first.
  sel->SetInverted(false);
  sel->Manager.Clear();
  sel->Manager.Points = {{0, 0}, {99, 0}, {99, 79}, {0, 79}};
  sel->Manager.Bounds = TRect{0, 0, 99, 79};
  sel->SetShape(ssPolygon);
  auto point = SelectionMaskWithEdge(1);
  ASSERT_TRUE(point);
  EXPECT_EQ(Grey(*point, 90, 70), 255);
  EXPECT_EQ(Grey(*point, 20, 70), 0);
  EXPECT_LT(Grey(*point, 44, 70), 64);
}

TEST_F(SelMaskTest, AFeatheredSelectionTooSmallToShrinkSelectsNothing) {
  // 16 pixels wide: shrunk by 8 on each side it is empty; the turned-over
  // rectangle must not be drawn.
  for (TMyShape kind : {ssRect, ssEllipse}) {
    SCOPED_TRACE(int(kind));
    Select(kind, TRect{50, 40, 66, 100});
    auto mask = FeatheredSelectionMask();
    ASSERT_TRUE(mask);
    EXPECT_TRUE(IsMaskUniform(*mask, 0, GraphicRect(*mask)));
  }
  Select(ssRect, TRect{50, 40, 67, 100});  // 17: one column is left
  auto mask = FeatheredSelectionMask();
  EXPECT_GT(Grey(*mask, 58, 70), 0);
}

TEST_F(SelMaskTest, ConfineToSelectionPutsBackWhatLiesOutside) {
  struct TCase {
    const char* name;
    TMyShape kind;
    bool inverted;
    bool trueColor;
    int smoothing;
    int edgeMode;
    int centre, outside;   // expected at (90, 70) and (10, 10)
    bool softEdge;         // values between 100 and 200 appear
  };
  const TCase cases[] = {
      {"ellipse, Lisser", ssEllipse, false, true, 1, 1, 200, 100, true},
      {"ellipse, Aucun", ssEllipse, false, true, 0, 1, 200, 100, false},
      {"ellipse, palette image", ssEllipse, false, false, 2, 1, 200, 100, false},
      {"rectangle, Contour progressif", ssRect, false, true, 2, 1, 200, 100, true},
      {"rectangle, Lisser: nothing", ssRect, false, true, 1, 1, 200, 200, false},
      {"inverted rectangle", ssRect, true, true, 1, 1, 100, 200, false},
      {"inverted ellipse, feathered", ssEllipse, true, true, 2, 1, 100, 200, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    SelMaskTest::Fill(Current(), 100);
    undo.Clear();
    main.trueColor = c.trueColor;
    main.smoothing = c.smoothing;
    Select(c.kind, TRect{40, 30, 140, 110}, c.inverted);
    RunOperation(200);
    ConfineToSelection(c.edgeMode);
    EXPECT_EQ(Grey(Current(), 90, 70), c.centre);
    EXPECT_EQ(Grey(Current(), 10, 10), c.outside);
    EXPECT_EQ(CountIn(Current(), GraphicRect(Current()), 101, 199) > 0, c.softEdge);
  }
  // No selection shown: nothing is put back.
  sel->Hide();
  SelMaskTest::Fill(Current(), 100);
  RunOperation(200);
  ConfineToSelection(0);
  EXPECT_EQ(Grey(Current(), 10, 10), 200);
}

TEST_F(SelMaskTest, StrokeSelectionDrawsTheOutlineAndCapturesWhatItReaches) {
  // PenWidth 0 draws one pixel.
  Select(ssRect, TRect{20, 20, 60, 50});
  RunOperation(255);
  StrokeSelection(clBlack, 0, false, "");
  TBitmap& b = Current();
  EXPECT_EQ(Grey(b, 20, 20), 0);
  EXPECT_EQ(Grey(b, 59, 35), 0);
  EXPECT_EQ(Grey(b, 40, 49), 0);
  EXPECT_EQ(Grey(b, 21, 21), 255);
  EXPECT_EQ(Grey(b, 19, 20), 255);
  EXPECT_EQ(Grey(b, 40, 50), 255);
  // A wide stroke: the undo item's region grows by the pen, so undoing
  // takes it all back.
  auto* item = dynamic_cast<TUndoBmpItem*>(undo.Current());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Region(), GraphicRect(b));
  undo.Clear();
  SelMaskTest::Fill(b, 255);
  main.opImage = b;
  undo.Add(TUndoBmpItem::CreateRegion(&b, nullptr, TRect{20, 20, 60, 50}));
  StrokeSelection(clBlack, 6, true, "");
  item = dynamic_cast<TUndoBmpItem*>(undo.Current());
  EXPECT_EQ(item->Region(), (TRect{12, 12, 68, 58}));
  EXPECT_EQ(Grey(b, 25, 35), 0);  // a wide rectangle's pen lies inside it
  EXPECT_EQ(Grey(b, 26, 35), 255);
  undo.Undo();
  EXPECT_TRUE(IsMaskUniform(b, 255, GraphicRect(b)));
  // Without a selection: a frame inside the layer's edges, and in its alpha
  // when the operation saved one.
  sel->Hide();
  Layer(0).Mask = test_bitmaps::Solid(200, 150, clWhite);
  main.opAlpha = Layer(0).Mask;
  SelMaskTest::Fill(b, 255);
  StrokeSelection(clBlack, 3, false, "");
  EXPECT_EQ(Grey(b, 2, 70), 0);
  EXPECT_EQ(Grey(b, 3, 70), 255);
  EXPECT_EQ(Grey(b, 100, 149), 0);
  EXPECT_EQ(Grey(Layer(0).Mask, 199, 10), 0);
  EXPECT_EQ(Grey(Layer(0).Mask, 190, 10), 255);
}

TEST_F(SelMaskTest, BorderOfAnInvertedRectangleIncludesTheImageEdge) {
  Select(ssRect, TRect{50, 40, 150, 110}, true);
  TRect r;
  SelectionToBorder(10, r);
  EXPECT_EQ(r, (TRect{0, 0, 200, 150}));
  EXPECT_EQ(sel->Shape(), ssBitmap);
  EXPECT_FALSE(sel->Inverted());
  auto m = DocumentSelectionMask(false, false);
  ASSERT_TRUE(m);
  EXPECT_EQ(Grey(*m, 3, 75), 0);     // the image-edge band
  EXPECT_EQ(Grey(*m, 100, 146), 0);
  EXPECT_EQ(Grey(*m, 25, 75), 255);  // between the band and the border
  EXPECT_EQ(Grey(*m, 50, 75), 0);    // the border itself
  EXPECT_EQ(Grey(*m, 100, 75), 255); // inside
  // Not inverted: only the border.
  Select(ssRect, TRect{50, 40, 150, 110});
  SelectionToBorder(10, r);
  EXPECT_EQ(r, (TRect{50, 40, 150, 110}));
  m = DocumentSelectionMask(false, false);
  EXPECT_EQ(Grey(*m, 3, 75), 255);
  EXPECT_EQ(Grey(*m, 55, 75), 0);
  EXPECT_EQ(Grey(*m, 65, 75), 255);
}

TEST_F(SelMaskTest, MasksBecomeSelectionsAndEmptyResultsLeaveNoHalfSelection) {
  view->Document().SetCurrentLayerIndex(1);  // the wand's mask is in layer pixels
  Select(ssEllipse, TRect{40, 30, 100, 90});
  const size_t points = sel->Manager.Points.size();
  TRect r;
  // All 255: nothing changes.
  TBitmap blank = test_bitmaps::Solid(120, 100, clWhite);
  for (int mode : {0, 1}) {
    SetSelectionFromMask(blank, mode, r);
    EXPECT_EQ(r, TRect{});
    EXPECT_EQ(sel->Shape(), ssEllipse);
    EXPECT_EQ(sel->SelRect(), (TRect{40, 30, 100, 90}));
    EXPECT_EQ(sel->Manager.Points.size(), points);
    EXPECT_TRUE(sel->Visible());
  }
  // Replace at 254: one pixel of 254 at layer (5, 6) is document (35, 26).
  TBitmap dot = test_bitmaps::MaskFrom(120, 100, [](int x, int y) { return x == 5 && y == 6 ? 254 : 255; });
  SetSelectionFromMask(dot, 0, r);
  EXPECT_EQ(r, (TRect{35, 26, 36, 27}));
  EXPECT_EQ(sel->Shape(), ssBitmap);
  EXPECT_EQ(sel->SelRect(), r);
  // Add a block, then subtract everything: the selection is cleared.
  TBitmap block = test_bitmaps::MaskFrom(120, 100, [](int x, int y) { return x >= 50 && y >= 50 && x < 60 && y < 70 ? 0 : 255; });
  SetSelectionFromMask(block, 1, r);
  EXPECT_EQ(r, (TRect{35, 26, 90, 90}));
  TBitmap all = test_bitmaps::Solid(120, 100, clBlack);
  SetSelectionFromMask(all, 2, r);
  EXPECT_EQ(r, TRect{});
  EXPECT_FALSE(sel->Visible());
  EXPECT_EQ(sel->Shape(), ssRect);
  EXPECT_TRUE(sel->Manager.Points.empty());
}

TEST_F(SelMaskTest, RubberBandShapesCombineWithTheSelection) {
  Select(ssRect, TRect{20, 20, 60, 60});
  view->SetSelShape(ssEllipse);
  TRect r;
  CombineShapeWithSelection(TRect{50, 50, 110, 90}, false, r);
  EXPECT_EQ(r, (TRect{20, 20, 110, 90}));
  EXPECT_EQ(sel->Shape(), ssBitmap);
  auto m = DocumentSelectionMask(false, false);
  EXPECT_EQ(Grey(*m, 30, 30), 0);
  EXPECT_EQ(Grey(*m, 80, 70), 0);
  EXPECT_EQ(Grey(*m, 105, 55), 255);  // the ellipse's corner
  // Subtracting a rectangle that covers everything clears the selection.
  view->SetSelShape(ssRect);
  CombineShapeWithSelection(TRect{0, 0, 200, 150}, true, r);
  EXPECT_EQ(r, TRect{});
  EXPECT_FALSE(sel->Visible());
  EXPECT_EQ(sel->Shape(), ssRect);
  EXPECT_TRUE(sel->Manager.Points.empty());
  // An inverted selection minus a band keeps its inversion in the outline.
  Select(ssRect, TRect{50, 50, 100, 100}, true);
  CombineShapeWithSelection(TRect{0, 0, 200, 20}, true, r);
  EXPECT_FALSE(sel->Inverted());
  m = DocumentSelectionMask(false, false);
  EXPECT_EQ(Grey(*m, 10, 10), 255);
  EXPECT_EQ(Grey(*m, 10, 40), 0);
  EXPECT_EQ(Grey(*m, 75, 75), 255);
}

TEST_F(SelMaskTest, InvertingAnEllipseTracesItsComplement) {
  Select(ssEllipse, TRect{40, 30, 100, 90});
  TRect r;
  InvertedSelectionToBitmap(r);
  EXPECT_EQ(r, (TRect{0, 0, 200, 150}));
  EXPECT_EQ(sel->SelRect(), r);
  sel->SetShape(ssBitmap);  // the caller's part
  auto m = DocumentSelectionMask(false, false);
  EXPECT_EQ(Grey(*m, 70, 60), 255);
  EXPECT_EQ(Grey(*m, 5, 5), 0);
}

TEST_F(SelMaskTest, PatternStrokesAndFramesPaintThePicture) {
  const std::string dir = testing::TempDir() + "/brw_selmask_pattern";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/p.bmp";
  test_bitmaps::Solid(4, 4, TColor(0x0000FF)).SaveToFile(file);  // red
  Select(ssRect, TRect{20, 20, 60, 50});
  TBitmap& b = Current();
  StrokeSelectionWithPattern(b, TRect{20, 20, 60, 50}, 2, false, file);
  EXPECT_EQ(b.ScanLine(20)[3 * 30 + 2], 255);
  EXPECT_EQ(b.ScanLine(20)[3 * 30], 0);
  EXPECT_EQ(Grey(b, 40, 35), 100);
  FrameImageWithPattern(b, GraphicRect(b), 3, file);
  EXPECT_EQ(b.ScanLine(149)[3 * 100 + 2], 255);
  EXPECT_EQ(Grey(b, 100, 146), 100);
  // A missing pattern file draws nothing.
  TBitmap before = b;
  StrokeSelectionWithPattern(b, TRect{20, 20, 60, 50}, 2, false, dir + "/missing.bmp");
  FrameImageWithPattern(b, GraphicRect(b), 3, dir + "/missing.bmp");
  EXPECT_TRUE(test_bitmaps::SamePixels(before, b));
  std::filesystem::remove_all(dir);
}

TEST(SelMaskBlur, BlurringNearEdgesOnlyGivesTheWholeBlurToTheByte) {
  // A disc, a few specks, a flat area of 252 (which the blur turns to 255)
  // and a gradient, blurred within a rectangle that cuts tiles unevenly.
  TBitmap mask = test_bitmaps::MaskFrom(900, 700, [](int x, int y) {
    const int dx = x - 400, dy = y - 330;
    if (dx * dx + dy * dy < 250 * 250) return 255;
    if (x > 700 && y < 200) return 252;
    if (x > 700 && y > 500) return (x + y) % 256;
    return (x * 31 + y * 17) % 997 == 0 ? 128 : 0;
  });
  for (double radius : {4.0, 2.5}) {
    SCOPED_TRACE(radius);
    for (TRect r : {TRect{13, 7, 890, 695}, TRect{-20, -20, 2000, 2000}}) {
      TBitmap whole = mask, edges = mask;
      GaussianBlurMask(&whole, r, radius);
      GaussianBlurMaskNearEdges(edges, r, radius);
      EXPECT_TRUE(test_bitmaps::SamePixels(edges, whole));
    }
  }
}
