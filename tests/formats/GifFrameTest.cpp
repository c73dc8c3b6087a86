// GIF colour tables and frames: growth and look-up, sorting by use, the
// merge into one global table, frames made from bitmaps, rendering with a
// mask, graphic control and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "formats/GifTestSupport.h"
#include "platform/graphics/Canvas.h"

using namespace giftest;

namespace {

// A frame of w x h with a local table of the given colours and pixels.
TGIFSubImage& AddIndexedFrame(TGIFImage& gif, int w, int h, const std::vector<TColor>& colors,
                              const std::vector<uint8_t>& pixels) {
  auto f = std::make_unique<TGIFSubImage>(&gif);
  f->SetFrameBounds(0, 0, w, h);
  for (TColor c : colors) f->LocalColorMap.AppendColor(c);
  f->PixelData = pixels;
  TGIFSubImage& ref = *f;
  gif.AddFrame(std::move(f));
  return ref;
}

TGIFGraphicControlExtension& AddGce(TGIFSubImage& f, int transparentIndex) {
  auto g = std::make_unique<TGIFGraphicControlExtension>(&f);
  TGIFGraphicControlExtension& ref = *g;
  if (transparentIndex >= 0) {
    g->SetTransparentFlag(true);
    g->SetTransparentIndex(transparentIndex);
  }
  f.ExtensionItems.Add(std::move(g));
  return ref;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(GifColorMap, GrowthLookUpAndWriting) {
  TGIFImage gif;
  TGIFSubImage f(&gif);
  TGIFColorMap& m = f.LocalColorMap;
  m.Reserve(5);
  EXPECT_EQ(m.Capacity(), 16);
  m.Reserve(17);
  EXPECT_EQ(m.Capacity(), 32);
  m.Reserve(300);
  EXPECT_EQ(m.Capacity(), 256);

  TGIFSubImage g(&gif);
  for (int n : {0, 1, 3, 4, 5}) {
    g.LocalColorMap.FreeEntries();
    for (int i = 0; i < n; ++i) g.LocalColorMap.AppendColor(RGB(i + 1, 0, 0));
    TMemoryStream s;
    g.LocalColorMap.SaveToStream(s);
    const size_t expected = n == 0 ? 0 : size_t(3 << BitsForColorCount(n));
    EXPECT_EQ(s.Bytes().size(), expected) << n;
    if (n == 1) {
      EXPECT_EQ(s.Bytes(), (Bytes{1, 0, 0, 0, 0, 0}));
    }
  }

  TWarnings w;
  w.Attach(gif);
  EXPECT_EQ(ErrorOf([&] { g.LocalColorMap.FreeEntries(); g.LocalColorMap.ColorAt(0); }), "Color table is empty");
  g.LocalColorMap.AppendColor(RGB(9, 8, 7));
  EXPECT_EQ(g.LocalColorMap.ColorAt(5), RGB(9, 8, 7));
  EXPECT_TRUE(w.Has("Invalid color index"));
  EXPECT_EQ(ErrorOf([&] { g.LocalColorMap.RemoveColor(3); }), "Invalid color index");
  EXPECT_EQ(ErrorOf([&] { g.LocalColorMap.ReplaceColor(-1, 0); }), "Invalid color index");
  for (int i = 1; i < 256; ++i) g.LocalColorMap.AppendColor(RGB(i, i, 0));
  EXPECT_EQ(ErrorOf([&] { g.LocalColorMap.AppendColor(0); }), "Color table overflow");
}

TEST(GifColorMap, SortByUse) {
  TGIFImage gif;
  std::vector<TColor> colors;
  for (int i = 0; i < 16; ++i) colors.push_back(RGB(i * 10, 0, 0));
  // Uses colours 3 (x4), 7 (x3), 9 (x2), 1 (x1), 12 (x5).
  const std::vector<uint8_t> px = {3, 3, 3, 3, 7, 7, 7, 9, 9, 1, 12, 12, 12, 12, 12};
  TGIFSubImage& f = AddIndexedFrame(gif, 15, 1, colors, px);
  EXPECT_TRUE(f.LocalColorMap.SortByUse());
  ASSERT_EQ(f.LocalColorMap.Count(), 5);
  const std::vector<TColor> expected = {RGB(120, 0, 0), RGB(30, 0, 0), RGB(70, 0, 0), RGB(90, 0, 0), RGB(10, 0, 0)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.LocalColorMap.ColorAt(i), expected[size_t(i)]);
  EXPECT_EQ(f.PixelData, (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 0, 0, 0, 0, 0}));

  // Already in order, with colours nobody uses: all 16 stay.
  TGIFImage gif2;
  TGIFSubImage& g = AddIndexedFrame(gif2, 6, 1, colors, {0, 0, 0, 1, 1, 2});
  EXPECT_TRUE(g.LocalColorMap.SortByUse());
  EXPECT_EQ(g.LocalColorMap.Count(), 16);

  // Red twice: the last one before sorting, the first one after.
  TGIFImage gif3;
  TGIFSubImage& h = AddIndexedFrame(gif3, 4, 1, {RGB(255, 0, 0), RGB(0, 9, 0), RGB(255, 0, 0)}, {0, 0, 2, 1});
  EXPECT_EQ(h.LocalColorMap.FindColor(RGB(255, 0, 0)), 2);
  h.LocalColorMap.SortByUse();
  EXPECT_EQ(h.LocalColorMap.FindColor(RGB(255, 0, 0)), 0);
}

TEST(GifColorMap, UnifyColorMaps) {
  // Two frames sharing colours: one entry per distinct colour.
  {
    TGIFImage gif;
    AddIndexedFrame(gif, 3, 1, {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}, {0, 1, 2});
    AddIndexedFrame(gif, 3, 1, {RGB(3, 0, 0), RGB(4, 0, 0), RGB(1, 0, 0)}, {0, 1, 2});
    gif.UnifyColorMaps();
    EXPECT_EQ(gif.GlobalColorMap().Count(), 4);
    EXPECT_TRUE(gif.GlobalColorMap().SortedByUse);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(gif.Frames[k]->LocalColorMap.Count(), 0);
    auto colorOf = [&](int frame, int x) {
      return gif.GlobalColorMap().ColorAt(gif.Frames[frame]->PixelData[size_t(x)]);
    };
    EXPECT_EQ(colorOf(0, 0), RGB(1, 0, 0));
    EXPECT_EQ(colorOf(0, 2), RGB(3, 0, 0));
    EXPECT_EQ(colorOf(1, 0), RGB(3, 0, 0));
    EXPECT_EQ(colorOf(1, 1), RGB(4, 0, 0));
  }
  // 300 colours over two frames: the 256 most used, the rest by channel sum;
  // with a used transparent colour 255 and black at 255.
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    TGIFImage gif;
    std::vector<TColor> a, b;
    std::vector<uint8_t> pa, pb;
    for (int i = 0; i < 150; ++i) {
      a.push_back(RGB(i, 0, 100));
      b.push_back(RGB(0, i, 200));
      // Colour i of frame a is used 200 - i times, of frame b 150 - i times.
      for (int k = 0; k < 200 - i; ++k) pa.push_back(uint8_t(i));
      for (int k = 0; k < 150 - i; ++k) pb.push_back(uint8_t(i));
    }
    TGIFSubImage& fa = AddIndexedFrame(gif, int(pa.size()), 1, a, pa);
    AddIndexedFrame(gif, int(pb.size()), 1, b, pb);
    if (transparent) AddGce(fa, 149);
    gif.UnifyColorMaps();
    const int kept = transparent ? 255 : 256;
    ASSERT_EQ(gif.GlobalColorMap().Count(), transparent ? 256 : 256);
    if (transparent) {
      EXPECT_EQ(gif.GlobalColorMap().ColorAt(255), RGB(0, 0, 0));
      EXPECT_EQ(fa.TransparentIndex(), 255);
      EXPECT_EQ(fa.PixelData.back(), 255);
    }
    // Every pixel's new colour is either its own or the chosen colour of the
    // nearest channel sum.
    int exact = 0;
    for (size_t x = 0; x < pb.size(); ++x) {
      const TColor c = gif.GlobalColorMap().ColorAt(gif.Frames[1]->PixelData[x]);
      const TColor own = b[pb[x]];
      if (c == own) {
        ++exact;
        continue;
      }
      const int sumOwn = GetRValue(own) + GetGValue(own) + GetBValue(own);
      int best = 1 << 30;
      for (int i = 0; i < kept; ++i) {
        const TColor k = gif.GlobalColorMap().ColorAt(i);
        best = std::min(best, std::abs(sumOwn - (GetRValue(k) + GetGValue(k) + GetBValue(k))));
      }
      EXPECT_EQ(std::abs(sumOwn - (GetRValue(c) + GetGValue(c) + GetBValue(c))), best);
    }
    EXPECT_GT(exact, 0);
  }
  // A transparent index that no pixel uses is dropped.
  {
    TGIFImage gif;
    TGIFSubImage& f = AddIndexedFrame(gif, 2, 1, {RGB(5, 5, 5), RGB(6, 6, 6), RGB(7, 7, 7)}, {0, 1});
    AddGce(f, 2);
    gif.UnifyColorMaps();
    EXPECT_FALSE(f.IsTransparent);
    EXPECT_FALSE(f.ControlExtension->Transparent());
    EXPECT_EQ(gif.GlobalColorMap().Count(), 2);
  }
}

TEST(GifFrame, BoundsPixelsAndGraphicControl) {
  TGIFImage gif;
  TWarnings w;
  w.Attach(gif);
  TGIFSubImage f(&gif);
  // The screen of 0 x 0 grows silently.
  f.SetFrameBounds(0, 0, 4, 3);
  EXPECT_TRUE(w.list.empty());
  EXPECT_EQ(gif.Width(), 4);
  f.RowAt(1)[2] = 7;
  EXPECT_EQ(f.PixelAt(2, 1), 7);
  f.RenderBitmap();
  // A width-only change reallocates and frees the bitmap.
  f.SetFrameBound(3, 6);
  EXPECT_EQ(f.PixelDataSize(), 18);
  EXPECT_EQ(f.PixelAt(2, 1), 0);
  EXPECT_FALSE(f.HasFrameBitmap());
  EXPECT_EQ(w.list, (std::vector<std::string>{"Image width too small for contained frames",
                                               "Image exceeds Logical Screen size"}));
  EXPECT_EQ(ErrorOf([&] { f.PixelAt(6, 0); }), "Invalid pixel coordinates");
  TGIFSubImage empty(&gif);
  EXPECT_EQ(ErrorOf([&] { empty.RowAt(0); }), "Image is empty");

  for (int i = 0; i < 16; ++i) f.LocalColorMap.AppendColor(RGB(i, i, i));
  TGIFGraphicControlExtension& g = AddGce(f, -1);
  EXPECT_EQ(f.ControlExtension, &g);
  w.list.clear();
  g.SetTransparentIndex(300);
  EXPECT_EQ(g.TransparentIndex(), 0);
  EXPECT_TRUE(w.Has("Invalid color index"));
  g.Packed = 0xFF;
  g.SetDisposalMethod(2);
  EXPECT_EQ(g.Packed, 0xEB);
  EXPECT_EQ(g.DisposalMethod(), 2);
  g.SetTransparentFlag(true);
  EXPECT_TRUE(f.IsTransparent);
  f.ExtensionItems.Clear();
  EXPECT_FALSE(f.IsTransparent);
  EXPECT_EQ(f.ControlExtension, nullptr);
}

TEST(GifFrame, FramesFromBitmaps) {
  // 256 colours in a 24-bit picture: a local table in order of first use.
  std::mt19937 rng(4);
  TBitmap rgb(64, 5, TPixelFormat::pf24bit);
  std::vector<TColor> order;
  for (int i = 0; i < 256; ++i) order.push_back(RGB(i, 255 - i, (i * 7) & 255));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 64; ++x) rgb.SetPixelColor(x, y, order[size_t((y * 64 + x) % 256)]);
  {
    TGIFImage gif;
    gif.ReductionMode = TReductionMode::None;
    gif.AddFrame(rgb);
    TGIFSubImage& f = *gif.Frames[0];
    ASSERT_EQ(f.LocalColorMap.Count(), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(f.LocalColorMap.ColorAt(i), order[size_t(i)]);
    for (int i = 0; i < 320; ++i) EXPECT_EQ(f.PixelData[size_t(i)], i % 256);
  }
  rgb.SetPixelColor(63, 4, RGB(1, 2, 3));
  rgb.SetPixelColor(62, 4, RGB(1, 2, 4));
  {
    TGIFImage gif;
    gif.ReductionMode = TReductionMode::None;
    EXPECT_EQ(ErrorOf([&] { gif.AddFrame(rgb); }), "Color table overflow");
  }
  // A transparent bitmap: its key colour becomes a transparent entry.
  TBitmap key(4, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) key.SetPixelColor(x, y, x == 1 ? RGB(255, 0, 255) : RGB(10 * x, 0, 0));
  key.SetTransparent(true);
  key.SetTransparentColor(RGB(255, 0, 255));
  {
    TGIFImage gif;
    gif.ReductionMode = TReductionMode::None;
    gif.AddFrame(key);
    TGIFSubImage& f = *gif.Frames[0];
    ASSERT_TRUE(f.IsTransparent);
    const int ti = f.TransparentIndex();
    EXPECT_EQ(f.PixelAt(1, 0), ti);
    EXPECT_EQ(f.LocalColorMap.ColorAt(ti), RGB(0, 0, 0));
    EXPECT_NE(f.PixelAt(0, 0), ti);
    // With the fixed index the transparent entry is 255.
    FixedTransparentIndex = true;
    TBitmap full(16, 16, TPixelFormat::pf8bit);
    std::vector<TRGBQuad> pal;
    for (int i = 0; i < 256; ++i) pal.push_back(RGBQuad(i, 0, 0));
    full.SetPalette(TPalette(pal));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) full.ScanLine(y)[x] = uint8_t(y * 16 + x);
    full.SetTransparent(true);
    full.SetTransparentColor(RGB(3, 0, 0));
    TGIFImage fixed;
    fixed.AddFrame(full);
    FixedTransparentIndex = false;
    EXPECT_TRUE(fixed.Frames[0]->IsTransparent);
    EXPECT_EQ(fixed.Frames[0]->TransparentIndex(), 255);
    EXPECT_EQ(fixed.Frames[0]->PixelAt(3, 0), 255);
    // Without it a full table leaves no room: no transparency.
    TGIFImage noRoom;
    noRoom.AddFrame(full);
    EXPECT_FALSE(noRoom.Frames[0]->IsTransparent);
    // The fixed index on a short table (the 216 web colours): the table
    // grows to 256 entries instead of failing, the image colours keep
    // their entries.
    FixedTransparentIndex = true;
    TGIFImage web;
    web.ReductionMode = TReductionMode::WebSafe;
    EXPECT_NO_THROW(web.AddFrame(key));
    FixedTransparentIndex = false;
    ASSERT_EQ(web.Frames.Count(), 1);
    TGIFSubImage& w = *web.Frames[0];
    EXPECT_TRUE(w.IsTransparent);
    EXPECT_EQ(w.LocalColorMap.Count(), 256);
    EXPECT_EQ(w.TransparentIndex(), 255);
    EXPECT_EQ(w.PixelAt(1, 0), 255);
    EXPECT_LT(w.PixelAt(0, 0), 216);
  }
}

TEST(GifFrame, RenderingMasksAndDrawing) {
  TGIFImage gif;
  TGIFSubImage& f = AddIndexedFrame(gif, 4, 1, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}, {0, 1, 2, 1});
  // A transparent index nobody uses: no mask.
  AddGce(f, 2);
  f.PixelData = {0, 1, 0, 1};
  ASSERT_NE(f.RenderBitmap(), nullptr);
  EXPECT_EQ(f.FrameMask, nullptr);
  EXPECT_FALSE(f.MaskPending);
  // Used: the mask hides exactly those pixels when drawn.
  f.PixelData = {0, 2, 2, 1};
  f.FreeBitmap();
  f.FreeMask();
  ASSERT_TRUE(f.EnsureMask());
  TBitmap target(4, 1, TPixelFormat::pf24bit);
  target.Canvas().Brush.Color = RGB(9, 9, 9);
  target.Canvas().FillRect(Rect(0, 0, 4, 1));
  f.PaintFrame(target.Canvas(), Rect(0, 0, 4, 1), false, true);
  EXPECT_EQ(target.GetPixelColor(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(target.GetPixelColor(1, 0), RGB(9, 9, 9));
  EXPECT_EQ(target.GetPixelColor(2, 0), RGB(9, 9, 9));
  EXPECT_EQ(target.GetPixelColor(3, 0), RGB(0, 255, 0));
  f.PaintFrame(target.Canvas(), Rect(0, 0, 4, 1), false, false);
  EXPECT_EQ(target.GetPixelColor(1, 0), RGB(0, 0, 255));

  // Tiling a 10 x 10 frame at left 5 over 35 pixels of a 20-pixel screen.
  TGIFImage tiles;
  std::vector<uint8_t> px(100, 0);
  TGIFSubImage& t = AddIndexedFrame(tiles, 10, 10, {RGB(0, 0, 200), RGB(1, 1, 1)}, px);
  t.SetFrameBounds(5, 0, 10, 10);
  t.PixelData = px;
  tiles.SetWidth(20);
  TBitmap canvas(35, 10, TPixelFormat::pf24bit);
  canvas.Canvas().Brush.Color = clWhite;
  canvas.Canvas().FillRect(Rect(0, 0, 35, 10));
  t.PaintFrame(canvas.Canvas(), Rect(0, 0, 35, 10), true, false);
  std::vector<int> starts;
  for (int x = 0; x < 35; ++x)
    if (canvas.GetPixelColor(x, 0) == RGB(0, 0, 200) && (x == 0 || canvas.GetPixelColor(x - 1, 0) != RGB(0, 0, 200)))
      starts.push_back(x);
  EXPECT_EQ(starts, (std::vector<int>{5, 25}));

  // Dithered rendering uses the web palette.
  gif.PaintFlags = dfDither;
  f.FreeBitmap();
  TBitmap* d = f.RenderBitmap();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Palette()[0], RGBQuad(0, 0, 0));
  EXPECT_EQ(d->GetPixelColor(0, 0), RGB(255, 0, 0));
}
