// The layered view: layers composed at screen scale (checked against the
// document's own flattening), the smooth reduction, the checkerboard under a
// transparent background, the layer outline, the shadow left out while a
// layer is dragged, hit tests, and the layer moves with mouse and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pixel/BlendModes.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/TestBitmaps.h"
#include "ViewTestSupport.h"

using test_bitmaps::Solid;
using viewtest::At;
using viewtest::ShownView;

namespace {

// Flattening overwrites the document's own Picture, which a view also uses for its composition, so
// the callers pass a copy made with AssignLayered. The result is returned by value.
TBitmap Flattened(TLayeredDocument& doc) {
  doc.FlattenToPicture(false);
  return doc.Picture;
}

// Every client pixel of the visible picture against the flattened document
// sampled at that pixel.
void ExpectShowsFlattening(TMyImageLayered& v, const TBitmap& flat) {
  const TRect vis = v.GetVisibleImageRect();
  const TRect i = v.GetImageRect();
  const double z = v.Zoom();
  for (int y = vis.Top; y < vis.Bottom; ++y)
    for (int x = vis.Left; x < vis.Right; ++x) {
      // Takes a client pixel back to the picture pixel it shows, cutting the fraction: with the
      // image's left edge at 8 and zoom 3, client x 13 gives 5 / 3, so column 1.
      const int px = int((x - i.Left) / z), py = int((y - i.Top) / z);
      // ASSERT leaves this helper at the first wrong pixel instead of reporting thousands; the
      // calling test goes on with its next statement.
      ASSERT_EQ(At(v, x, y), flat.GetPixelColor(px, py)) << "client " << x << "," << y << " zoom " << z;
    }
}

// The stages told while it lives.
struct TStages {
  std::vector<int> list;
  QMetaObject::Connection connection;
  // The slot captures this, so the recorder must stay where it was built. list is declared before
  // connection and so exists before the first signal.
  explicit TStages(TMyImageLayered& v)
      : connection(QObject::connect(&v, &TMyImageLayered::OnLayerMove, [this](int s) { list.push_back(s); })) {}
  // Without this a later signal would write into a list that is gone; the drag test ends its
  // recorders before the view.
  ~TStages() { QObject::disconnect(connection); }
};

}  // namespace

TEST(LayeredView, ComposesTheLayersAtScreenScaleExactly) {
  auto v = ShownView<TMyImageLayered>(300, 220);
  viewtest::BuildSampleDocument(v->Document(), 120, 80);
  TLayeredDocument copy;
  copy.AssignLayered(&v->Document());
  const TBitmap flat = Flattened(copy);
  // At whole zooms a picture pixel fills a whole block of client pixels, so colours can match
  // exactly. At 3 the picture is 360 x 240 and already exceeds the 300 x 220 view.
  for (double z : {1.0, 2.0, 3.0}) {
    v->SetZoom(z);
    v->PaintPending();
    ExpectShowsFlattening(*v, flat);
  }
  // Scrolled: the part in view still matches.
  v->SetZoom(4.0);
  v->PaintPending();
  v->ScrollBy(37, 21);
  ExpectShowsFlattening(*v, flat);
}

// The view composes its exposed rectangle in row bands; whatever changes,
// what it shows is the document's own flattening, byte for byte. A client
// tall enough for several bands; layers in every blend mode but
// "Diffusion", colour layers in the hue modes, a soft grainy shadow.
TEST(LayeredView, ShowsTheFlatteningAfterEveryKindOfChange) {
  auto v = ShownView<TMyImageLayered>(700, 470);
  v->SelectionMode = smMoveLayer;
  TLayeredDocument& doc = v->Document();
  viewtest::BuildSampleDocument(doc, 640, 440, true);
  const int shadowed = 1;
  doc.Layers[shadowed].Shadow.Size = 9;
  doc.Layers[shadowed].Shadow.Diffusion = 1;
  for (int mode = 2; mode < BlendModeCount; ++mode) {
    TBitmap image = test_bitmaps::Noise(150 + 9 * mode, 120, uint32_t(mode));
    // The mask runs through partial values, not just on and off: for mode 3 the pixel (100, 20)
    // gets 320 % 256 = 64. Even modes go in without a mask.
    const TBitmap mask = test_bitmaps::MaskFrom(image.Width(), 120, [&](int x, int y) { return (x * mode + y) % 256; });
    // Images are 120 high on rows 90 apart, so neighbours blend over each other and not just over
    // what lies below: mode 4 starts at (110, 30), mode 5 at (165, 120).
    const int i = doc.AddBitmapLayer(&image, mode % 2 ? &mask : nullptr, "", 40 + 6 * mode,
                                     TPoint{(mode - 2) * 55, 30 + (mode % 4) * 90});
    doc.Layers[i].BlendMode = mode;
  }
  for (const int mode : {8, 9, 11}) {
    const int c = doc.AppendColorLayer(RGB(200, 40 * mode % 256, 90), 35, "", false);
    doc.Layers[c].BlendMode = mode;
  }
  // The arrow keys act on the current layer, so the shadowed one is chosen once the layers above
  // it are in place.
  doc.SetCurrentLayerIndex(shadowed);
  // Flattens a fresh copy each time, so a step is judged against the document as it is at that
  // moment. The trace names the step in a failure.
  const auto expectFlattening = [&](const char* what) {
    SCOPED_TRACE(what);
    v->PaintPending();
    TLayeredDocument copy;
    copy.AssignLayered(&doc);
    ExpectShowsFlattening(*v, Flattened(copy));
  };
  expectFlattening("first");
  expectFlattening("again, the shadow kept");
  int key = Qt::Key_Right;
  v->KeyDown(key, 0);
  expectFlattening("an arrow step of the shadowed layer");
  key = Qt::Key_Down;
  // With Shift the step is eight, so after both keys the layer sits 1 further right and 8 further
  // down; the undo below counts on these amounts.
  v->KeyDown(key, ssShift);
  expectFlattening("a step of eight");
  TLayerItem& L = doc.Layers[shadowed];
  const TBitmap maskBefore = L.Mask;
  const TPoint offsetBefore = L.Offset;
  // Makes the left half of every second row opaque: three bytes per pixel, 0 being opaque. The
  // bytes go straight into the bitmap, so the test invalidates the view itself.
  for (int y = 0; y < L.Mask.Height(); y += 2) std::fill_n(L.Mask.ScanLine(y), 3 * (L.Mask.Width() / 2), uint8_t(0));
  v->Invalidate();
  expectFlattening("mask edited");
  L.Shadow.Size = 4;
  L.Shadow.DX = -6;
  L.Shadow.Opacity = 90;
  L.Shadow.Colour = RGB(0, 60, 120);
  v->Invalidate();
  expectFlattening("shadow settings");
  // offsetBefore was taken after both key steps, so subtracting 1 and 8 gives the place before
  // them. DX, Opacity and Colour of the shadow keep their new values.
  L.Mask = maskBefore;
  L.Offset = TPoint{offsetBefore.X - 1, offsetBefore.Y - 8};
  L.Shadow.Size = 9;
  v->Invalidate();
  expectFlattening("undone");
  v->SetZoom(2.0);
  expectFlattening("zoomed in");
  v->ScrollBy(90, 70);
  expectFlattening("scrolled");
}

TEST(LayeredView, SmoothReductionOfAnOpaqueDocument) {
  auto v = ShownView<TMyImageLayered>(200, 200);
  viewtest::BuildSampleDocument(v->Document(), 120, 80);
  TLayeredDocument copy;
  copy.AssignLayered(&v->Document());
  const TBitmap flat = Flattened(copy);
  v->SetOptimizeMode(omReduction);
  v->SetZoom(0.5);
  v->PaintPending();
  const TRect i = v->GetImageRect();
  // The reference is as large as the view and drawn into the same rectangle, 60 x 40 at this zoom,
  // so both sides are read at the same client coordinates.
  TBitmap expected = Solid(200, 200, clBlack);
  StretchCopyHalftone(flat, GraphicRect(flat), expected, i, i);
  for (int y = i.Top; y < i.Bottom; ++y)
    for (int x = i.Left; x < i.Right; ++x) ASSERT_EQ(At(*v, x, y), expected.GetPixelColor(x, y)) << x << "," << y;
  // The picture doubles as the full-size composition, kept while only the
  // view changes and dropped when the content changes.
  EXPECT_EQ(v->ComposedPictureRect(), (TRect{0, 0, 120, 80}));
  EXPECT_EQ(v->Document().Picture.GetPixelColor(60, 40), flat.GetPixelColor(60, 40));
  // Asks for a new frame without declaring the content changed, so the composition has to survive
  // the paint.
  v->InvalidateView();
  v->PaintPending();
  EXPECT_EQ(v->ComposedPictureRect(), (TRect{0, 0, 120, 80}));
  // The bitmap is edited directly, then RepaintImageRect is given just the touched 8 x 8 pixels.
  // It must refresh that part of the kept composition at once: (1, 1) is compared without another
  // PaintPending.
  TBitmap& bg = v->Document().Layers[0].Image;
  bg.Canvas().Brush.Color = clBlack;
  bg.Canvas().FillRect({0, 0, 8, 8});
  v->Document().Layers[0].Opacity = 100;
  v->RepaintImageRect({0, 0, 8, 8});
  EXPECT_EQ(v->ComposedPictureRect(), (TRect{0, 0, 120, 80}));
  {
    TLayeredDocument changed;
    changed.AssignLayered(&v->Document());
    EXPECT_EQ(v->Document().Picture.GetPixelColor(1, 1), Flattened(changed).GetPixelColor(1, 1));
  }
  v->Document().Layers.Delete(5);  // the colour layer; the document invalidates
  v->PaintPending();
  EXPECT_EQ(v->ComposedPictureRect(), (TRect{0, 0, 120, 80}));
  TLayeredDocument again;
  again.AssignLayered(&v->Document());
  EXPECT_EQ(v->Document().Picture.GetPixelColor(90, 60), Flattened(again).GetPixelColor(90, 60));
}

TEST(LayeredView, AHiddenBackgroundShowsTheCheckerboardEvenWhenSmoothing) {
  auto v = ShownView<TMyImageLayered>(100, 100);
  TBitmap bg = Solid(64, 64, clRed);
  v->Document().NewFromBitmap(&bg, nullptr, "#0");
  // With its single layer hidden nothing covers the checkerboard, so the pixels read below belong
  // to the pattern.
  v->Document().Layers[0].Visible = 0;
  v->SetOptimizeMode(omAllways);
  v->SetZoom(0.5);
  v->PaintPending();
  const TColor grey = TColor(0xC3C3C3);
  // 8-pixel cells from the picture's corner at (8, 8).
  EXPECT_EQ(At(*v, 8, 8), grey);
  // (15, 15) is the last pixel of the first cell, (16, 8) the first of its right neighbour, and
  // (16, 16) lies diagonally, so it is grey again. The cells stay 8 client pixels wide at zoom
  // 0.5, with no blended edges.
  EXPECT_EQ(At(*v, 15, 15), grey);
  EXPECT_EQ(At(*v, 16, 8), clWhite);
  EXPECT_EQ(At(*v, 16, 16), grey);
}

TEST(LayeredView, WithoutLayersItPaintsLikeTheBaseView) {
  auto layered = ShownView<TMyImageLayered>(80, 60);
  auto plain = ShownView<TMyCustomImage>(80, 60);
  TBitmap b(30, 20, TPixelFormat::pf24bit);
  // The largest values, 29 * 8 = 232 and 19 * 12 = 228, fit a byte, so no two pixels share a
  // colour and a shift or wrong scale would show.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) test_bitmaps::SetPx(b, x, y, TPixel24{uint8_t(x * 8), uint8_t(y * 12), 77});
  // The layered view is driven through its base class here: Picture is filled directly and the
  // document gets no layer.
  for (TMyCustomImage* v : {static_cast<TMyCustomImage*>(layered.get()), plain.get()}) {
    v->Picture().Assign(b);
    v->Picture().Changed();
    v->SetZoom(1.5);
    v->PaintPending();
  }
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(At(*layered, x, y), At(*plain, x, y)) << x << "," << y;
}

TEST(LayeredView, TheOutlineIsXoredRoundTheCurrentLayerButNotTheBackground) {
  auto v = ShownView<TMyImageLayered>(200, 150);
  viewtest::BuildSampleDocument(v->Document(), 120, 80);
  TLayeredDocument copy;
  copy.AssignLayered(&v->Document());
  const TBitmap flat = Flattened(copy);
  v->SetShowLayerOutline(true);
  // On the background no outline appears although it is switched on, so the view must equal the
  // plain flattening.
  v->Document().SetCurrentLayerIndex(0);
  v->PaintPending();
  ExpectShowsFlattening(*v, flat);
  v->Document().SetCurrentLayerIndex(1);
  v->PaintPending();
  const TRect b = v->Document().CurrentLayer()->GetBounds();  // (15, 13) 60 x 40
  const TPoint tl = v->ImageToScreenPoint(b.TopLeft());
  // Exclusive or changes a pixel whatever its colour, so the outline does not vanish on a similar
  // one: white 0xFFFFFF becomes 0x002731.
  const TColor xorColour = TColor(0xFFD8CE);
  // Dots of 3 on, 3 off from the corner.
  EXPECT_EQ(At(*v, tl.X, tl.Y), flat.GetPixelColor(b.Left, b.Top) ^ xorColour);
  // Columns 0 and 2 are in the first dot, column 3 opens the gap. (1, 1) is one pixel inside the
  // corner and must stay untouched.
  EXPECT_EQ(At(*v, tl.X + 2, tl.Y), flat.GetPixelColor(b.Left + 2, b.Top) ^ xorColour);
  EXPECT_EQ(At(*v, tl.X + 3, tl.Y), flat.GetPixelColor(b.Left + 3, b.Top));
  EXPECT_EQ(At(*v, tl.X + 1, tl.Y + 1), flat.GetPixelColor(b.Left + 1, b.Top + 1));
}

TEST(LayeredView, TheDraggedLayerCastsNoShadowUntilItIsDropped) {
  TFakeInputState input;
  auto v = ShownView<TMyImageLayered>(200, 150);
  v->SelectionMode = smMoveLayer;
  TBitmap bg = Solid(100, 80, clWhite), fg = Solid(20, 20, clBlue);
  TLayeredDocument& doc = v->Document();
  doc.NewFromBitmap(&bg, nullptr, "#0");
  doc.AddBitmapLayer(&fg, nullptr, "#1", 100, TPoint{10, 10});
  doc.Layers[1].Shadow.Enabled = 1;
  doc.Layers[1].Shadow.Size = 0;  // a flat shadow, 7 pixels right and down
  v->PaintPending();
  // Takes picture coordinates; 8 is the margin round the picture. It just tells that a pixel is
  // not white, so the points asked must lie off the blue layer.
  const auto shadowAt = [&](int x, int y) { return At(*v, 8 + x, 8 + y) != clWhite; };
  // The layer covers 10 to 29 and its shadow 17 to 36 on both axes, so (33, 33) shows shadow
  // alone.
  EXPECT_TRUE(shadowAt(33, 33));
  viewtest::Press(*v, input, {8 + 15, 8 + 15});
  viewtest::Move(*v, input, {8 + 16, 8 + 15});
  v->PaintPending();
  EXPECT_EQ(doc.Layers[1].Offset, (TPoint{11, 10}));
  // One pixel further right the shadow would span 18 to 37 across, so (34, 33) would be dark if it
  // were drawn during the drag.
  EXPECT_FALSE(shadowAt(34, 33));
  EXPECT_EQ(At(*v, 8 + 11, 8 + 10), clBlue);
  viewtest::Release(*v, input, {8 + 16, 8 + 15});
  v->PaintPending();
  EXPECT_TRUE(shadowAt(34, 33));
}

TEST(LayeredView, CanMoveLayerTable) {
  auto v = ShownView<TMyImageLayered>(100, 100);
  TLayeredDocument& doc = v->Document();
  TBitmap bg = Solid(40, 40, clWhite), fg = Solid(10, 10, clRed);
  doc.NewFromBitmap(&bg, nullptr, "#0");
  const int plain = doc.AddBitmapLayer(&fg, nullptr, "#1", 100, TPoint{5, 5});
  const int locked = doc.AddBitmapLayer(&fg, nullptr, "#2", 100, TPoint{5, 5});
  doc.Layers[locked].Locked = 1;
  const int hidden = doc.AddBitmapLayer(&fg, nullptr, "#3", 100, TPoint{5, 5});
  doc.Layers[hidden].Visible = 0;
  const int colour = doc.AppendColorLayer(clRed, 50, "#4", false);
  const int adjustment = doc.AppendAdjustmentLayer(TLayerAdjustment{}, 50, "#5");
  struct Case { int index; TSelMode mode; bool can; };
  // With false as the last argument the point does not count: (0, 0) is off the layer, yet the
  // first case is true. The mode and the layer's kind and flags decide.
  for (const Case& c : {Case{plain, smMoveLayer, true}, Case{plain, smShape, false}, Case{0, smMoveLayer, false},
                        Case{locked, smMoveLayer, false}, Case{hidden, smMoveLayer, false},
                        Case{colour, smMoveLayer, false}, Case{adjustment, smMoveLayer, false}}) {
    doc.SetCurrentLayerIndex(c.index);
    v->SelectionMode = c.mode;
    EXPECT_EQ(v->CanMoveLayer(0, 0, false), c.can) << c.index << " " << c.mode;
  }
  doc.SetCurrentLayerIndex(plain);
  v->SelectionMode = smMoveLayer;
  EXPECT_TRUE(v->CanMoveLayer(8 + 5, 8 + 5, true));
  EXPECT_FALSE(v->CanMoveLayer(8 + 15, 8 + 5, true));
  // A fully transparent pixel does not hold the layer when hit tests read alpha.
  doc.Layers[plain].EnsureMask(false);
  // The new mask is opaque; white, 255, makes the layer's top-left pixel its one transparent spot.
  doc.Layers[plain].Mask.Canvas().Brush.Color = clWhite;
  doc.Layers[plain].Mask.Canvas().FillRect({0, 0, 1, 1});
  EXPECT_TRUE(v->CanMoveLayer(8 + 5, 8 + 5, true));
  v->AutoSelectLayer = v->HitTestAlpha = true;
  EXPECT_FALSE(v->CanMoveLayer(8 + 5, 8 + 5, true));
  EXPECT_TRUE(v->CanMoveLayer(8 + 6, 8 + 5, true));
  v->UpdateCursorAt(8 + 6, 8 + 5);
  EXPECT_EQ(v->Cursor(), crMoveAll);
  v->UpdateCursorAt(8 + 5, 8 + 5);
  EXPECT_EQ(v->Cursor(), crDefault);
}

TEST(LayeredView, ArrowKeysMoveTheLayerByOneOrEight) {
  TFakeInputState input;
  auto v = ShownView<TMyImageLayered>(100, 100);
  v->SelectionMode = smMoveLayer;
  TBitmap bg = Solid(40, 40, clWhite), fg = Solid(10, 10, clRed);
  v->Document().NewFromBitmap(&bg, nullptr, "#0");
  v->Document().AddBitmapLayer(&fg, nullptr, "#1", 100, TPoint{5, 5});
  TStages stages(*v);
  TLayerItem& layer = v->Document().Layers[1];
  QTest::keyClick(v.get(), Qt::Key_Right);
  EXPECT_EQ(layer.Offset, (TPoint{6, 5}));
  QTest::keyClick(v.get(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(layer.Offset, (TPoint{6, -3}));
  // Caps Lock acts like Shift: the plain Left key now gives 6 - 8 = -2.
  input.SetCapsLock(true);
  QTest::keyClick(v.get(), Qt::Key_Left);
  EXPECT_EQ(layer.Offset, (TPoint{-2, -3}));
  input.SetCapsLock(false);
  QTest::keyClick(v.get(), Qt::Key_Down);
  EXPECT_EQ(layer.Offset, (TPoint{-2, -2}));
  // A key step tells a single 3, without the 0, 1 and 2 that go with a drag.
  EXPECT_EQ(stages.list, (std::vector<int>{3, 3, 3, 3}));
  // The moved layer is shown at its new place.
  v->PaintPending();
  // At (-2, -2) the 10 x 10 layer still covers picture pixels 0 to 7, so (8, 8) is the first white
  // one on the diagonal.
  EXPECT_EQ(At(*v, 8 + 0, 8 + 0), clRed);
  EXPECT_EQ(At(*v, 8 + 8, 8 + 8), clWhite);
  // Not on the background.
  v->Document().SetCurrentLayerIndex(0);
  QTest::keyClick(v.get(), Qt::Key_Right);
  EXPECT_EQ(v->Document().Layers[0].Offset, (TPoint{0, 0}));
}

TEST(LayeredView, DraggingMovesTheLayerAndEscapePutsItBack) {
  TFakeInputState input;
  auto v = ShownView<TMyImageLayered>(100, 100);
  v->SelectionMode = smMoveLayer;
  TBitmap bg = Solid(60, 60, clWhite), fg = Solid(10, 10, clRed);
  v->Document().NewFromBitmap(&bg, nullptr, "#0");
  v->Document().AddBitmapLayer(&fg, nullptr, "#1", 100, TPoint{5, 5});
  TLayerItem& layer = v->Document().Layers[1];
  {
    TStages stages(*v);
    // A click without a move moves nothing and tells nothing.
    viewtest::Press(*v, input, {8 + 6, 8 + 6});
    viewtest::Release(*v, input, {8 + 6, 8 + 6});
    EXPECT_TRUE(stages.list.empty());
    viewtest::Press(*v, input, {8 + 6, 8 + 6});
    viewtest::Move(*v, input, {8 + 16, 8 + 11});
    viewtest::Move(*v, input, {8 + 26, 8 + 16});
    // The displacement counts from the press point, not from the last move: 5 + (26 - 6) = 25 and
    // 5 + (16 - 6) = 15.
    EXPECT_EQ(layer.Offset, (TPoint{25, 15}));
    viewtest::Release(*v, input, {8 + 26, 8 + 16});
    // One 0, a 1 for each of the two moves, then 3 and 2. The click above shows that a press alone
    // does not tell 0.
    EXPECT_EQ(stages.list, (std::vector<int>{0, 1, 1, 3, 2}));
  }
  {
    TStages stages(*v);
    viewtest::Press(*v, input, {8 + 26, 8 + 16});
    viewtest::Move(*v, input, {8 + 40, 8 + 30});
    EXPECT_EQ(layer.Offset, (TPoint{39, 29}));
    // Escape comes while the button is still down and restores the offset from before the press.
    // Stage 3, told by a dropped drag and by a key step, is missing because the move is not kept;
    // 2 still closes the drag.
    QTest::keyClick(v.get(), Qt::Key_Escape);
    EXPECT_EQ(layer.Offset, (TPoint{25, 15}));
    EXPECT_EQ(v->Document().MoveState, 0);
    EXPECT_EQ(stages.list, (std::vector<int>{0, 1, 1, 2}));  // no 3
  }
  {
    // With Shift the move keeps to the axis of the larger displacement.
    viewtest::Press(*v, input, {8 + 26, 8 + 16});
    viewtest::Move(*v, input, {8 + 36, 8 + 20}, Qt::ShiftModifier);
    EXPECT_EQ(layer.Offset, (TPoint{35, 15}));
    // The axis is chosen anew from the press point: the displacement is now (3, 10), so y moves
    // and x falls back to 25.
    viewtest::Move(*v, input, {8 + 29, 8 + 26}, Qt::ShiftModifier);
    EXPECT_EQ(layer.Offset, (TPoint{25, 25}));
    viewtest::Release(*v, input, {8 + 29, 8 + 26});
  }
  {
    // On the grid the offset snaps to its steps.
    v->GridWidth = 8;
    v->GridAlign = true;
    viewtest::Press(*v, input, {8 + 26, 8 + 26});
    viewtest::Move(*v, input, {8 + 39, 8 + 29});
    // Unsnapped, the offset would be (25 + 13, 25 + 3) = (38, 28). It snaps down to (32, 24), not
    // to the nearer 40 in x.
    EXPECT_EQ(layer.Offset, (TPoint{32, 24}));
    viewtest::Release(*v, input, {8 + 39, 8 + 29});
  }
}

TEST(LayeredView, HitTestsPickTheTopmostLayerUnderThePointer) {
  TFakeInputState input;
  auto v = ShownView<TMyImageLayered>(100, 100);
  TLayeredDocument& doc = v->Document();
  TBitmap bg = Solid(60, 60, clWhite), fg = Solid(10, 10, clRed);
  doc.NewFromBitmap(&bg, nullptr, "#0");
  doc.AddBitmapLayer(&fg, nullptr, "#1", 100, TPoint{5, 5});
  doc.AddBitmapLayer(&fg, nullptr, "#2", 100, TPoint{10, 10});
  doc.Layers[2].EnsureMask(true);  // all transparent
  // Layer 1 covers 5 to 14 and layer 2 covers 10 to 19, so (12, 12) is on both. By bounds alone
  // the upper one wins, though it is wholly transparent.
  EXPECT_EQ(v->LayerAtPoint(8 + 12, 8 + 12), &doc.Layers[2]);
  v->HitTestAlpha = true;
  EXPECT_EQ(v->LayerAtPoint(8 + 12, 8 + 12), &doc.Layers[1]);
  EXPECT_EQ(v->LayerAtPoint(8 + 30, 8 + 30), &doc.Layers[0]);
  EXPECT_EQ(v->LayerAtPoint(80, 80), nullptr);
  std::vector<TLayerItem*> picked;
  QObject::connect(v.get(), &TMyImageLayered::OnLayerPicked, [&](TLayerItem* l) { picked.push_back(l); });
  v->SelectionMode = smMoveLayer;
  v->AutoSelectLayer = true;
  doc.SetCurrentLayerIndex(0);
  // One click selects layer 1 through the transparent layer 2 and reports it once, not again on
  // release.
  viewtest::Press(*v, input, {8 + 12, 8 + 12});
  viewtest::Release(*v, input, {8 + 12, 8 + 12});
  EXPECT_EQ(doc.CurrentLayerIndex, 1);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], &doc.Layers[1]);
  // Client points on the current layer and in its coordinates.
  v->SetZoom(2);
  const TPoint p = v->ImageToScreenPoint({7, 8});
  // Picture point (7, 8) less the layer's offset (5, 5), whatever the zoom.
  EXPECT_EQ(v->ClientToLayerPoint(p), (TPoint{2, 3}));
  EXPECT_TRUE(v->IsPointOnCurrentLayer(p));
  EXPECT_FALSE(v->IsPointOnCurrentLayer(v->ImageToScreenPoint({30, 30})));
  doc.SetCurrentLayerIndex(0);
  EXPECT_TRUE(v->IsPointOnCurrentLayer(v->ImageToScreenPoint({30, 30})));
}

TEST(LayeredView, TheBackgroundsSizeSetsThePictureAndTheScrollExtent) {
  auto v = ShownView<TMyImageLayered>(100, 100);
  TBitmap bg = Solid(60, 40, clWhite);
  v->Document().NewFromBitmap(&bg, nullptr, "#0");
  v->PaintPending();
  // An 8-pixel margin on each side adds 16 to both dimensions.
  EXPECT_EQ(v->ScrollExtent(), (TSize{76, 56}));
  v->Document().Layers[0].Image.SetSize(200, 30);
  // The picture's width must follow at once, before a paint; the scroll extent is read after one.
  EXPECT_EQ(v->Picture().Width(), 200);
  v->PaintPending();
  EXPECT_EQ(v->ScrollExtent(), (TSize{216, 46}));
  auto other = ShownView<TMyImageLayered>(50, 50);
  v->PictureDocument().Comment = "note";
  v->Document().ResolutionY = 300;
  // What was written through one accessor is read through the other on the copy, so
  // PictureDocument and Document have to reach the same data.
  other->AssignLayered(v.get());
  EXPECT_EQ(other->Document().Comment, "note");
  EXPECT_EQ(other->PictureDocument().ResolutionY, 300);
  EXPECT_EQ(other->Document().Layers.Count(), 1);
}

// Renders of a composed document for a person to look at (test output
// folder): reduced with smoothing, at actual size, and magnified.
TEST(LayeredView, RendersToLookAt) {
  auto v = ShownView<TMyImageLayered>(420, 320);
  viewtest::BuildSampleDocument(v->Document(), 800, 600, true);
  v->SetShadowSize(5);
  v->SetShowLayerOutline(true);
  v->SetOptimizeMode(omReduction);
  v->SetZoom(0.25);
  v->PaintPending();
  viewtest::SaveRender(v.get(), "layered-25");
  v->SetZoom(1);
  v->PaintPending();
  v->ScrollBy(60, 60);
  viewtest::SaveRender(v.get(), "layered-100");
  v->SetZoom(8);
  // The zoom is set before the rectangle is converted below, since ImageToScreenRect works at the
  // current zoom: 10 x 10 picture pixels become 80 x 80.
  v->PaintPending();
  // The masked layer's corner, where it meets its outline and soft edge.
  v->CenterOnRect(v->ImageToScreenRect({100, 100, 110, 110}));
  v->Invalidate();
  v->PaintPending();
  viewtest::SaveRender(v.get(), "layered-800");
}
