// Confining to a selection with a feathered edge puts the saved pixels back
// tile by tile, without the layer-size feathered mask: its bytes must be
// those of the whole mask (SelectionMaskWithEdge(1)) blended back through
// the undo item, for every kind of selection, place, layer and undo region,
// with and without the layer's alpha.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SelMaskFixture.h"
#include "pixel/GreyMask.h"
#include "pixel/Progress.h"

using selmasktest::TFakeMainForm;
using test_bitmaps::MaskFrom;
using test_bitmaps::Noise;
using test_bitmaps::SamePixels;

namespace {

struct TConfineCase {
  std::string name;
  int layer;       // 0: the 420 x 300 background; 1: 700 x 520 at (-150, -110); 2: 130 x 90 at (257, 161)
  TMyShape kind;
  TRect rect;      // document pixels
  bool inverted;
  int alpha;       // what the undo item keeps: 0 the colour, 1 colour and alpha, 2 the alpha
  TRect region{};  // layer pixels; empty: the whole layer
  bool soft = true;  // the whole mask has values between 0 and 255
};

class FeatheredConfine : public testing::Test {
 protected:
  void SetUp() override {
    ResetFilterProgress();
    view = viewtest::ShownView<TMyImageLayered>(260, 200);
    TBitmap bg = Noise(420, 300, 1);
    TBitmap bgMask = Grey(420, 300, 2);
    view->Document().NewFromBitmap(&bg, &bgMask, "#0");
    TBitmap large = Noise(700, 520, 3), largeMask = Grey(700, 520, 4);
    view->Document().AddBitmapLayer(&large, &largeMask, "#1", 100, TPoint{-150, -110});
    TBitmap small = Noise(130, 90, 5), smallMask = Grey(130, 90, 6);
    view->Document().AddBitmapLayer(&small, &smallMask, "#2", 100, TPoint{257, 161});
    sel = new TSelectionControl(*view);  // the view owns it
    main.view = view.get();
    main.sel = sel;
    main.undo = &undo;
    main.smoothing = 2;  // "Contour progressif"
    previous = SetMainFormServices(&main);
  }
  void TearDown() override {
    SetMainFormServices(previous);
    ResetFilterProgress();
  }

  static TBitmap Grey(int W, int H, uint32_t Seed) {
    std::mt19937 rng(Seed);
    return MaskFrom(W, H, [&](int, int) { return int(rng() % 256); });
  }

  void Select(const TConfineCase& c) {
    view->Document().SetCurrentLayerIndex(c.layer);
    sel->Manager.Clear();
    if (c.kind == ssPolygon) {
      // A zigzag crossing itself, fitted to the rectangle.
      sel->Manager.Points = {{0, 0}, {90, 10}, {20, 60}, {100, 100}, {0, 95}, {60, 30}};
      sel->Manager.Bounds = TRect{0, 0, 100, 100};
    }
    sel->SetShape(c.kind);
    sel->SetSelRect(c.rect);
    sel->SetInverted(c.inverted);
    sel->Show();
  }

  // Runs the case both ways from the same layer and undo item; the progress
  // stages each way sends are compared as well.
  void Check(const TConfineCase& c) {
    SCOPED_TRACE(c.name);
    Select(c);
    TLayerItem& layer = *view->Document().CurrentLayer();
    const TRect region = c.region.IsEmpty() ? GraphicRect(layer.Image) : c.region;
    const int w = layer.Image.Width(), h = layer.Image.Height();
    layer.Image = Noise(w, h, 75);
    layer.Mask = Grey(w, h, 76);
    undo.Clear();
    undo.Add(TUndoBmpItem::CreateRegion(c.alpha == 2 ? nullptr : &layer.Image,
                                        c.alpha ? &layer.Mask : nullptr, region));
    auto* item = dynamic_cast<TUndoBmpItem*>(undo.Current());
    ASSERT_TRUE(item);
    // The operation changed everything.
    layer.Image = Noise(w, h, 77);
    layer.Mask = Grey(w, h, 78);
    const TBitmap image = layer.Image, alpha = layer.Mask;

    std::vector<int> stages;
    SetFilterProgressCallback([&](uint8_t Stage, int, int) { stages.push_back(Stage); });
    auto whole = SelectionMaskWithEdge(1);
    ASSERT_TRUE(whole);
    item->RestoreThroughMask(*whole);
    const std::vector<int> wholeStages = stages;
    const TBitmap expectedImage = layer.Image, expectedAlpha = layer.Mask;
    EXPECT_EQ(SoftPixels(*whole) > 0, c.soft);
    // Where the mask puts anything back in the region, the reference did.
    TRect inLayer = region;
    ClipRectToGraphic(inLayer, layer.Image);
    const bool restores = !IsMaskUniform(*whole, 255, inLayer);
    const TBitmap& kept = c.alpha == 2 ? alpha : image;
    const TBitmap& put = c.alpha == 2 ? layer.Mask : layer.Image;
    EXPECT_EQ(!SamePixels(put, kept), restores);

    layer.Image = image;
    layer.Mask = alpha;
    stages.clear();
    ConfineToSelection(1);
    SetFilterProgressCallback({});
    EXPECT_TRUE(SamePixels(layer.Image, expectedImage));
    EXPECT_TRUE(SamePixels(layer.Mask, expectedAlpha));
    EXPECT_EQ(stages, wholeStages);
  }

  static int SoftPixels(const TBitmap& M) {
    int n = 0;
    for (int y = 0; y < M.Height(); ++y)
      for (int x = 0; x < M.Width(); ++x) n += M.ScanLine(y)[3 * x] % 255 != 0;
    return n;
  }

  std::unique_ptr<TMyImageLayered> view;
  TSelectionControl* sel = nullptr;
  TUndoList undo{0};
  TFakeMainForm main;
  TMainFormServices* previous = nullptr;
};

TEST_F(FeatheredConfine, ShapedSelectionsGiveTheWholeMasksBytes) {
  const TConfineCase cases[] = {
      {"ellipse on the background", 0, ssEllipse, {37, 21, 391, 263}, false, false},
      {"ellipse, alpha kept", 0, ssEllipse, {37, 21, 391, 263}, false, true},
      {"inverted ellipse", 0, ssEllipse, {37, 21, 391, 263}, true, true},
      {"ellipse on tile borders", 0, ssEllipse, {64, 64, 320, 256}, false, false},
      {"rectangle", 0, ssRect, {50, 33, 300, 250}, false, true},
      {"inverted rectangle", 0, ssRect, {50, 33, 300, 250}, true, false},
      {"rounded rectangle", 0, ssRoundRect, {13, 9, 411, 290}, false, true},
      {"triangle", 0, ssTriangle1, {20, 10, 400, 290}, false, false},
      {"rhombus, inverted", 0, ssLosange, {100, 40, 330, 260}, true, true},
      {"polygon (whole mask as before)", 0, ssPolygon, {25, 15, 395, 285}, false, true},
      // Narrower than twice the band: nothing is left to shrink; 17 wide:
      // one column.
      {"rectangle too small to shrink", 0, ssRect, {100, 100, 116, 200}, false, false, {}, false},
      {"ellipse too small to shrink", 0, ssEllipse, {100, 100, 116, 200}, false, true, {}, false},
      {"one column left", 0, ssRect, {100, 100, 117, 200}, false, false},
      {"one pixel", 0, ssEllipse, {200, 150, 201, 151}, false, false, {}, false},
      {"one pixel, inverted", 0, ssEllipse, {200, 150, 201, 151}, true, true},
      {"empty rectangle", 0, ssRect, {200, 150, 200, 150}, false, false, {}, false},
      {"whole layer", 0, ssRect, {0, 0, 420, 300}, false, true},
      {"whole layer, inverted", 0, ssEllipse, {0, 0, 420, 300}, true, false},
      {"touching the left and top borders", 0, ssEllipse, {0, 0, 200, 140}, false, false},
      {"touching the right and bottom borders", 0, ssRoundRect, {230, 170, 420, 300}, true, true},
      {"partly outside the layer", 0, ssEllipse, {-90, 180, 170, 420}, false, true},
      {"wholly outside the layer", 0, ssEllipse, {500, 400, 700, 600}, false, false, {}, false},
      {"inverted, wholly outside", 0, ssEllipse, {500, 400, 700, 600}, true, false, {}, false},
      // The layer larger than the document, at a negative offset.
      {"larger layer", 1, ssEllipse, {-120, -90, 510, 380}, false, true},
      {"larger layer, inverted", 1, ssTriangle3, {10, 5, 400, 290}, true, false},
      {"larger layer, the document's rectangle", 1, ssRect, {0, 0, 420, 300}, false, true},
      // The small layer at an odd offset, the selection reaching past it.
      {"smaller layer", 2, ssEllipse, {230, 140, 420, 300}, false, true},
      {"smaller layer, inverted", 2, ssEllipse, {270, 170, 370, 240}, true, false},
      // Undo regions of part of the layer: only they are put back.
      {"region inside", 0, ssEllipse, {37, 21, 391, 263}, false, true, {70, 45, 333, 199}},
      {"region at the edge", 1, ssRoundRect, {-100, -60, 300, 200}, true, true, {0, 0, 190, 701}},
      {"the alpha alone", 2, ssEllipse, {230, 140, 420, 300}, false, 2},
      {"the alpha alone, a region", 0, ssLosange, {30, 20, 400, 290}, true, 2, {100, 0, 300, 300}},
  };
  for (const TConfineCase& c : cases) Check(c);
}

TEST_F(FeatheredConfine, RandomSelectionsGiveTheWholeMasksBytes) {
  // (The line kinds are taken as rectangles by the selection.)
  const TMyShape kinds[] = {ssRect,      ssEllipse,   ssRoundRect, ssTriangle1,
                            ssTriangle2, ssTriangle3, ssTriangle4, ssLosange};
  const TSize layers[] = {{420, 300}, {700, 520}, {130, 90}};
  std::mt19937 rng(6000);
  for (int i = 0; i < 40; ++i) {
    TConfineCase c;
    c.name = "random " + std::to_string(i);
    c.layer = int(rng() % 3);
    c.kind = kinds[rng() % std::size(kinds)];
    const int x = int(rng() % 560) - 120, y = int(rng() % 420) - 100;
    c.rect = TRect{x, y, x + 1 + int(rng() % 480), y + 1 + int(rng() % 360)};
    c.inverted = rng() % 3 == 0;
    c.alpha = int(rng() % 3);
    if (rng() % 3 == 0) {
      const TSize s = layers[c.layer];
      const int l = int(rng() % uint32_t(s.cx)), t = int(rng() % uint32_t(s.cy));
      c.region = TRect{l, t, l + 1 + int(rng() % uint32_t(s.cx)), t + 1 + int(rng() % uint32_t(s.cy))};
    }
    // Whether the mask is soft depends on the draw: read it from the mask.
    Select(c);
    auto whole = SelectionMaskWithEdge(1);
    ASSERT_TRUE(whole);
    c.soft = SoftPixels(*whole) > 0;
    Check(c);
  }
}

TEST_F(FeatheredConfine, AnAbortedOperationConfinesThroughTheUnblurredShape) {
  // The whole mask's blur is skipped when the progress is refused; the
  // tiles must skip theirs too.
  FilterProgressState().Aborted = true;
  Check({"aborted, ellipse", 0, ssEllipse, {37, 21, 391, 263}, false, true});
  Check({"aborted, inverted rectangle", 1, ssRect, {40, 30, 300, 250}, true, false, {}, false});
}

}  // namespace
