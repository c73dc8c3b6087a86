// One layer: its defaults, copies, mask rules, resizing, hit tests, cropping
// and the free transformations (mirrors and half turns turned exactly).
#include <gtest/gtest.h>

#include <cstring>

#include "document/model/TxtData.h"
#include "document/model/layers.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"

namespace {

// Reads the bytes as 24-bit pixels without checking format or bounds, so the bitmap must be
// pf24bit and the point inside it. For masks one channel is enough, since SetMaskValue writes the
// same value to all three.
TPixel24 Px(const TBitmap& b, int x, int y) {
  return reinterpret_cast<const TPixel24*>(b.ScanLine(y))[x];
}
void SetPx(TBitmap& b, int x, int y, TPixel24 p) { reinterpret_cast<TPixel24*>(b.ScanLine(y))[x] = p; }
void SetMaskValue(TBitmap& m, int x, int y, uint8_t v) { SetPx(m, x, y, {v, v, v}); }

// Every pixel tells where it came from: blue = x, green = y.
TBitmap PatternImage(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, {uint8_t(x), uint8_t(y), 200});
  return b;
}

// Mask values that differ per pixel and are never 255.
TBitmap PatternMask(int w, int h) {
  TBitmap m(w, h);
  // 10 * y + x is unique while the width is at most 10: (7, 3) gives 37. 0 is opaque, so the
  // top-left corner is opaque and the rest partly transparent.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetMaskValue(m, x, y, uint8_t(10 * y + x));
  return m;
}

std::unique_ptr<TLayerItem> PatternLayer(int w, int h, TPoint offset) {
  auto layer = std::make_unique<TLayerItem>();
  layer->Image = PatternImage(w, h);
  layer->Mask = PatternMask(w, h);
  layer->Offset = offset;
  layer->Opacity = 100;
  return layer;
}

class LayersTest : public ::testing::Test {
 protected:
  // The hooks are global; a lambda left installed would keep a reference to a local of a finished
  // test. Resetting the progress gives the tests that check Passes a fresh count.
  void TearDown() override {
    OnCreateLayerData = nullptr;
    OnGetLayerDisplayName = nullptr;
    ResetFilterProgress();
  }
};

TEST_F(LayersTest, NewLayerHasTheDocumentedDefaults) {
  const TLayerItem l;
  EXPECT_EQ(l.Name, "");
  EXPECT_EQ(l.Visible, 1);
  EXPECT_EQ(l.Locked, 0);
  EXPECT_EQ(l.BlendMode, 0);
  EXPECT_EQ(l.Reserved, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(l.Kind, lkBitmap);
  EXPECT_EQ(l.Colour, clWhite);
  EXPECT_EQ(l.Invert, 0);
  EXPECT_EQ(l.Offset, (TPoint{0, 0}));
  // Opacity starts at 0 although Visible is 1, so code that creates a layer has to set it, as
  // PatternLayer does.
  EXPECT_EQ(l.Opacity, 0);
  EXPECT_TRUE(l.Image.Empty());
  EXPECT_TRUE(l.Mask.Empty());
  EXPECT_EQ(l.Adjustment, TLayerAdjustment{});
  EXPECT_EQ(l.Adjustment.Gamma, 1.0);
  EXPECT_EQ(l.Shadow.Enabled, 0);
  EXPECT_EQ(l.Shadow.Colour, clBlack);
  EXPECT_EQ(l.Shadow.DX, 7);
  EXPECT_EQ(l.Shadow.DY, 7);
  EXPECT_EQ(l.Shadow.Opacity, 80);
  EXPECT_EQ(l.Shadow.Size, 6);
  EXPECT_EQ(l.Shadow.Diffusion, 0);
  EXPECT_EQ(l.LayerData, nullptr);
  EXPECT_EQ(l.PendingTransform, nullptr);
}

TEST_F(LayersTest, AssignPropertiesCopiesEveryRecordByteForByte) {
  TLayerItem src;
  src.Name = "Ébauche";
  src.Visible = 0;
  src.Locked = 1;
  // Odd values, such as 0x85 here and 5 for Invert below, must arrive unchanged, not clamped or
  // reduced to 0 and 1.
  src.BlendMode = 0x85;
  src.Reserved = {-1, 77, 1 << 30};
  src.Kind = lkColor;
  src.Colour = 0x123456;
  src.Invert = 5;
  src.Offset = {-3, 9};
  src.Opacity = 42;
  // Every byte of both records set, reserved bytes included.
  std::memset(static_cast<void*>(&src.Adjustment), 0xA5, sizeof src.Adjustment);
  std::memset(static_cast<void*>(&src.Shadow), 0x5A, sizeof src.Shadow);
  src.Image = PatternImage(3, 2);
  src.Mask = PatternMask(3, 2);
  src.LayerData = std::make_unique<TTextData>();
  src.PendingTransform = std::make_unique<TAffineTransformation>();

  TLayerItem dst;
  dst.AssignProperties(src);
  EXPECT_EQ(dst.Name, src.Name);
  EXPECT_EQ(dst.Visible, 0);
  EXPECT_EQ(dst.Locked, 1);
  EXPECT_EQ(dst.BlendMode, 0x85);
  EXPECT_EQ(dst.Reserved, src.Reserved);
  EXPECT_EQ(dst.Kind, lkColor);
  EXPECT_EQ(dst.Colour, 0x123456);
  EXPECT_EQ(dst.Invert, 5);
  EXPECT_EQ(dst.Offset, src.Offset);
  EXPECT_EQ(dst.Opacity, 42);
  // memcmp also covers reserved and padding bytes, which a comparison field by field could pass
  // over.
  EXPECT_EQ(std::memcmp(&dst.Adjustment, &src.Adjustment, sizeof src.Adjustment), 0);
  EXPECT_EQ(std::memcmp(&dst.Shadow, &src.Shadow, sizeof src.Shadow), 0);
  // No pixels, no data, no pending transformation.
  EXPECT_TRUE(dst.Image.Empty());
  EXPECT_TRUE(dst.Mask.Empty());
  EXPECT_EQ(dst.LayerData, nullptr);
  EXPECT_EQ(dst.PendingTransform, nullptr);
}

TEST_F(LayersTest, AssignCopiesTextDataThroughTheHookAndPixelsDeeply) {
  TLayerItem src;
  src.Kind = lkText;
  auto data = std::make_unique<TTextData>();
  data->FontName = "DejaVu Sans";
  data->Lines = {"Bonjour", "été"};
  src.LayerData = std::move(data);
  src.Image = PatternImage(4, 3);
  src.Mask = PatternMask(4, 3);

  // Without the hook the copy has no layer data, but its pixels.
  {
    TLayerItem copy;
    copy.Assign(src);
    EXPECT_EQ(copy.LayerData, nullptr);
    EXPECT_EQ(copy.Image.Width(), 4);
  }

  int calls = 0;
  // Assign relies on this hook to build the layer data. It supplies an empty TTextData on the
  // copy, which Assign then fills from the source; that is how the font and lines below get there.
  OnCreateLayerData = [&calls](TLayerItem& layer) {
    ++calls;
    if (!layer.LayerData) layer.LayerData = std::make_unique<TTextData>();
  };
  TLayerItem copy;
  copy.Assign(src);
  EXPECT_EQ(calls, 1);
  ASSERT_NE(copy.LayerData, nullptr);
  ASSERT_NE(copy.LayerData.get(), src.LayerData.get());
  // A cast to a reference throws when the type differs, so layer data of another class fails the
  // test here.
  const auto& copied = dynamic_cast<const TTextData&>(*copy.LayerData);
  EXPECT_EQ(copied.FontName, "DejaVu Sans");
  EXPECT_EQ(copied.Lines, (std::vector<std::string>{"Bonjour", "été"}));

  // A deep copy: changing the source's pixels leaves the copy alone.
  SetPx(src.Image, 0, 0, {1, 2, 3});
  SetMaskValue(src.Mask, 0, 0, 99);
  EXPECT_EQ(Px(copy.Image, 0, 0), (TPixel24{0, 0, 200}));
  EXPECT_EQ(Px(copy.Mask, 0, 0).B, 0);

  // A bitmap layer never asks for layer data.
  TLayerItem bitmapSrc, bitmapCopy;
  // Kind is still the default lkBitmap, so the hook is not called and the data set on the source
  // is left behind.
  bitmapSrc.LayerData = std::make_unique<TTextData>();
  bitmapCopy.Assign(bitmapSrc);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bitmapCopy.LayerData, nullptr);
}

TEST_F(LayersTest, EnsureMaskGivesBitmapAndTextLayersAMaskOnlyWhenMissing) {
  struct Case {
    uint8_t kind;
    bool white;
    bool expectMask;
    uint8_t value;
  };
  // White, 255, means fully transparent and black, 0, opaque. Adjustment and colour layers must
  // come out without a mask even though the test gives them an image.
  const Case cases[] = {{lkBitmap, true, true, 255},     {lkBitmap, false, true, 0},
                        {lkText, true, true, 255},       {lkText, false, true, 0},
                        {lkAdjustment, false, false, 0}, {lkColor, true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " white " << c.white);
    TLayerItem l;
    l.Kind = c.kind;
    l.Image = PatternImage(5, 4);
    l.EnsureMask(c.white);
    ASSERT_EQ(!l.Mask.Empty(), c.expectMask);
    if (!c.expectMask) continue;
    EXPECT_EQ(l.Mask.Width(), 5);
    EXPECT_EQ(l.Mask.Height(), 4);
    EXPECT_EQ(l.Mask.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(Px(l.Mask, x, y), (TPixel24{c.value, c.value, c.value}));
  }

  // An existing mask is never replaced.
  TLayerItem l;
  l.Image = PatternImage(3, 3);
  l.Mask = PatternMask(3, 3);
  l.EnsureMask(true);
  // 10 * 1 + 2 = 12 is the old mask's value; a fresh white one would read 255.
  EXPECT_EQ(Px(l.Mask, 2, 1).B, 12);
}

TEST_F(LayersTest, ResizeClampsSidesToOneAndSkipsTheSameSize) {
  auto l = PatternLayer(10, 10, {0, 0});
  l->Resize(10, 10);
  EXPECT_EQ(Px(l->Image, 7, 3), (TPixel24{7, 3, 200}));
  EXPECT_EQ(Px(l->Mask, 7, 3).B, 37);

  l->Resize(0, -5);
  EXPECT_EQ(l->Image.Width(), 1);
  EXPECT_EQ(l->Image.Height(), 1);
  EXPECT_EQ(l->Mask.Width(), 1);
  EXPECT_EQ(l->Mask.Height(), 1);
  // One pass after two calls: resizing to the same size ran no filter, and image and mask together
  // count once.
  EXPECT_EQ(FilterProgressState().Passes, 1);
}

TEST_F(LayersTest, IsTransparentAt) {
  TLayerItem l;
  l.Image = PatternImage(4, 3);
  EXPECT_TRUE(l.IsTransparentAt({-1, 0}));
  // The far edges are exclusive: in a 4 x 3 layer x = 4 and y = 3 are already outside, and outside
  // counts as transparent.
  EXPECT_TRUE(l.IsTransparentAt({4, 0}));
  EXPECT_TRUE(l.IsTransparentAt({0, 3}));
  EXPECT_FALSE(l.IsTransparentAt({3, 2}));  // no mask: opaque
  l.EnsureMask(false);
  SetMaskValue(l.Mask, 1, 1, 255);
  SetMaskValue(l.Mask, 2, 1, 254);
  EXPECT_TRUE(l.IsTransparentAt({1, 1}));
  // The full 255 is needed for transparent; 254 still lets a trace of the layer through and so
  // counts as solid.
  EXPECT_FALSE(l.IsTransparentAt({2, 1}));
  EXPECT_FALSE(l.IsTransparentAt({0, 0}));
}

TEST_F(LayersTest, FlipsAndTurnsMoveImageAndMaskTogether) {
  struct Case {
    void (TLayerItem::*op)();
    int w, h;  // size afterwards
    // Source pixel that lands on (x, y) of the 3 x 2 source.
    TPoint (*from)(int x, int y);
  };
  // Turned clockwise, the 3 x 2 source becomes 2 x 3 and its (0, 0) comes from (0, 1), the old
  // bottom-left pixel. Counter-clockwise it comes from (2, 0), the old top-right.
  const Case cases[] = {
      {&TLayerItem::FlipHorizontal, 3, 2, [](int x, int y) { return TPoint{2 - x, y}; }},
      {&TLayerItem::FlipVertical, 3, 2, [](int x, int y) { return TPoint{x, 1 - y}; }},
      {&TLayerItem::Rotate180, 3, 2, [](int x, int y) { return TPoint{2 - x, 1 - y}; }},
      {&TLayerItem::Rotate90Clockwise, 2, 3, [](int x, int y) { return TPoint{y, 1 - x}; }},
      {&TLayerItem::Rotate90CounterClockwise, 2, 3, [](int x, int y) { return TPoint{2 - y, x}; }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto l = PatternLayer(3, 2, {5, 6});
    (l.get()->*cases[i].op)();
    ASSERT_EQ(l->Image.Width(), cases[i].w);
    ASSERT_EQ(l->Image.Height(), cases[i].h);
    ASSERT_EQ(l->Mask.Width(), cases[i].w);
    for (int y = 0; y < cases[i].h; ++y)
      for (int x = 0; x < cases[i].w; ++x) {
        const TPoint s = cases[i].from(x, y);
        EXPECT_EQ(Px(l->Image, x, y), (TPixel24{uint8_t(s.X), uint8_t(s.Y), 200}));
        EXPECT_EQ(Px(l->Mask, x, y).B, 10 * s.Y + s.X);
      }
    // The top-left corner stays put even when the sides swap, unlike RotateBy, which turns about
    // the image's centre.
    EXPECT_EQ(l->Offset, (TPoint{5, 6}));
  }
  // A layer without a mask keeps none.
  TLayerItem bare;
  bare.Image = PatternImage(3, 2);
  bare.Rotate90Clockwise();
  EXPECT_TRUE(bare.Mask.Empty());
  EXPECT_EQ(bare.Image.Width(), 2);
}

// Mirrors and the half turn used to pass the "untouched" shortcut: the
// offset moved but the pixels stayed as they were.
TEST_F(LayersTest, MirroredAndHalfTurnedTransformationsTurnThePixels) {
  struct Case {
    double sx, sy;
    TPoint (*from)(int x, int y);
  };
  const int W = 5, H = 3;
  const Case cases[] = {
      {-1, 1, [](int x, int y) { return TPoint{W - 1 - x, y}; }},
      {1, -1, [](int x, int y) { return TPoint{x, H - 1 - y}; }},
      {-1, -1, [](int x, int y) { return TPoint{W - 1 - x, H - 1 - y}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy);
    auto l = PatternLayer(W, H, {10, 20});
    auto t = std::make_unique<TAffineTransformation>();
    t->SetSourceRect({0, 0, W, H});
    // Scaling comes first, the move second. With -1 the five columns run from -5 to 0, and adding
    // 40 puts the left edge at 35; in the other order the move would be mirrored too.
    t->Scale(c.sx, c.sy);
    t->TranslateBy(40, 50);
    l->PendingTransform = std::move(t);
    l->ApplyTransformation();
    EXPECT_EQ(l->PendingTransform, nullptr);
    // The result replaces the old offset (10, 20). For y it is 50, or 50 - 3 = 47 when mirrored.
    EXPECT_EQ(l->Offset, (TPoint{c.sx < 0 ? 40 - W : 40, c.sy < 0 ? 50 - H : 50}));
    ASSERT_EQ(l->Image.Width(), W);
    ASSERT_EQ(l->Image.Height(), H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const TPoint s = c.from(x, y);
        EXPECT_EQ(Px(l->Image, x, y), (TPixel24{uint8_t(s.X), uint8_t(s.Y), 200}));
        EXPECT_EQ(Px(l->Mask, x, y).B, 10 * s.Y + s.X);
      }
  }
}

TEST_F(LayersTest, RotateBy180TurnsExactlyAndTwiceGivesTheOriginalBack) {
  auto l = PatternLayer(5, 3, {10, 20});
  l->RotateBy(180);
  EXPECT_EQ(l->PendingTransform, nullptr);
  EXPECT_EQ(l->Offset, (TPoint{10, 20}));  // about the image's centre
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(Px(l->Image, x, y), (TPixel24{uint8_t(4 - x), uint8_t(2 - y), 200}));
      EXPECT_EQ(Px(l->Mask, x, y).B, 10 * (2 - y) + (4 - x));
    }
  // The second turn starts from the pixels left by the first, so a shift or a loss by resampling
  // in either would show in the exact comparison.
  l->RotateBy(-180);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(Px(l->Image, x, y), (TPixel24{uint8_t(x), uint8_t(y), 200}));
      EXPECT_EQ(Px(l->Mask, x, y).B, 10 * y + x);
    }
}

TEST_F(LayersTest, AxisAlignedTransformationsKeepOrResizeThePixels) {
  // A plain move touches no pixel.
  auto moved = PatternLayer(4, 3, {0, 0});
  moved->PendingTransform = std::make_unique<TAffineTransformation>();
  moved->PendingTransform->SetSourceRect({0, 0, 4, 3});
  static_cast<TAffineTransformation&>(*moved->PendingTransform).TranslateBy(-7, 8);
  moved->ApplyTransformation();
  EXPECT_EQ(moved->Offset, (TPoint{-7, 8}));
  EXPECT_EQ(Px(moved->Image, 3, 2), (TPixel24{3, 2, 200}));

  // A mirrored enlargement: flipped, then resampled to the bounds.
  TLayerItem l;
  l.Image = TBitmap(4, 2);
  NewBitmap24(l.Image, 4, 2, clRed);
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) SetPx(l.Image, x, y, {255, 0, 0});  // right half blue
  l.PendingTransform = std::make_unique<TAffineTransformation>();
  l.PendingTransform->SetSourceRect({0, 0, 4, 2});
  // x goes from 0..4 to -8..0 and y from 0..2 to 0..4, which gives the 8 x 4 size and the offset
  // (-8, 0).
  static_cast<TAffineTransformation&>(*l.PendingTransform).Scale(-2, 2);
  l.ApplyTransformation();
  ASSERT_EQ(l.Image.Width(), 8);
  ASSERT_EQ(l.Image.Height(), 4);
  EXPECT_EQ(l.Offset, (TPoint{-8, 0}));
  // The corners lie far enough from the border between the colours to stay pure after resampling.
  // The bytes are in the order blue, green, red.
  EXPECT_EQ(Px(l.Image, 0, 0), (TPixel24{255, 0, 0}));  // blue now on the left
  EXPECT_EQ(Px(l.Image, 7, 3), (TPixel24{0, 0, 255}));
  EXPECT_TRUE(l.Mask.Empty());
}

TEST_F(LayersTest, RotateByAQuarterRendersThroughTheGeneralPath) {
  // 4 x 2 at (10, 20) turned by 90 degrees (counter-clockwise on the
  // screen) about its centre: 2 x 4 at (11, 19). The sampler reads pixel
  // indices, so destination (X, Y) samples source (4 - Y, X); the row that
  // samples the source's far edge is left uncovered: transparent and white.
  auto l = PatternLayer(4, 2, {10, 20});
  l->Mask.Clear();  // opaque; the rotation gives it a mask
  l->RotateBy(90);
  EXPECT_EQ(l->PendingTransform, nullptr);
  // The centre is (10 + 2, 20 + 1) = (12, 21), and a 2 x 4 box round it starts at (11, 19).
  EXPECT_EQ(l->Offset, (TPoint{11, 19}));
  ASSERT_EQ(l->Image.Width(), 2);
  ASSERT_EQ(l->Image.Height(), 4);
  ASSERT_EQ(l->Mask.Width(), 2);
  ASSERT_EQ(l->Mask.Height(), 4);
  for (int x = 0; x < 2; ++x) {
    // Row 0 would sample source column 4, one past the last; rows 1 to 3 read columns 3 down to 1.
    EXPECT_EQ(Px(l->Mask, x, 0).B, 255);
    EXPECT_EQ(Px(l->Image, x, 0), (TPixel24{255, 255, 255}));
    for (int y = 1; y < 4; ++y) {
      EXPECT_EQ(Px(l->Mask, x, y).B, 0) << x << "," << y;
      EXPECT_EQ(Px(l->Image, x, y), (TPixel24{uint8_t(4 - y), uint8_t(x), 200})) << x << "," << y;
    }
  }
  // The image and its new mask count as a single pass.
  EXPECT_EQ(FilterProgressState().Passes, 1);
}

TEST_F(LayersTest, SkewByGrowsTheLayerToItsBounds) {
  auto l = PatternLayer(4, 4, {3, 3});
  l->SkewBy(0.5, 0);
  EXPECT_EQ(l->PendingTransform, nullptr);
  EXPECT_EQ(l->Offset, (TPoint{3, 3}));
  EXPECT_EQ(l->Image.Width(), 6);  // 4 + 0.5 x 4
  EXPECT_EQ(l->Image.Height(), 4);
  EXPECT_EQ(l->Mask.Width(), 6);
  // The top-left corner stays; the bottom-left one is uncovered.
  EXPECT_EQ(Px(l->Mask, 0, 0).B, 0);
  EXPECT_EQ(Px(l->Image, 0, 0), (TPixel24{0, 0, 200}));
  // Lower rows are pushed further right, row 3 by about 1.5 pixels, so its first column has no
  // source and becomes transparent.
  EXPECT_EQ(Px(l->Mask, 0, 3).B, 255);
}

TEST_F(LayersTest, CropToContentCutsToTheMaskContent) {
  // Nothing without a mask, with an all-white mask, or with content that
  // already fills the mask.
  TLayerItem bare;
  bare.Image = PatternImage(6, 6);
  EXPECT_FALSE(bare.CropToContent());
  EXPECT_EQ(bare.Image.Width(), 6);
  bare.EnsureMask(true);
  EXPECT_FALSE(bare.CropToContent());
  EXPECT_EQ(bare.Mask.Width(), 6);
  // PatternMask holds no 255 at this size, so each pixel counts as content and there is nothing to
  // cut.
  auto full = PatternLayer(6, 6, {1, 1});
  EXPECT_FALSE(full->CropToContent());
  EXPECT_EQ(full->Image.Width(), 6);

  TLayerItem l;
  l.Image = PatternImage(10, 8);
  // The mask starts wholly transparent and two pixels get content. Their box runs from (2, 3) to
  // (5, 6), so 4 x 4 pixels remain.
  l.EnsureMask(true);
  l.Offset = {-4, 2};
  SetMaskValue(l.Mask, 2, 3, 0);
  // Nearly transparent still counts as content; without this pixel the box would shrink to (2, 3)
  // alone.
  SetMaskValue(l.Mask, 5, 6, 254);
  EXPECT_TRUE(l.CropToContent());
  // The offset grows by what was cut at the left and top, (-4 + 2, 2 + 3), so the content keeps
  // its place in the document.
  EXPECT_EQ(l.Offset, (TPoint{-2, 5}));
  ASSERT_EQ(l.Image.Width(), 4);
  ASSERT_EQ(l.Image.Height(), 4);
  EXPECT_EQ(l.Mask.Width(), 4);
  EXPECT_EQ(Px(l.Image, 0, 0), (TPixel24{2, 3, 200}));
  EXPECT_EQ(Px(l.Mask, 3, 3).B, 254);
}

TEST_F(LayersTest, GetBoundsFollowsThePendingTransformation) {
  auto l = PatternLayer(4, 3, {2, 5});
  EXPECT_EQ(l->GetBounds(), (TRect{2, 5, 6, 8}));
  l->PendingTransform = std::make_unique<TAffineTransformation>();
  l->PendingTransform->SetSourceRect({0, 0, 4, 3});
  static_cast<TAffineTransformation&>(*l->PendingTransform).Scale(2, 2);
  // While a transformation is pending it alone sets the bounds: its source rectangle starts at (0,
  // 0), so the offset (2, 5) does not enter.
  EXPECT_EQ(l->GetBounds(), (TRect{0, 0, 8, 6}));
  // Discarding leaves Offset and the image size as they were, so the old bounds come back.
  l->DiscardTransformation();
  EXPECT_EQ(l->PendingTransform, nullptr);
  EXPECT_EQ(l->GetBounds(), (TRect{2, 5, 6, 8}));
}

}  // namespace
