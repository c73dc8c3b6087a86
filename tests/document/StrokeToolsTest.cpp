// The painting tools on a real document window: the clone source's cross
// drawn by exclusive or into the view, and the stroke's undo step that
// enlarges the layer to the document.
#include "document/paint/StrokeTools.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMdiArea>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "WindowTestSupport.h"
#include "document/model/LayeredDocument.h"
#include "controls/Spin2.h"
#include "document/paint/PaintKernels.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "document/view/MyGraphic.h"

namespace {

using wintest::TWindowTest;

bool SameBytes(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + size_t(a.Width()) * 3, b.ScanLine(y))) return false;
  return true;
}

// The pixels where two pictures of one size differ.
std::vector<TPoint> Differences(const TBitmap& a, const TBitmap& b) {
  std::vector<TPoint> out;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!std::equal(a.ScanLine(y) + 3 * x, a.ScanLine(y) + 3 * x + 3, b.ScanLine(y) + 3 * x))
        out.push_back({x, y});
  return out;
}

using StrokeTools = TWindowTest;

// 17 pixels across and 17 down, each drawn once; drawn again, the surface
// is as it was to the byte, also where the visible picture cuts the cross.
TEST_F(StrokeTools, TheCloneCrossDrawnTwiceRestoresTheSurface) {
  TNewImgForm* f = Open(200, 150);
  f->Image->UpdateNow();
  const TRect visible = f->Image->GetVisibleImageRect();
  ASSERT_FALSE(visible.IsEmpty());
  const TPoint centre{(visible.Left + visible.Right) / 2, (visible.Top + visible.Bottom) / 2};
  for (const TPoint c : {centre, TPoint{visible.Left + 3, visible.Top + 2}}) {
    SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y);
    const TBitmap before = f->Image->Surface();
    XorCloneCross(*f->Image, c);
    const std::vector<TPoint> drawn = Differences(before, f->Image->Surface());
    for (const TPoint p : drawn) {
      EXPECT_TRUE(visible.Contains(p)) << p.X << ", " << p.Y;
      EXPECT_TRUE((p.Y == c.Y && p.X >= c.X - 8 && p.X <= c.X + 8) ||
                  (p.X == c.X && p.Y >= c.Y - 8 && p.Y <= c.Y + 8))
          << p.X << ", " << p.Y;
    }
    // Cut left of x - 3 and above y - 2 near the corner.
    EXPECT_EQ(drawn.size(), c == centre ? 33u : size_t(12 + 2 + 8));
    XorCloneCross(*f->Image, c);
    EXPECT_TRUE(SameBytes(before, f->Image->Surface()));
  }
}

// The cross of a layer's point survives the view's picture drawings: one
// that paints the clean picture over part of it in between, then the
// erasing call, leave the surface as it was.
TEST_F(StrokeTools, TheCloneCrossOfALayerSurvivesPictureDrawings) {
  TNewImgForm* f = Open(200, 150);
  TBitmap image = Picture(100, 80, RGB(0, 200, 0));
  f->LayerPanel->AddImageLayer(&image, nullptr, "#1", 100, {20, 10});
  f->Image->UpdateNow();
  const TBitmap before = f->Image->Surface();
  const uint64_t serial = f->Image->Document().CurrentLayer()->Serial;
  XorCloneCrossOfLayer(serial, {30, 40});  // picture point (50, 50)
  const TPoint c = f->Image->ImageToScreenPoint(TPoint{50, 50});
  EXPECT_EQ(Differences(before, f->Image->Surface()).size(), 33u);
  // A drawing of the picture over the cross's right half.
  emit f->Image->OnDraw(dsStart);
  TBitmap& surface = f->Image->ViewCanvas().Bitmap();
  for (int y = c.Y - 10; y <= c.Y + 10; ++y)
    std::copy_n(before.ScanLine(y) + 3 * size_t(c.X), 3 * 10, surface.ScanLine(y) + 3 * size_t(c.X));
  emit f->Image->OnDraw(dsEnd);
  EXPECT_EQ(Differences(before, f->Image->Surface()).size(), 33u) << "the whole cross again";
  XorCloneCrossOfLayer(serial, {30, 40});
  EXPECT_TRUE(SameBytes(before, f->Image->Surface()));
}

TEST(StrokeEnlargement, TheSelectionDecidesOnlyWhether) {
  const TRect doc{0, 0, 40, 30}, layer{5, 6, 15, 14};
  struct Case {
    bool setting;
    int kind;
    TRect layer;
    bool shown, inverted;
    TRect selection;
    bool enlarges;
  };
  const Case cases[] = {
      {true, ukImageAndAlpha, layer, false, false, {}, true},                   // the document reaches out
      {false, ukImageAndAlpha, layer, false, false, {}, false},                 // the setting is off
      {true, ukImage, layer, false, false, {}, false},                          // no alpha drawn
      {true, ukAlphaOnly, layer, false, false, {}, false},
      {true, ukImageAndAlpha, doc, false, false, {}, false},                    // the layer covers it all
      {true, ukImageAndAlpha, layer, true, false, {6, 7, 12, 12}, false},       // inside the layer
      {true, ukImageAndAlpha, layer, true, false, {6, 7, 18, 12}, true},        // reaching out
      {true, ukImageAndAlpha, layer, true, true, {6, 7, 12, 12}, true},         // inverted: the document
      {true, ukImageAndAlpha, layer, true, false, {50, 50, 60, 60}, false},     // off the document
      {true, ukImageAndAlpha, layer, true, false, {-9, 7, 12, 12}, true},       // cut to the document
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " shown " << c.shown << " sel " << c.selection.Left
                                    << "," << c.selection.Top << "," << c.selection.Right);
    EXPECT_EQ(StrokeEnlargesLayer(c.setting, c.kind, c.layer, doc, c.shown, c.inverted, c.selection), c.enlarges);
  }
}

// The engine on the window's current layer, its undo step through
// PushStrokeUndo.
class TFormHost : public TStrokeHost {
 public:
  explicit TFormHost(TNewImgForm& Form) : form(Form) {}
  TLayerItem& Layer() { return *form.Image->Document().CurrentLayer(); }
  TBitmap* LayerImage() override { return &Layer().Image; }
  TBitmap* LayerAlpha() override { return Layer().Mask.Empty() ? nullptr : &Layer().Mask; }
  TRect OperationRect() override { return Rect(0, 0, Layer().Image.Width(), Layer().Image.Height()); }
  TUndoBmpItem* PushUndo(int Kind, TBitmap* Image, TBitmap* Mask) override {
    return PushNamedUndo(Kind, Image, Mask, std::string());
  }
  TUndoBmpItem* PushNamedUndo(int Kind, TBitmap*, TBitmap*, const std::string& Caption) override {
    return PushStrokeUndo(form, Kind, Caption);
  }
  uint64_t CurrentLayerSerial() override { return Layer().Serial; }
  bool FindLayer(uint64_t Serial, TBitmap*& Image, TBitmap*& Mask) override {
    TLayeredDocument& doc = form.Image->Document();
    for (int i = 0; i < doc.Layers.Count(); ++i)
      if (doc.Layers[i].Serial == Serial) {
        Image = &doc.Layers[i].Image;
        Mask = &doc.Layers[i].Mask;
        return true;
      }
    return false;
  }
  TNewImgForm& form;
};

// A stroke on a small layer with alpha enlarges it to the whole document
// (not to the stroke): the stamps land under the mouse, and Undo gives the
// old size, place and bytes back.
TEST_F(StrokeTools, AStrokeEnlargesTheLayerToTheDocumentAndUndoShrinksItBack) {
  TNewImgForm* f = Open(40, 30);
  TBitmap image = Picture(10, 8, RGB(0, 200, 0));
  TBitmap mask = Picture(10, 8, RGB(0, 0, 0));
  mask.SetPixelColor(3, 3, RGB(90, 90, 90));
  f->LayerPanel->AddImageLayer(&image, &mask, "#1", 100, {5, 6});
  TLayeredDocument& doc = f->Image->Document();
  TLayerItem& layer = *doc.CurrentLayer();
  ASSERT_EQ(layer.GetBounds(), (TRect{5, 6, 15, 14}));
  const TBitmap image0 = layer.Image, mask0 = layer.Mask;

  TFormHost host(*f);
  TStrokeEngine engine(host);
  const int steps = f->UndoList->Count();
  TStrokeOptions o;
  o.Tool = TStrokeTool::Brush;
  MakeBrushTip(o.Tip, 0, 1);
  o.Foreground = clRed;
  o.Caption = "Outil Pinceau";
  // Layer point (-3, 20) is document point (2, 26), outside the layer.
  ASSERT_TRUE(engine.MouseDown(o, {-3, 20}, false, false));
  // Later points come in the enlarged layer's coordinates (the view
  // converts them with the new offset).
  engine.MouseMove({5, 26}, false);
  engine.MouseUp();
  EXPECT_EQ(layer.GetBounds(), (TRect{0, 0, 40, 30}));
  EXPECT_EQ(layer.Image.GetPixelColor(2, 26), clRed);
  EXPECT_EQ(layer.Image.GetPixelColor(5, 26), clRed);
  EXPECT_EQ(layer.Mask.ScanLine(26)[2 * 3], 0) << "painted: opaque";
  EXPECT_EQ(layer.Mask.ScanLine(2)[30 * 3], 255) << "the new area elsewhere stays transparent";
  ASSERT_EQ(f->UndoList->Count(), steps + 1);
  EXPECT_EQ(f->UndoList->Current()->Caption, "Outil Pinceau");
  EXPECT_NE(dynamic_cast<TUndoExpandLayer*>(f->UndoList->Current()), nullptr);
  const TBitmap image1 = layer.Image, mask1 = layer.Mask;

  f->UndoList->Undo();
  EXPECT_EQ(layer.GetBounds(), (TRect{5, 6, 15, 14}));
  EXPECT_TRUE(SameBytes(layer.Image, image0));
  EXPECT_TRUE(SameBytes(layer.Mask, mask0));
  f->UndoList->Redo();
  EXPECT_EQ(layer.GetBounds(), (TRect{0, 0, 40, 30}));
  EXPECT_TRUE(SameBytes(layer.Image, image1));
  EXPECT_TRUE(SameBytes(layer.Mask, mask1));

  // A second stroke finds the layer large enough: a plain region step.
  ASSERT_TRUE(engine.MouseDown(o, {30, 3}, false, false));
  engine.MouseUp();
  EXPECT_EQ(dynamic_cast<TUndoExpandLayer*>(f->UndoList->Current()), nullptr);
  EXPECT_EQ(f->UndoList->Current()->Caption, "Outil Pinceau");
}

// Cloning within an enlarged layer: the source point moves with the
// layer's pixels, and back again with Undo.
TEST_F(StrokeTools, TheCloneSourceFollowsTheLayersEnlargement) {
  TNewImgForm* f = Open(40, 30);
  TBitmap image = Picture(10, 8, RGB(0, 200, 0));
  image.SetPixelColor(2, 3, RGB(1, 2, 3));
  TBitmap mask = Picture(10, 8, RGB(0, 0, 0));
  f->LayerPanel->AddImageLayer(&image, &mask, "#1", 100, {5, 6});
  TLayerItem& layer = *f->Image->Document().CurrentLayer();
  TFormHost host(*f);
  TStrokeEngine engine(host);
  engine.SetCloneSource(layer.Serial, {2, 3});
  TStrokeOptions o;
  o.Tool = TStrokeTool::Clone;
  o.Radius = 1;
  o.ClonePrecise = true;
  o.CloneFixed = true;
  ASSERT_TRUE(engine.MouseDown(o, {7, 5}, false, false));
  engine.MouseUp();
  EXPECT_EQ(engine.CloneSourcePoint(), (TPoint{7, 9}));
  EXPECT_EQ(layer.Image.GetPixelColor(12, 11), RGB(1, 2, 3)) << "document (12, 11) took the source pixel";
  f->UndoList->Undo();
  EXPECT_EQ(engine.CloneSourcePoint(), (TPoint{2, 3}));
  f->UndoList->Redo();
  EXPECT_EQ(engine.CloneSourcePoint(), (TPoint{7, 9}));
}

// An aligned clone from another layer into a layer the stroke enlarges:
// the pixel under the press still takes the source point's.
TEST_F(StrokeTools, AnAlignedCloneIntoAnEnlargedLayerKeepsItsOffset) {
  TNewImgForm* f = Open(40, 30);
  TLayeredDocument& doc = f->Image->Document();
  doc.Layers[0].Image.SetPixelColor(3, 4, RGB(7, 8, 9));
  const uint64_t background = doc.Layers[0].Serial;
  TBitmap image = Picture(10, 8, clWhite);
  TBitmap mask = Picture(10, 8, clBlack);
  f->LayerPanel->AddImageLayer(&image, &mask, "#1", 100, {20, 15});
  TLayerItem& layer = *doc.CurrentLayer();
  TFormHost host(*f);
  TStrokeEngine engine(host);
  engine.SetCloneSource(background, {3, 4});
  TStrokeOptions o;
  o.Tool = TStrokeTool::Clone;
  o.Radius = 1;
  o.ClonePrecise = true;
  ASSERT_TRUE(engine.MouseDown(o, {2, 2}, false, false));  // document (22, 17)
  engine.MouseUp();
  ASSERT_EQ(layer.GetBounds(), (TRect{0, 0, 40, 30}));
  EXPECT_EQ(layer.Image.GetPixelColor(22, 17), RGB(7, 8, 9));
}

}  // namespace

namespace {

// What the palette's pages give the advanced brush and the pattern clone,
// and the names of the undo steps.
TEST(StrokeToolOptions, AdvancedBrushPatternCloneAndNames) {
  TOutilsForm palette;
  palette.ClearBrushes();
  TStrokeOptions o;
  EXPECT_FALSE(AdvancedBrushOptions(palette, false, o)) << "no brush in the list";
  palette.AddDefaultBrushes();
  TBitmap full;
  ASSERT_TRUE(palette.PrepareBrushSetTip(full));
  palette.SEBrushTaille->SetValue(150);
  palette.TBDessin2->setValue(5);
  palette.TBBrushStep->setValue(3);
  palette.CBFade->setChecked(true);
  ASSERT_TRUE(AdvancedBrushOptions(palette, false, o));
  EXPECT_EQ(o.Tool, TStrokeTool::Brush);
  EXPECT_EQ(o.Tip.Width(), int(std::nearbyint(full.Width() * 1.5)));
  EXPECT_EQ(o.Tip.Height(), int(std::nearbyint(full.Height() * 1.5)));
  TStrokeOptions rules;
  BrushSetStrokeRules(o.Tip.Width(), o.Tip.Height(), 5, 3, true, false, rules);
  EXPECT_EQ(o.Pressure, 15);
  EXPECT_EQ(o.Spacing, rules.Spacing);
  EXPECT_EQ(o.FadeStep, rules.FadeStep);
  EXPECT_GT(o.FadeStep, 0);

  GlobalPattern().Image.Clear();
  EXPECT_FALSE(PatternCloneOptions(palette, o)) << "no pattern";
  GlobalPattern().Image = TBitmap(6, 4);
  ASSERT_TRUE(PatternCloneOptions(palette, o));
  EXPECT_EQ(o.Tool, TStrokeTool::PatternClone);
  EXPECT_EQ(o.Pattern, &GlobalPattern().Image);
  EXPECT_EQ(o.PatternMask, nullptr);
  GlobalPattern().Image.Clear();

  struct Name {
    TStrokeTool tool;
    const char* caption;
  };
  for (const Name n : {Name{TStrokeTool::Brush, "Outil Pinceau"}, Name{TStrokeTool::Eraser, "Outil Gomme"},
                       Name{TStrokeTool::Blur, "Outil Flou"}, Name{TStrokeTool::Smudge, "Outil Doigt"},
                       Name{TStrokeTool::Airbrush, "Outil Aérographe"},
                       Name{TStrokeTool::ArtBrush, "Outil Pinceau artistique"},
                       Name{TStrokeTool::Clone, "Outil Tampon de clonage"},
                       Name{TStrokeTool::PatternClone, "Outil Tampon de clonage"}})
    EXPECT_EQ(StrokeCaption(palette, n.tool), n.caption);

  // Shift+click continues a brush stroke only while the palette keeps its
  // last point (a new tip or brush clears it).
  struct THost : TStrokeHost {
    TBitmap image = TBitmap(30, 30);
    TBitmap* LayerImage() override { return &image; }
    TBitmap* LayerAlpha() override { return nullptr; }
    TRect OperationRect() override { return Rect(0, 0, 30, 30); }
    TUndoBmpItem* PushUndo(int, TBitmap*, TBitmap*) override { return nullptr; }
  } host;
  TStrokeEngine engine(host);
  std::vector<TPoint> stamps;
  SetStampHook([&stamps](TStrokeTool, TPoint p) { stamps.push_back(p); });
  TStrokeOptions brush;
  MakeBrushTip(brush.Tip, 0, 1);
  wintest::TFakeMainForm services;
  const TMainFormServices* previous = SetMainFormServices(&services);
  LoadProgramCursors();
  QMdiArea area;
  TBitmap white(20, 20);
  TNewImgForm form(&area, false, true, 16777216, true, std::string(), nullptr, &white);
  for (const bool keep : {true, false}) {
    palette.HasLastBrushPoint = false;
    SyncStrokeState(palette, engine, form, brush);
    EXPECT_TRUE(palette.HasLastBrushPoint);
    engine.MouseDown(brush, {5, 5}, false, false);
    engine.MouseUp();
    if (!keep) palette.HasLastBrushPoint = false;  // as a tip button does
    stamps.clear();
    SyncStrokeState(palette, engine, form, brush);
    engine.MouseDown(brush, {8, 5}, true, false);
    engine.MouseUp();
    EXPECT_EQ(stamps.size(), keep ? 4u : 1u) << keep;  // 5, 6, 7, 8 or 8 alone
  }
  SetStampHook(nullptr);
  // "Fixe" toggled: the engine forgets its clone offset.
  palette.CloneOffsetForgotten = true;
  SyncStrokeState(palette, engine, form, brush);
  EXPECT_FALSE(palette.CloneOffsetForgotten);
  // On a picture with a transparent key colour a soft tip paints all or
  // nothing: its greys become black or white at 128.
  TStrokeOptions soft;
  MakeBrushTip(soft.Tip, 1, 6);
  SyncStrokeState(palette, engine, form, soft);
  EXPECT_TRUE(std::any_of(soft.Tip.ScanLine(1), soft.Tip.ScanLine(1) + 39, [](uint8_t v) { return v != 0 && v != 255; }))
      << "no key colour: the soft edge stays";
  form.Image->Document().Layers[0].Image.SetTransparentColor(clWhite);
  form.Image->Document().Layers[0].Image.SetTransparent(true);
  TStrokeOptions keyed;
  MakeBrushTip(keyed.Tip, 1, 6);
  TBitmap grey = keyed.Tip;
  SyncStrokeState(palette, engine, form, keyed);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 13; ++x) {
      const uint8_t v = keyed.Tip.ScanLine(y)[3 * x];
      const uint8_t g = grey.ScanLine(y)[3 * x];
      if (g < 126 || g > 130) {  // the grey by weights may round near 128
        ASSERT_EQ(v, g > 128 ? 255 : 0) << x << ", " << y;
      }
      ASSERT_TRUE(v == 0 || v == 255) << x << ", " << y;
    }
  SetMainFormServices(const_cast<TMainFormServices*>(previous));
}

}  // namespace
