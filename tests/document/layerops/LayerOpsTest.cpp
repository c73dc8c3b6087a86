// Layer management, copies and crops to the selection and the alpha edge
// effects on the active document.
#include <gtest/gtest.h>

#include <memory>

#include "LayerOpsFixture.h"
#include "document/layerops/LayerOps.h"
#include "document/model/TxtData.h"

using namespace layeropstest;

namespace {

class LayerOpsTest : public TLayerOpsTest {
 protected:
  int AddLayer(int X, int Y, int W, int H, bool Masked) {
    TBitmap img = Gradient(W, H, 3), mask;
    if (Masked) {
      mask = TBitmap(W, H, TPixelFormat::pf24bit);
      for (int y = 0; y < H; ++y) std::memset(mask.ScanLine(y), 0, 3 * size_t(W));
    }
    return doc->AddBitmapLayer(&img, Masked ? &mask : nullptr, NextLayerName(doc->Layers), 100, TPoint{X, Y});
  }
  // A selection control on a view of the document's size.
  TSelectionControl& Selection(const TRect& R) {
    if (!view) {
      view = std::make_unique<TMyImageLayered>();
      view->resize(200, 160);
      fake.selection = new TSelectionControl(*view);
    }
    fake.selection->SetSelRect(R);
    fake.selection->Show();
    return *fake.selection;
  }
  void TearDown() override {
    fake.selection = nullptr;
    view.reset();
    TLayerOpsTest::TearDown();
  }
  static uint8_t M(const TBitmap& Mask, int X, int Y) { return Mask.ScanLine(Y)[3 * X]; }

  std::unique_ptr<TMyImageLayered> view;
};

TEST_F(LayerOpsTest, PredicatesFollowTheCurrentLayer) {
  EXPECT_TRUE(CurrentLayerIsBackground());
  EXPECT_FALSE(CurrentLayerBlendModeEditable());
  EXPECT_TRUE(NoParamLayers());
  const int i = AddLayer(0, 0, 5, 5, false);
  EXPECT_TRUE(CurrentLayerBlendModeEditable());
  doc->Layers[i].Locked = 1;
  EXPECT_TRUE(CurrentLayerLocked());
  EXPECT_TRUE(CurrentLayerLockedOrHidden());
  EXPECT_FALSE(CurrentLayerBlendModeEditable());
  TLayerAdjustment a;
  AddAdjustmentLayer("#2", a, 100);
  EXPECT_TRUE(CurrentLayerNotBitmap());
  EXPECT_FALSE(CurrentLayerBlendModeEditable());
  EXPECT_FALSE(NoParamLayers());
  EXPECT_FALSE(AnyTextLayer());
  facade->AddTextLayer(std::make_unique<TTextData>(), "#3");
  EXPECT_TRUE(CurrentLayerIsText());
  EXPECT_TRUE(AnyTextLayer());
}

TEST_F(LayerOpsTest, SelectNextAndPreviousWrap) {
  AddLayer(0, 0, 5, 5, false);
  AddLayer(0, 0, 5, 5, false);
  SelectLayer(2);
  SelectNextLayer();
  EXPECT_EQ(doc->CurrentLayerIndex, 0);
  SelectPreviousLayer();
  EXPECT_EQ(doc->CurrentLayerIndex, 2);
  SelectLayer(7);  // outside the list: ignored
  EXPECT_EQ(doc->CurrentLayerIndex, 2);
}

TEST_F(LayerOpsTest, DuplicateInsertBackgroundAndDocumentImage) {
  AddLayer(4, 4, 5, 5, false);  // "#1"
  DuplicateCurrentLayer();
  EXPECT_EQ(doc->CurrentLayer()->Name, "#2");
  EXPECT_EQ(doc->Layers.Count(), 3);
  DeleteCurrentLayer();
  EXPECT_EQ(doc->Layers.Count(), 2);

  TBitmap bg = Gradient(100, 80, 5);
  InsertNewBackground(bg, false);
  EXPECT_EQ(doc->Layers[0].Name, "#0");
  EXPECT_EQ(doc->Layers[1].Name, "#2");  // the old background renamed
  EXPECT_EQ(doc->Layers.Count(), 3);

  TBitmap argb(6, 4, TPixelFormat::pf32bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      uint8_t* p = argb.ScanLine(y) + 4 * x;
      p[0] = p[1] = p[2] = 90;
      p[3] = x == 0 ? 0 : 255;
    }
  SetDocumentImage(*facade, argb);
  ASSERT_EQ(doc->Layers.Count(), 1);
  EXPECT_EQ(doc->Layers[0].Name, "#0");
  ASSERT_FALSE(doc->Layers[0].Mask.Empty());
  EXPECT_EQ(M(doc->Layers[0].Mask, 0, 0), 255);
  EXPECT_EQ(M(doc->Layers[0].Mask, 1, 0), 0);
}

TEST_F(LayerOpsTest, PlacementInTheViewAndAtTheSelection) {
  TRect r;
  fake.visible = TRect{50, 40, 100, 80};  // the lower right quarter is shown
  PlaceRectInView(TRect{0, 0, 20, 10}, r);
  EXPECT_EQ(r, (TRect{65, 55, 85, 65}));
  PlaceRectInView(TRect{0, 0, 90, 10}, r);  // pushed inside the document, not cut
  EXPECT_EQ(r, (TRect{10, 55, 100, 65}));
  Selection(TRect{90, 70, 95, 75});
  PlaceRectAtSelection(TRect{0, 0, 20, 20}, false, r);
  EXPECT_EQ(r, (TRect{90, 70, 110, 90}));
  PlaceRectAtSelection(TRect{0, 0, 20, 20}, true, r);
  EXPECT_EQ(r, (TRect{80, 60, 100, 80}));
}

TEST_F(LayerOpsTest, CopySelectionToNewLayerWithTransform) {
  const int src = AddLayer(10, 10, 40, 30, true);
  fake.operationRect = TRect{5, 5, 25, 15};  // layer pixels
  fake.maskSelection = true;
  fake.maskRect = TRect{15, 15, 25, 25};  // picture pixels: the rect's top-left quarter
  Selection(TRect{15, 15, 35, 25});
  CopySelectionToNewLayer("#9", 3);
  const TLayerItem& l = *doc->CurrentLayer();
  EXPECT_EQ(l.Name, "#9");
  EXPECT_EQ(l.Offset, (TPoint{15, 15}));
  EXPECT_EQ(l.Image.Width(), 10);  // turned: 20 x 10 becomes 10 x 20
  EXPECT_EQ(l.Image.Height(), 20);
  // The copy's top-left pixel came from the layer's (5, 14) after the
  // clockwise turn; the selected quarter lies on the turned copy's top half.
  EXPECT_EQ(l.Image.GetPixelColor(0, 0), doc->Layers[src].Image.GetPixelColor(5, 14));
  EXPECT_EQ(M(l.Mask, 9, 0), 0);
  EXPECT_EQ(M(l.Mask, 0, 9), 0);
  EXPECT_EQ(M(l.Mask, 5, 15), 255);
  EXPECT_EQ(M(l.Mask, 0, 10), 255);
  EXPECT_FALSE(fake.selection->Visible());
  // An empty operation rectangle copies nothing.
  const int count = doc->Layers.Count();
  fake.operationRect = TRect{100, 100, 120, 120};
  CopySelectionToNewLayer("#10", 0);
  EXPECT_EQ(doc->Layers.Count(), count);
}

TEST_F(LayerOpsTest, CropLayerAndDocumentToTheSelection) {
  const int i = AddLayer(10, 10, 40, 30, false);
  Selection(TRect{20, 15, 70, 30});
  CropCurrentLayerToSelection();
  EXPECT_EQ(doc->Layers[i].Offset, (TPoint{20, 15}));
  EXPECT_EQ(doc->Layers[i].Image.Width(), 30);  // cut at the layer's right edge
  EXPECT_EQ(doc->Layers[i].Image.Height(), 15);

  // A shaped selection: outside the shape the background takes the
  // palette's background colour; the other layers move; the undo item
  // learns the shift.
  TUndoList undo(10);
  undo.Add(std::make_unique<TUndoItem>());
  fake.undo = &undo;
  fake.maskSelection = true;
  fake.maskRect = TRect{30, 20, 40, 30};
  fake.background = 0x00FF00;
  Selection(TRect{25, 20, 45, 40});
  CropDocumentToSelection();
  const TBitmap& bg = doc->Layers[0].Image;
  EXPECT_EQ(bg.Width(), 20);
  EXPECT_EQ(bg.Height(), 20);
  EXPECT_EQ(bg.GetPixelColor(0, 0), 0x00FF00);
  EXPECT_NE(bg.GetPixelColor(7, 3), 0x00FF00);
  EXPECT_EQ(doc->Layers[i].Offset, (TPoint{-5, -5}));
  EXPECT_EQ(undo.Current()->GetParam(5), -25);
  EXPECT_EQ(undo.Current()->GetParam(6), -20);
  fake.undo = nullptr;
}

TEST_F(LayerOpsTest, FeatherAndDiffuseShrinkTheOpaqueArea) {
  for (int mode = 0; mode < 2; ++mode) {
    NewDocument(100, 80);
    const int i = AddLayer(0, 0, 60, 60, true);
    TBitmap& mask = doc->Layers[i].Mask;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x)
        if (x < 10 || x >= 50 || y < 10 || y >= 50) mask.ScanLine(y)[3 * x] = mask.ScanLine(y)[3 * x + 1] = mask.ScanLine(y)[3 * x + 2] = 255;
    const TBitmap before = mask;
    if (mode == 0) FeatherLayerAlphaEdge(0);
    else DiffuseLayerAlphaEdge(0);
    for (int y = 0; y < 60; ++y) ASSERT_EQ(0, std::memcmp(mask.ScanLine(y), before.ScanLine(y), 180));
    if (mode == 0) FeatherLayerAlphaEdge(6);
    else DiffuseLayerAlphaEdge(6);
    EXPECT_EQ(M(mask, 30, 30), 0) << mode;      // the middle stays opaque
    EXPECT_GT(M(mask, 11, 30), 128) << mode;    // near the old edge it is mostly gone
    EXPECT_EQ(M(mask, 5, 5), 255) << mode;      // outside stays transparent
    if (mode == 0) {
      // Blurred with radius 4: grey between the shrunk edge and the middle.
      EXPECT_GT(M(mask, 17, 30), 0);
      EXPECT_LT(M(mask, 17, 30), 255);
    }
  }
}

TEST_F(LayerOpsTest, AlphaEdgeEffectSizes) {
  struct Case {
    int w, h, size;
    bool reduced;
  } cases[] = {{700, 300, 10, false}, {1600, 1200, 12, true}, {100, 50, 7, false}, {800, 800, 11, false}};
  for (const Case& c : cases) {
    bool reduced = !c.reduced;
    EXPECT_EQ(AlphaEdgeEffectSize(c.w, c.h, reduced), c.size) << c.w << "x" << c.h;
    EXPECT_EQ(reduced, c.reduced);
  }
  // Both roads leave a mask of the layer's size with a ragged, transparent
  // border and an opaque middle.
  for (int side : {300, 900}) {
    NewDocument(side, side);
    const int i = AddLayer(0, 0, side, side / 2, false);
    LayerAlphaEdgeEffect();
    const TBitmap& mask = doc->Layers[i].Mask;
    ASSERT_EQ(mask.Width(), side);
    ASSERT_EQ(mask.Height(), side / 2);
    EXPECT_EQ(M(mask, 0, 0), 255) << side;
    EXPECT_EQ(M(mask, side / 2, side / 4), 0) << side;
  }
}

TEST_F(LayerOpsTest, LayerAlphaOpensAsAnImage) {
  const int i = AddLayer(0, 0, 8, 6, true);
  doc->Layers[i].Mask.ScanLine(0)[0] = doc->Layers[i].Mask.ScanLine(0)[1] = doc->Layers[i].Mask.ScanLine(0)[2] = 255;
  EditLayerAlphaAsImage();
  ASSERT_EQ(fake.newDocs.size(), 1u);
  const TBitmap& img = fake.newDocs[0]->Layers[0].Image;
  EXPECT_EQ(img.GetPixelColor(0, 0), 0x000000);  // transparent shows black
  EXPECT_EQ(img.GetPixelColor(1, 0), 0xFFFFFF);
  EXPECT_EQ(fake.newTitles[0], doc->Layers[i].GetDisplayName() + " (Masque)");
}

}  // namespace
