// Composition of a layered document (flattening, images with a mask), its
// drop shadows, and the merges, checked against values worked out by hand
// and against the composed picture before and after each merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "document/model/LayerPaint.h"
#include "document/model/LayeredDocument.h"
#include "document/model/ShadowCache.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::MaskFrom;
using test_bitmaps::Solid;

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const int bytes = a.Width() * a.BitsPerPixel() / 8;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < bytes; ++x)
      if (a.ScanLine(y)[x] != b.ScanLine(y)[x]) return false;
  return true;
}

// The largest difference of one byte between two 24-bit pictures.
int MaxDifference(const TBitmap& a, const TBitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) worst = std::max(worst, std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]));
  return worst;
}

int Alpha(const TBitmap& b32, int x, int y) { return b32.ScanLine(y)[4 * x + 3]; }
TColor Colour32(const TBitmap& b32, int x, int y) {
  const uint8_t* p = b32.ScanLine(y) + 4 * x;
  return RGB(p[2], p[1], p[0]);
}

// Two 32-bit pictures with the same alpha, and the same colour wherever
// something shows.
bool SameVisible32(const TBitmap& a, const TBitmap& b) {
  if (a.PixelFormat() != TPixelFormat::pf32bit || b.PixelFormat() != TPixelFormat::pf32bit ||
      a.Width() != b.Width() || a.Height() != b.Height())
    return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (Alpha(a, x, y) != Alpha(b, x, y) || (Alpha(a, x, y) > 0 && Colour32(a, x, y) != Colour32(b, x, y)))
        return false;
  return true;
}

TBitmap Flattened(TLayeredDocument& doc, bool includeHidden = false) {
  doc.FlattenToPicture(includeHidden);
  return doc.Picture;
}

TLayerShadow Flat(int dx, int dy, int opacity) {
  TLayerShadow s;
  s.Enabled = 1;
  s.DX = dx;
  s.DY = dy;
  s.Size = 0;
  s.Opacity = opacity;
  s.Colour = clBlack;
  return s;
}

int AddColorLayer(TLayeredDocument& doc, TColor c, int opacity, bool invert, int mode = 0) {
  auto l = std::make_unique<TLayerItem>();
  l->Kind = lkColor;
  l->Colour = c;
  l->Opacity = uint8_t(opacity);
  l->Invert = invert;
  l->BlendMode = mode;
  return doc.Layers.Add(std::move(l));
}

int AddAdjustmentLayer(TLayeredDocument& doc, const TLayerAdjustment& a, int opacity) {
  auto l = std::make_unique<TLayerItem>();
  l->Kind = lkAdjustment;
  l->Adjustment = a;
  l->Opacity = uint8_t(opacity);
  return doc.Layers.Add(std::move(l));
}

// Text data that renders a solid block (with an opaque mask) when the layer
// has no pixels yet, as the text unit does.
class TBlockText : public TLayerData {
 public:
  TBlockText(int w, int h, TColor c) : w_(w), h_(h), c_(c) {}
  int Renders = 0;
  void Assign(const TLayerData*) override {}
  void WriteToStream(TStream&) const override {}
  void ReadFromStream(TStream&) override {}
  void Render(TLayerItem& L) override {
    ++Renders;
    if (!L.Image.Empty()) return;
    NewBitmap24(L.Image, w_, h_, c_);
    NewBitmap24(L.Mask, w_, h_, clBlack);
  }

 private:
  int w_, h_;
  TColor c_;
};

int AddTextLayer(TLayeredDocument& doc, TPoint at, int w, int h, TColor c) {
  auto l = std::make_unique<TLayerItem>();
  l->Kind = lkText;
  l->Offset = at;
  l->Opacity = 100;
  l->LayerData = std::make_unique<TBlockText>(w, h, c);
  return doc.Layers.Add(std::move(l));
}

// Background 8 x 8 of (100, 150, 200); layer 1, 4 x 4 of (200, 50, 0) at
// (2, 2), opacity 50, its left half opaque and its right half m = 128, with
// a flat shadow moved by (2, 0) at 80 %; layer 2 brightens by 20.
void BuildStack(TLayeredDocument& doc) {
  const TBitmap bg = Solid(8, 8, RGB(100, 150, 200));
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  const TBitmap image = Solid(4, 4, RGB(200, 50, 0));
  const TBitmap mask = MaskFrom(4, 4, [](int x, int) { return x < 2 ? 0 : 128; });
  doc.AddBitmapLayer(&image, &mask, "Calque 1", 50, TPoint{2, 2});
  doc.Layers[1].Shadow = Flat(2, 0, 80);
  TLayerAdjustment a;
  a.Brightness = 20;
  AddAdjustmentLayer(doc, a, 100);
}

}  // namespace

TEST(Compose, StackWithMaskShadowAndAdjustmentByHand) {
  TLayeredDocument doc;
  BuildStack(doc);
  const TBitmap& p = Flattened(doc);
  struct Case {
    int x, y;
    TColor expected;
    const char* why;
  };
  const Case cases[] = {
      // (100, 150, 200) brightened by 20: v + 20 x (255 - v) div 100.
      {0, 0, RGB(131, 171, 211), "background only"},
      {7, 6, RGB(131, 171, 211), "below the shadow"},
      // Shadow percent 50 x 80 div 100 = 40; outside the layer e = 255 - 128,
      // weight 40 x 127 div 255 = 19 toward black: (81, 122, 162).
      {6, 3, RGB(115, 148, 180), "shadow beside the layer"},
      {7, 5, RGB(115, 148, 180), "shadow beside the layer"},
      // Under the half-transparent right half: e = 128 x 255 div 255, weight
      // 20: (80, 120, 160); then the layer at (255 - 128) x 50 div 100 = 63
      // of 255: (109, 103, 121).
      {4, 3, RGB(138, 133, 147), "shadow under the half-transparent layer"},
      // The opaque left half at weight 127, no shadow: (149, 101, 101).
      {2, 3, RGB(170, 131, 131), "opaque half of the layer"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.GetPixelColor(c.x, c.y), c.expected) << c.why << " at " << c.x << "," << c.y;

  // A repaint of part of the picture gives the same pixels there.
  TBitmap part = Solid(8, 8, clBlack);
  doc.ComposeInto(part, 0, false, Rect(4, 2, 8, 6), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(part.GetPixelColor(x, y), Rect(4, 2, 8, 6).Contains({x, y}) ? p.GetPixelColor(x, y) : clBlack);

  // A region composed with its top-left at (3, 2) lands at Dst's origin.
  TBitmap region = Solid(3, 2, clBlack);
  doc.ComposeRegionInto(3, 2, region);
  EXPECT_EQ(region.GetPixelColor(1, 1), p.GetPixelColor(4, 3));
}

TEST(Compose, ColourLayerWithInvertAtFortyPercent) {
  TLayeredDocument doc;
  const TBitmap bg = Solid(3, 3, RGB(100, 150, 200));
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  AddColorLayer(doc, RGB(120, 100, 0), 40, true);
  // 40 % away from the colour: v - 40 x (c - v) div 100, clamped.
  EXPECT_EQ(Flattened(doc).GetPixelColor(1, 1), RGB(92, 170, 255));
}

TEST(Compose, AdjustmentLayerScalesByItsOpacity) {
  struct Case {
    int brightness;
    double gamma;
    int opacity;
    TColor expected;
  };
  const Case cases[] = {
      {50, 1.0, 50, RGB(138, 176, 213)},   // brightness 25
      {0, 1.5, 50, RGB(120, 166, 209)},    // gamma 1.25
      {0, 1.0, 100, RGB(100, 150, 200)},   // gamma 1.0: nothing
  };
  for (const Case& c : cases) {
    TLayeredDocument doc;
    const TBitmap bg = Solid(2, 2, RGB(100, 150, 200));
    doc.NewFromBitmap(&bg, nullptr, "Fond");
    TLayerAdjustment a;
    a.Brightness = int16_t(c.brightness);
    a.Gamma = c.gamma;
    AddAdjustmentLayer(doc, a, c.opacity);
    EXPECT_EQ(Flattened(doc).GetPixelColor(0, 1), c.expected) << c.brightness << " " << c.gamma;
  }
}

// The adjustment applied in one pass where its corrections are byte maps
// gives the filters' own bytes applied one after the other, in the order
// brightness, contrast, saturation, hue, gamma, within the rectangle only.
TEST(Compose, AdjustmentEqualsItsFiltersInOrder) {
  struct Case {
    int brightness, contrast, saturation, hue;
    double gamma;
    int opacity;
  };
  const Case cases[] = {
      {10, 15, 0, 0, 1.0, 80},    // the benchmark document's adjustment
      {-40, 0, 0, 0, 1.0, 100},   // darkening
      {0, -70, 0, 0, 0.6, 55},    // contrast down and gamma
      {90, 90, 0, 0, 2.2, 100},   // clipping at both ends
      {25, 30, 40, 0, 1.3, 70},   // a saturation: not a byte map
      {0, 0, 0, 90, 1.0, 100},    // a hue shift alone
      {0, 0, 3, 0, 1.0, 20},      // a saturation that the opacity makes 0
      {0, 0, 0, 0, 1.0, 100},     // nothing at all
  };
  const TBitmap picture = test_bitmaps::Noise(70, 45, 5);
  const TRect rect = Rect(3, 4, 66, 41);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.saturation << " " << c.hue << " "
                                    << c.gamma << " at " << c.opacity);
    TLayerAdjustment a;
    a.Brightness = int16_t(c.brightness);
    a.Contrast = int16_t(c.contrast);
    a.Saturation = int16_t(c.saturation);
    a.Hue = int16_t(c.hue);
    a.Gamma = c.gamma;
    TBitmap expected = picture;
    const int o = c.opacity;
    if (a.Brightness != 0) BrightnessRect24(expected, a.Brightness * o / 100, rect);
    if (a.Contrast != 0) ContrastRect24(expected, a.Contrast * o / 100, rect);
    if (a.Saturation != 0) SaturationRect24(expected, a.Saturation * o / 100, rect);
    if (a.Hue != 0) HueShiftRect24(expected, a.Hue * o / 100, rect);
    if (a.Gamma != 1.0) GammaRect24(expected, rect, (a.Gamma - 1.0) * o / 100.0 + 1.0);
    TBitmap got = picture;
    ApplyAdjustment(got, a, o, rect);
    EXPECT_TRUE(SamePixels(got, expected));
  }
}

TEST(Compose, HiddenLayersAndOpacityZero) {
  struct Case {
    bool visible;
    int opacity;
    bool includeHidden;
    bool painted;
  };
  const Case cases[] = {
      {true, 100, false, true},  {false, 100, false, false}, {false, 100, true, true},
      {true, 0, false, false},   {true, 0, true, false},     {false, 0, true, false},
  };
  const TBitmap bg = Solid(2, 2, clWhite), red = Solid(2, 2, clRed);
  for (const Case& c : cases) {
    for (int kind : {int(lkBitmap), int(lkColor)}) {
      TLayeredDocument doc;
      doc.NewFromBitmap(&bg, nullptr, "Fond");
      const int i = kind == lkBitmap ? doc.AddBitmapLayer(&red, nullptr, "", c.opacity, TPoint{})
                                     : AddColorLayer(doc, clRed, c.opacity, false);
      doc.Layers[i].Visible = c.visible;
      EXPECT_EQ(Flattened(doc, c.includeHidden).GetPixelColor(1, 1), c.painted ? clRed : clWhite)
          << "kind " << kind << " visible " << c.visible << " opacity " << c.opacity << " include "
          << c.includeHidden;
    }
  }
  // A new layer starts at opacity 0 and is not painted until its creator
  // sets one.
  TLayeredDocument doc;
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  auto l = std::make_unique<TLayerItem>();
  l->Image = red;
  doc.Layers.Add(std::move(l));
  EXPECT_EQ(Flattened(doc, true).GetPixelColor(0, 0), clWhite);
}

TEST(Compose, TransparentBackgroundStartsFromWhite) {
  struct Case {
    const char* what;
    std::function<void(TLayerItem&)> change;
  };
  const Case cases[] = {
      {"hidden", [](TLayerItem& l) { l.Visible = 0; }},
      {"opacity 99", [](TLayerItem& l) { l.Opacity = 99; }},
      {"with a mask", [](TLayerItem& l) { l.Mask = MaskFrom(2, 2, [](int, int) { return 255; }); }},
      {"colour-keyed", [](TLayerItem& l) {
         l.Image.SetTransparentColor(RGB(0, 0, 50));
         l.Image.SetTransparent(true);
       }},
  };
  const TBitmap bg = Solid(2, 2, RGB(0, 0, 50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLayeredDocument doc;
    doc.NewFromBitmap(&bg, nullptr, "Fond");
    EXPECT_FALSE(doc.IsBackgroundTransparent());
    c.change(doc.Layers[0]);
    EXPECT_TRUE(doc.IsBackgroundTransparent());
    NewBitmap24(doc.Picture, 2, 2, clBlack);
    const TColor p = Flattened(doc).GetPixelColor(0, 0);
    if (doc.Layers[0].Opacity == 99)
      EXPECT_EQ(p, RGB(3, 3, 53));  // 255 + 99 x (v - 255) div 100
    else
      EXPECT_EQ(p, clWhite);
  }
}

TEST(Compose, NormalBlendModeIsThePlainPaint) {
  // "Produit" divides by 256: white on white gives 254; mode 0 is the plain
  // paint.
  for (int mode : {0, 6}) {
    TLayeredDocument doc;
    const TBitmap white = Solid(2, 2, clWhite);
    doc.NewFromBitmap(&white, nullptr, "Fond");
    const int i = doc.AddBitmapLayer(&white, nullptr, "", 100, TPoint{});
    doc.Layers[i].BlendMode = mode;
    EXPECT_EQ(Flattened(doc).GetPixelColor(0, 0), mode == 6 ? RGB(254, 254, 254) : clWhite) << mode;
  }
}

TEST(Compose, ShadowUnderAnOpaqueLayerWithNoOffsetIsInvisible) {
  // DX = DY = 0 and size 0: the silhouette lies exactly under the opaque
  // layer and is knocked out everywhere, with a black mask or no mask.
  for (bool withMask : {true, false}) {
    SCOPED_TRACE(withMask ? "black mask" : "no mask");
    auto build = [&](TLayeredDocument& doc, bool shadow, bool bgMask) {
      const TBitmap bg = Solid(6, 6, RGB(40, 200, 120)), image = Solid(3, 3, RGB(250, 10, 10));
      const TBitmap opaque = MaskFrom(6, 6, [](int, int) { return 0; });
      const TBitmap layerMask = MaskFrom(3, 3, [](int, int) { return 0; });
      doc.NewFromBitmap(&bg, bgMask ? &opaque : nullptr, "Fond");
      const int i = doc.AddBitmapLayer(&image, withMask ? &layerMask : nullptr, "", 60, TPoint{1, 2});
      if (shadow) doc.Layers[i].Shadow = Flat(0, 0, 100);
    };
    TLayeredDocument plain, shadowed;
    build(plain, false, false);
    build(shadowed, true, false);
    EXPECT_TRUE(SamePixels(Flattened(shadowed), Flattened(plain)));
    // The same through the shadow layer (composition with a mask).
    TLayeredDocument plainM, shadowedM;
    build(plainM, false, true);
    build(shadowedM, true, true);
    TBitmap a, b;
    plainM.GetFlattenedWithAlpha(a);
    shadowedM.GetFlattenedWithAlpha(b);
    EXPECT_TRUE(SamePixels(a, b));
  }
}

TEST(Compose, MasklessLayerCastsTheShadowOfItsRectangle) {
  // A 3 x 3 layer without a mask at (2, 2), opacity 50, its shadow moved by
  // (2, 2) at 50 %: percent 25 beside the layer, and nothing under it.
  auto build = [](TLayeredDocument& doc, bool bgMask) {
    const TBitmap bg = Solid(10, 10, clWhite), red = Solid(3, 3, clRed);
    const TBitmap opaque = MaskFrom(10, 10, [](int, int) { return 0; });
    doc.NewFromBitmap(&bg, bgMask ? &opaque : nullptr, "Fond");
    const int i = doc.AddBitmapLayer(&red, nullptr, "", 50, TPoint{2, 2});
    doc.Layers[i].Shadow = Flat(2, 2, 50);
  };
  TLayeredDocument doc;
  build(doc, false);
  const TBitmap& p = Flattened(doc);
  EXPECT_EQ(p.GetPixelColor(5, 5), RGB(192, 192, 192)) << "255 - 25 x 255 div 100";
  EXPECT_EQ(p.GetPixelColor(4, 4), RGB(255, 128, 128)) << "the layer at 50 % with no shadow under it";
  EXPECT_EQ(p.GetPixelColor(7, 7), clWhite);

  // The shadow layer of saves and copies agrees: weight 25 x 255 div 100 =
  // 63 of 255 toward black beside the layer.
  TLayeredDocument docM;
  build(docM, true);
  const std::unique_ptr<TLayerItem> s = docM.CreateShadowLayer(docM.Layers[1]);
  EXPECT_EQ(s->Offset, (TPoint{4, 4}));
  EXPECT_EQ(s->Opacity, 50);
  EXPECT_EQ(s->Mask.ScanLine(1)[3], 0);
  EXPECT_EQ(s->Mask.ScanLine(0)[0], 255) << "knocked out under the layer";
  TBitmap withAlpha;
  docM.GetFlattenedWithAlpha(withAlpha);
  ASSERT_EQ(withAlpha.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Colour32(withAlpha, 5, 5), RGB(192, 192, 192));
  EXPECT_EQ(Colour32(withAlpha, 4, 4), RGB(255, 128, 128));
  EXPECT_EQ(Alpha(withAlpha, 5, 5), 255);
}

TEST(Compose, ShadowIsLeftOutWhileTheLayerIsDraggedOrTransformed) {
  struct Case {
    const char* what;
    int moveState;
    bool current;    // the shadowed layer is the current one
    bool transform;  // a free transformation (a move by (1, 0)) is pending
    bool shadow;
  };
  const Case cases[] = {
      {"shown", 0, true, false, true},
      {"being dragged", 2, true, false, false},
      {"another layer dragged", 2, false, false, true},
      {"pressed, not dragged", 1, true, false, true},
      {"pending transformation", 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLayeredDocument doc;
    const TBitmap bg = Solid(8, 8, clWhite), red = Solid(2, 2, clRed);
    doc.NewFromBitmap(&bg, nullptr, "Fond");
    const int i = doc.AddBitmapLayer(&red, nullptr, "", 100, TPoint{2, 2});
    doc.AddBitmapLayer(&red, nullptr, "", 100, TPoint{6, 6});
    doc.Layers[i].Shadow = Flat(2, 2, 100);
    if (c.current) doc.SetCurrentLayerIndex(i);
    doc.MoveState = c.moveState;
    if (c.transform) {
      auto t = std::make_unique<TAffineTransformation>();
      t->SetSourceRect(Rect(0, 0, 2, 2));
      t->Translate(3, 2);
      doc.Layers[i].PendingTransform = std::move(t);
    }
    const TBitmap& p = Flattened(doc);
    EXPECT_EQ(p.GetPixelColor(5, 5), c.shadow ? clBlack : clWhite);
    EXPECT_EQ(p.GetPixelColor(4, 3), c.transform ? clRed : clWhite) << "drawn where the transformation puts it";
    EXPECT_EQ(p.GetPixelColor(2, 2), c.transform ? clWhite : clRed);
  }
}

TEST(Compose, GrainyShadowIsTheSameOnEveryComposition) {
  TLayeredDocument doc;
  const TBitmap bg = Solid(40, 40, clWhite), image = Solid(10, 10, clBlue);
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  const int i = doc.AddBitmapLayer(&image, nullptr, "", 100, TPoint{10, 10});
  TLayerShadow s = Flat(7, 7, 80);
  s.Size = 4;
  s.Diffusion = 1;
  doc.Layers[i].Shadow = s;
  SetRandSeed(777);
  const TBitmap first = Flattened(doc);
  const TBitmap second = Flattened(doc);
  EXPECT_EQ(RandSeed(), 777u) << "composition leaves the program's generator alone";
  EXPECT_TRUE(SamePixels(first, second));
  // It is grainy: the shadow's flat part is not one value.
  bool varies = false;
  for (int x = 22; x < 26; ++x) varies |= first.GetPixelColor(x, 24) != first.GetPixelColor(21, 24);
  EXPECT_TRUE(varies);
  EXPECT_NE(first.GetPixelColor(24, 24), clWhite);
}

TEST(Compose, KeptShadowMasksGiveTheBytesOfAFreshBuild) {
  // A soft, grainy shadow under a masked layer. After each change the
  // composition runs three times (a build, the build kept, the kept mask
  // used) and must equal a composition with nothing kept, so no change can
  // show a stale shadow. Whole and partial compositions, at scale one.
  TLayeredDocument doc;
  const TBitmap bg = Solid(90, 70, RGB(240, 230, 220)), image = Solid(30, 24, RGB(20, 90, 160));
  const TBitmap mask = MaskFrom(30, 24, [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 ? 180 : (x < 4 ? 255 : 0); });
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  const int i = doc.AddBitmapLayer(&image, &mask, "", 90, TPoint{20, 15});
  TLayerShadow s = Flat(6, 5, 70);
  s.Size = 9;
  s.Diffusion = 1;
  doc.Layers[i].Shadow = s;
  TLayerItem& L = doc.Layers[i];
  TShadowCache& cache = TShadowCache::Instance();
  // Each check composes with whatever the cache holds from before the
  // change first, then compares with compositions from nothing kept.
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    const TRect clips[] = {Rect(0, 0, 90, 70), Rect(31, 22, 47, 40), Rect(55, 40, 90, 70)};
    std::vector<TBitmap> kept;
    for (int pass = 0; pass < 3; ++pass) {
      kept.push_back(Flattened(doc));
      for (const TRect& clip : clips) {
        TBitmap part = Solid(90, 70, clWhite);
        doc.ComposeLayerInto(i, part, false, clip, 0, 0);
        kept.push_back(part);
      }
    }
    EXPECT_GT(cache.BytesKept(), 0) << "the shadow asked for again is kept";
    cache.Clear();
    std::vector<TBitmap> fresh = {Flattened(doc)};
    for (const TRect& clip : clips) {
      cache.Clear();
      TBitmap part = Solid(90, 70, clWhite);
      doc.ComposeLayerInto(i, part, false, clip, 0, 0);
      fresh.push_back(part);
    }
    for (size_t k = 0; k < kept.size(); ++k)
      ASSERT_TRUE(SamePixels(kept[k], fresh[k % fresh.size()])) << "pass " << k / fresh.size() << ", clip "
                                                                 << k % fresh.size();
    // Kept again, for the next change to find.
    Flattened(doc);
    Flattened(doc);
  };
  check("first");
  L.Offset = TPoint{24, 11};
  check("moved");
  // The right third made transparent: the layer's own shadow shows there.
  const TBitmap before = L.Mask;
  for (int y = 0; y < 24; ++y) std::fill_n(L.Mask.ScanLine(y) + 3 * 20, 3 * 10, uint8_t(255));
  check("mask edited");
  L.Mask = before;
  check("edit undone");
  L.Shadow.Size = 4;
  check("softness");
  L.Shadow.Diffusion = 0;
  check("grain off");
  L.Shadow.DX = -3;
  L.Shadow.Opacity = 100;
  L.Shadow.Colour = RGB(120, 0, 40);
  L.Opacity = 60;
  check("offset, opacity and colour");
  L.Mask.Clear();
  check("mask removed");
}

TEST(Compose, KeptShadowMasksAtTheViewsScales) {
  // The view builds the shadow at its own scale: zoomed out it is a smaller
  // shadow, zoomed in the scale-one shadow pixel for pixel; kept or not, and
  // for any repainted part, the same bytes.
  TLayerShadow s = Flat(5, 4, 80);
  s.Size = 12;
  s.Diffusion = 1;
  const TBitmap layerMask = MaskFrom(64, 48, [](int x, int y) { return (x / 8 + y / 8) % 2 ? 0 : 200; });
  const TRect layerDoc = Rect(30, 20, 94, 68), shadowDoc = ShadowRect(layerDoc, s);
  struct TScale {
    int Num, Den;
  } scales[] = {{1, 2}, {1, 3}, {2, 1}};
  TShadowCache& cache = TShadowCache::Instance();
  for (const TScale& z : scales) {
    SCOPED_TRACE(z.Num * 10 / z.Den);
    const auto at = [&](const TRect& r) {
      return Rect(r.Left * z.Num / z.Den, r.Top * z.Num / z.Den, r.Right * z.Num / z.Den, r.Bottom * z.Num / z.Den);
    };
    const TRect layerDst = at(layerDoc), shadowDst = at(shadowDoc);
    const int side = 160 * z.Num / z.Den;
    const auto draw = [&](TRect clipDst) {
      TBitmap b = Solid(side, side, clWhite);
      TRect clipDoc = Rect(clipDst.Left * z.Den / z.Num, clipDst.Top * z.Den / z.Num,
                           (clipDst.Right * z.Den + z.Num - 1) / z.Num, (clipDst.Bottom * z.Den + z.Num - 1) / z.Num);
      DrawShadowScaled(layerMask, b, layerDoc, s, 100, clipDst, clipDoc, shadowDst, shadowDoc, layerDst);
      return b;
    };
    cache.Clear();
    const TBitmap whole = draw(Rect(0, 0, side, side));
    for (int pass = 0; pass < 3; ++pass)
      EXPECT_TRUE(SamePixels(draw(Rect(0, 0, side, side)), whole)) << "pass " << pass;
    const TRect part = Rect(side / 3, side / 4, side / 2 + 3, side * 2 / 3);
    TBitmap expected = Solid(side, side, clWhite);
    for (int y = part.Top; y < part.Bottom; ++y)
      for (int x = part.Left; x < part.Right; ++x) expected.SetPixelColor(x, y, whole.GetPixelColor(x, y));
    EXPECT_TRUE(SamePixels(draw(part), expected)) << "from the kept mask";
    cache.Clear();
    EXPECT_TRUE(SamePixels(draw(part), expected)) << "from a window";
  }
}

TEST(Compose, GetFlattenedWithAlphaCases) {
  {
    SCOPED_TRACE("one opaque background: a 24-bit copy of the picture");
    TLayeredDocument doc;
    const TBitmap bg = Solid(3, 2, RGB(1, 2, 3));
    doc.NewFromBitmap(&bg, nullptr, "Fond");
    TBitmap out;
    doc.GetFlattenedWithAlpha(out);
    EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(SamePixels(out, doc.Picture));
    EXPECT_EQ(out.GetPixelColor(2, 1), RGB(1, 2, 3));
  }
  {
    SCOPED_TRACE("one background with a mask: its image and 255 - mask");
    TLayeredDocument doc;
    const TBitmap bg = Solid(3, 2, RGB(1, 2, 3));
    const TBitmap mask = MaskFrom(3, 2, [](int x, int y) { return 40 * x + 100 * y; });
    doc.NewFromBitmap(&bg, &mask, "Fond");
    TBitmap out;
    doc.GetFlattenedWithAlpha(out);
    ASSERT_EQ(out.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Alpha(out, 2, 1), 255 - 180);
    EXPECT_EQ(Colour32(out, 2, 1), RGB(1, 2, 3));
  }
  {
    SCOPED_TRACE("a transparent background under layers: composed with the mask");
    TLayeredDocument doc;
    const TBitmap bg = Solid(4, 1, RGB(9, 9, 9)), red = Solid(2, 1, clRed);
    const TBitmap clear = MaskFrom(4, 1, [](int, int) { return 255; });
    doc.NewFromBitmap(&bg, &clear, "Fond");
    doc.AddBitmapLayer(&red, nullptr, "", 100, TPoint{0, 0});
    doc.AddBitmapLayer(&red, nullptr, "", 50, TPoint{2, 0});
    TBitmap out;
    doc.GetFlattenedWithAlpha(out);
    ASSERT_EQ(out.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Colour32(out, 0, 0), clRed);
    EXPECT_EQ(Alpha(out, 0, 0), 255);
    // A transparent pixel takes the paint colour and alpha 50 x 255 div 100.
    EXPECT_EQ(Colour32(out, 3, 0), clRed);
    EXPECT_EQ(Alpha(out, 3, 0), 127);
  }
  {
    SCOPED_TRACE("a hidden background without a mask: transparent where no layer is");
    TLayeredDocument doc;
    const TBitmap bg = Solid(3, 1, RGB(9, 9, 9)), red = Solid(1, 1, clRed);
    doc.NewFromBitmap(&bg, nullptr, "Fond");
    doc.AddBitmapLayer(&red, nullptr, "", 100, TPoint{1, 0});
    doc.Layers[0].Visible = 0;
    TBitmap out;
    doc.GetFlattenedWithAlpha(out);
    ASSERT_EQ(out.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Alpha(out, 0, 0), 0);
    EXPECT_EQ(Alpha(out, 1, 0), 255);
    EXPECT_EQ(Colour32(out, 1, 0), clRed);
  }
}

TEST(Compose, TextLayerNeverShownIsInTheImageWithAlpha) {
  // A document just read from a file: the text layer has no pixels yet.
  TLayeredDocument doc;
  const TBitmap bg = Solid(6, 6, clWhite);
  const TBitmap clear = MaskFrom(6, 6, [](int, int) { return 255; });
  doc.NewFromBitmap(&bg, &clear, "Fond");
  AddTextLayer(doc, TPoint{1, 1}, 2, 2, clRed);
  TBitmap out;
  doc.GetFlattenedWithAlpha(out);
  ASSERT_EQ(out.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Colour32(out, 1, 1), clRed);
  EXPECT_EQ(Alpha(out, 2, 2), 255);
  EXPECT_EQ(Alpha(out, 0, 0), 0);

  TLayeredDocument copy;
  copy.NewFromBitmap(&bg, &clear, "Fond");
  AddTextLayer(copy, TPoint{1, 1}, 2, 2, clRed);
  TBitmap image = Solid(3, 3, clWhite), mask = MaskFrom(3, 3, [](int, int) { return 255; });
  copy.ComposeRegionWithMaskInto(1, 1, mask, image);
  EXPECT_EQ(image.GetPixelColor(0, 0), clRed);
  EXPECT_EQ(mask.ScanLine(0)[0], 0);
  EXPECT_EQ(mask.ScanLine(2)[6], 255);
}

TEST(Merge, MergeLayersKeepsTheComposedPicture) {
  // Everything composed onto an opaque background: exactly the flattened
  // picture, shadows, adjustments and colour layers included.
  TLayeredDocument doc;
  BuildStack(doc);
  AddColorLayer(doc, RGB(0, 90, 255), 30, false);
  const TBitmap image = Solid(5, 3, RGB(20, 220, 60));
  doc.AddBitmapLayer(&image, nullptr, "", 70, TPoint{-2, 5});
  const TBitmap before = Flattened(doc);
  EXPECT_EQ(doc.MergeLayers(false), 0);
  ASSERT_EQ(doc.Layers.Count(), 1);
  EXPECT_EQ(doc.CurrentLayerIndex, 0);
  EXPECT_TRUE(SamePixels(Flattened(doc), before));
}

TEST(Merge, MergeLayersKeepingHiddenLayers) {
  TLayeredDocument doc;
  BuildStack(doc);
  doc.Layers[1].Visible = 0;  // layer 1 hidden, layer 2 visible
  const TBitmap before = Flattened(doc);
  EXPECT_EQ(doc.MergeLayers(true), 1);
  ASSERT_EQ(doc.Layers.Count(), 2);
  EXPECT_FALSE(doc.Layers[1].Visible);
  EXPECT_EQ(doc.Layers[1].Kind, lkBitmap);
  EXPECT_TRUE(SamePixels(Flattened(doc), before));

  // Without KeepHidden the hidden layer goes.
  TLayeredDocument other;
  BuildStack(other);
  other.Layers[1].Visible = 0;
  EXPECT_EQ(other.MergeLayers(false), 0);
  EXPECT_EQ(other.Layers.Count(), 1);
}

TEST(Merge, MergeLayersOverAHiddenBackground) {
  // The hidden background becomes fully transparent; what was visible stays.
  TLayeredDocument doc;
  const TBitmap bg = Solid(4, 1, RGB(9, 9, 9)), red = Solid(2, 1, clRed);
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  doc.AddBitmapLayer(&red, nullptr, "", 100, TPoint{1, 0});
  doc.Layers[0].Visible = 0;
  TBitmap before;
  doc.GetFlattenedWithAlpha(before);
  doc.MergeLayers(false);
  ASSERT_EQ(doc.Layers.Count(), 1);
  EXPECT_TRUE(doc.Layers[0].Visible);
  TBitmap after;
  doc.GetFlattenedWithAlpha(after);
  EXPECT_TRUE(SameVisible32(after, before));
}

TEST(Merge, MergeDownKeepsTheComposedPicture) {
  struct Case {
    const char* what;
    bool bgMask;  // merging into the background: with a mask or without
    int into;     // 0: into the background, 1: into layer 1
  };
  const Case cases[] = {
      {"into the opaque background", false, 0},
      {"into a background with a mask", true, 0},
      {"into a bitmap layer", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLayeredDocument doc;
    const TBitmap bg = Solid(12, 10, RGB(30, 60, 90));
    const TBitmap bgMask = MaskFrom(12, 10, [](int, int) { return 0; });
    doc.NewFromBitmap(&bg, c.bgMask ? &bgMask : nullptr, "Fond");
    if (c.into == 1) {
      const TBitmap lower = Solid(8, 6, RGB(240, 200, 10));
      const TBitmap lowerMask = MaskFrom(8, 6, [](int x, int y) { return (x * 37 + y * 11) % 256; });
      doc.AddBitmapLayer(&lower, &lowerMask, "", 70, TPoint{1, 1});
    }
    const TBitmap upper = Solid(7, 5, RGB(10, 120, 250));
    const TBitmap upperMask = MaskFrom(7, 5, [](int x, int y) { return (x * 53 + y * 29) % 256; });
    const int top = doc.AddBitmapLayer(&upper, &upperMask, "", 80, TPoint{4, 3});
    doc.Layers[top].Shadow = Flat(2, 1, 60);
    const TBitmap before = Flattened(doc);
    const int count = doc.Layers.Count();
    doc.SetCurrentLayerIndex(top);
    doc.MergeDown(false);
    ASSERT_EQ(doc.Layers.Count(), count - 1);
    EXPECT_EQ(doc.CurrentLayerIndex, top - 1);
    const TBitmap after = Flattened(doc);
    // Onto the opaque background the layer is composed in place (exact); a
    // merge into a layer with its own transparency rounds each merge step
    // (integer alpha unions, the shadow baked first): a few levels at most
    // (1 into the masked background, 3 into the layer here).
    if (c.into == 0 && !c.bgMask)
      EXPECT_TRUE(SamePixels(after, before));
    else
      EXPECT_LE(MaxDifference(after, before), 3);
    // The shadow was kept beside the layer, where only the background is.
    EXPECT_NE(after.GetPixelColor(11, 5), RGB(30, 60, 90));
  }
}

TEST(Merge, MergeDownBakesATextLayersShadow) {
  // A text layer with a flat black shadow merged into a bitmap layer (not the
  // background): the shadow must survive the text layer's deletion.
  TLayeredDocument doc;
  const TBitmap bg = Solid(12, 12, clWhite), grey = Solid(12, 12, RGB(200, 200, 200));
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  doc.AddBitmapLayer(&grey, nullptr, "", 100, TPoint{});
  const int text = AddTextLayer(doc, TPoint{2, 2}, 3, 3, clBlue);
  doc.Layers[text].Shadow = Flat(3, 3, 100);
  const TBitmap before = Flattened(doc);
  ASSERT_EQ(before.GetPixelColor(6, 6), clBlack);
  doc.SetCurrentLayerIndex(text);
  doc.MergeDown(false);
  ASSERT_EQ(doc.Layers.Count(), 2);
  const TBitmap after = Flattened(doc);
  EXPECT_EQ(after.GetPixelColor(6, 6), clBlack);
  EXPECT_EQ(after.GetPixelColor(3, 3), clBlue);
  EXPECT_EQ(after.GetPixelColor(9, 9), RGB(200, 200, 200));
  EXPECT_TRUE(SamePixels(after, before));
}

TEST(Merge, MergeDownOntoATextLayerDoesNothing) {
  TLayeredDocument doc;
  const TBitmap bg = Solid(6, 6, clWhite), red = Solid(2, 2, clRed);
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  AddTextLayer(doc, TPoint{1, 1}, 3, 3, clBlue);
  const int top = doc.AddBitmapLayer(&red, nullptr, "", 100, TPoint{2, 2});
  doc.SetCurrentLayerIndex(top);
  const TBitmap before = Flattened(doc);
  doc.MergeDown(false);
  EXPECT_EQ(doc.Layers.Count(), 3);
  EXPECT_EQ(doc.CurrentLayerIndex, top);
  EXPECT_EQ(doc.Layers[1].Kind, lkText);
  EXPECT_TRUE(SamePixels(Flattened(doc), before));

  // Nor on the background itself.
  doc.SetCurrentLayerIndex(0);
  doc.MergeDown(false);
  EXPECT_EQ(doc.Layers.Count(), 3);
}

TEST(Merge, ApplyShadowBakesIntoTheLayer) {
  TLayeredDocument doc;
  const TBitmap bg = Solid(10, 10, clWhite), red = Solid(3, 3, clRed);
  doc.NewFromBitmap(&bg, nullptr, "Fond");
  const int i = doc.AddBitmapLayer(&red, nullptr, "", 60, TPoint{2, 2});
  doc.Layers[i].Shadow = Flat(2, 1, 100);
  const TBitmap before = Flattened(doc);
  doc.ApplyShadow(doc.Layers[i]);
  TLayerItem& l = doc.Layers[i];
  EXPECT_FALSE(l.Shadow.Enabled);
  EXPECT_EQ(l.Opacity, 60) << "the layer's opacity is given back";
  EXPECT_EQ(l.GetBounds(), Rect(2, 2, 7, 6));
  EXPECT_TRUE(SamePixels(Flattened(doc), before));
  // Text, adjustment and colour layers are left alone.
  const int t = AddTextLayer(doc, TPoint{}, 2, 2, clBlue);
  doc.Layers[t].Shadow = Flat(1, 1, 100);
  doc.ApplyShadow(doc.Layers[t]);
  EXPECT_TRUE(doc.Layers[t].Shadow.Enabled);
}
