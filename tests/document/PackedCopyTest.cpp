// Packed pixel copies: capture and put back, the three blends, exchanges in
// place and whole, the grey copy writing one value into B, G and R, and a
// capture that cannot get its memory saying so.
#include <gtest/gtest.h>

#include <cstring>

#include "document/undo/BmpMem24.h"
#include "document/undo/BmpMem8.h"
#include "pixel/TestBitmaps.h"
#include "platform/graphics/Bitmap.h"

using test_bitmaps::Grey;
using test_bitmaps::MaskFrom;
using test_bitmaps::Noise;
using test_bitmaps::Px;
using test_bitmaps::SamePixels;
using test_bitmaps::SetPx;
using test_bitmaps::Solid;

namespace {

// Every byte of the bitmap set to V.
TBitmap Bytes(int W, int H, uint8_t V) {
  // Fills W * 3 bytes per row and leaves row padding alone, so a comparison must go by pixels and
  // not by whole rows.
  TBitmap b(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y) std::memset(b.ScanLine(y), V, size_t(W) * 3);
  return b;
}

// C picks the byte within the pixel: 0 is blue, 1 is green and 2 is red.
int Byte(const TBitmap& B, int X, int Y, int C = 0) { return B.ScanLine(Y)[3 * X + C]; }

// True when the three bytes of each pixel agree, and also for a bitmap without pixels.
bool IsGrey(const TBitmap& B) {
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (Byte(B, x, y, 0) != Byte(B, x, y, 1) || Byte(B, x, y, 0) != Byte(B, x, y, 2)) return false;
  return true;
}

// Lifts the allocation limit however a test ends.
struct TAllocationLimit {
  explicit TAllocationLimit(int64_t Bytes) { SetPackedBlockAllocationLimit(Bytes); }
  // Writes 0, which means no limit, and not the limit that stood before. Nested guards would
  // therefore lift the outer limit too early.
  ~TAllocationLimit() { SetPackedBlockAllocationLimit(0); }
};

}  // namespace

TEST(PackedCopy, ACaptureReachingOutsideKeepsTheInsideAndPutsItBack) {
  const TBitmap original = Noise(10, 8, 1);
  TBitmap live = original;
  TBmp24 copy;
  // The 10 by 8 bitmap cuts this rectangle to {6, 0, 10, 4}, so 4 by 4 pixels are kept.
  ASSERT_TRUE(copy.CaptureRect(&live, TRect{6, -3, 15, 4}));
  EXPECT_EQ(copy.Width(), 4);
  EXPECT_EQ(copy.Height(), 4);
  EXPECT_EQ(copy.MemorySize(), 4 * 4 * 3);
  // Rows packed back to back, from the rectangle's top row.
  EXPECT_EQ(std::memcmp(copy.Data() + 12, original.ScanLine(1) + 18, 12), 0);

  live = Bytes(10, 8, 7);
  // Takes the same unclipped rectangle as the capture. It is cut in the same way, so the sizes
  // match and the pixels return to their own places.
  copy.PutRect(live, TRect{6, -3, 15, 4});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(Px(live, x, y), x >= 6 && y < 4 ? Px(original, x, y) : Grey(7)) << x << "," << y;
}

TEST(PackedCopy, AnEmptyOrMissingRectangleGivesAnEmptyCopy) {
  TBitmap live = Noise(5, 5, 2);
  TBmp24 copy;
  // The copy is filled first, and again before the null capture, so that the empty results below
  // prove that old pixels are dropped. Both calls still return true, because having nothing to
  // copy is not a failure.
  ASSERT_TRUE(copy.CaptureRect(&live, TRect{1, 1, 3, 3}));
  EXPECT_TRUE(copy.CaptureRect(&live, TRect{7, 0, 9, 5}));  // all outside
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.Width(), 0);
  EXPECT_EQ(copy.Data(), nullptr);
  ASSERT_TRUE(copy.CaptureRect(&live, TRect{1, 1, 3, 3}));
  EXPECT_TRUE(copy.Capture(nullptr));
  EXPECT_TRUE(copy.Empty());
  EXPECT_FALSE(copy.Transparent());
  EXPECT_EQ(copy.TransparentColor(), clNone);
}

TEST(PackedCopy, ARectangleOfAnotherClippedSizeChangesNothing) {
  const TBitmap original = Noise(8, 8, 3);
  TBitmap live = original;
  TBmp24 colour;
  TBmp8 grey;
  ASSERT_TRUE(colour.CaptureRect(&live, TRect{0, 0, 4, 4}));
  ASSERT_TRUE(grey.CaptureRect(&live, TRect{0, 0, 4, 4}));
  TBitmap target = Bytes(8, 8, 9);
  const TBitmap before = target;
  // A mask of zeros restores the stored pixels in full, so a blend that wrongly went ahead would
  // change the target visibly.
  const TBitmap mask = Bytes(8, 8, 0);
  // The stored size is 4 by 4. The first rectangle is 5 wide, the second is cut to 2 by 2, and the
  // third is 4 wide but loses a column at the left edge: the size after clipping decides.
  for (const TRect r : {TRect{0, 0, 5, 4}, TRect{6, 6, 10, 10}, TRect{-1, 0, 3, 4}}) {
    colour.PutRect(target, r);
    colour.BlendRect(target, r, 50);
    colour.BlendRectThroughMask(target, r, &mask);
    colour.BlendRectWithAlpha(target, r, TBmp8(), 50);
    colour.SwapRect(target, r);
    grey.PutRect(target, r);
    grey.BlendRect(target, r, 50);
    grey.BlendRectThroughMask(target, r, &mask);
    grey.SwapRect(target, r);
  }
  EXPECT_TRUE(SamePixels(target, before));
  // The same size at another place is accepted: callers pass the place.
  colour.PutRect(target, TRect{4, 4, 8, 8});
  // Besides the new place, this shows that the refused swaps left the copy's own pixels alone.
  EXPECT_EQ(Px(target, 4, 4), Px(original, 0, 0));
}

TEST(PackedCopy, AMaskBlendedPieceByPieceGivesTheWholeMasksBytes) {
  // Live and stored noise, a mask of noise with runs of 0 and 255; the
  // rectangle cut into uneven pieces, some reaching past its edges or lying
  // outside it, each given its own rows of the mask.
  const TBitmap stored = Noise(13, 11, 7);
  TBitmap mask = Noise(13, 11, 8);
  // Two neighbouring pixels in five become solid, one 0 and the other 255, while the rest stay
  // noise. The blend thus meets restored, kept and mixed pixels side by side.
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 13; ++x)
      if ((x + 2 * y) % 5 < 2) std::memset(mask.ScanLine(y) + 3 * x, (x + y) % 2 ? 255 : 0, 3);
  const TRect rect{2, 1, 12, 10};
  TBmp24 colour;
  TBmp8 grey;
  ASSERT_TRUE(colour.CaptureRect(&stored, rect));
  ASSERT_TRUE(grey.CaptureRect(&stored, rect));
  const TBitmap live = Noise(13, 11, 9);
  TBitmap wholeColour = live, wholeGrey = live, partsColour = live, partsGrey = live;
  colour.BlendRectThroughMask(wholeColour, rect, &mask);
  grey.BlendRectThroughMask(wholeGrey, rect, &mask);
  // Inside the rectangle the first five parts cover each pixel exactly once, which matters because
  // blending a pixel twice gives another value. The sixth lies in row 0, above the rectangle, and
  // must do nothing.
  for (const TRect part : {TRect{0, 0, 5, 4}, TRect{5, 0, 13, 3}, TRect{5, 3, 9, 11},
                           TRect{0, 4, 5, 11}, TRect{9, 3, 20, 20}, TRect{12, 0, 13, 1}}) {
    // The pointer belongs to the part's own top-left corner, before any clipping. When the blend
    // cuts the part to the rectangle it has to advance the mask by the same amount, and for the
    // part reaching to 20 it must not read beyond the mask's 13 columns.
    const uint8_t* rows = mask.ScanLine(part.Top) + 3 * part.Left;
    colour.BlendPartThroughMask(partsColour, rect, part, rows, mask.Stride());
    grey.BlendPartThroughMask(partsGrey, rect, part, rows, mask.Stride());
  }
  EXPECT_TRUE(SamePixels(partsColour, wholeColour));
  EXPECT_TRUE(SamePixels(partsGrey, wholeGrey));
  // Stride 0 repeats one row: a row of zeros puts the stored pixels back.
  const uint8_t zeros[3 * 13] = {};
  TBitmap back = live;
  // The part ends before column 8 and row 9, so (7, 8) is its last pixel, and (8, 8) and (4, 9)
  // just outside must keep their live values.
  colour.BlendPartThroughMask(back, rect, TRect{4, 2, 8, 9}, zeros, 0);
  EXPECT_EQ(Px(back, 4, 2), Px(stored, 4, 2));
  EXPECT_EQ(Px(back, 7, 8), Px(stored, 7, 8));
  EXPECT_EQ(Px(back, 8, 8), Px(live, 8, 8));
  EXPECT_EQ(Px(back, 4, 9), Px(live, 4, 9));
  // A rectangle of another size than the stored one changes nothing.
  TBitmap other = live;
  // This rectangle is 9 wide and the stored one 10, so the call is refused although the part
  // itself would fit.
  colour.BlendPartThroughMask(other, TRect{2, 1, 11, 10}, TRect{2, 1, 5, 5}, zeros, 0);
  grey.BlendPartThroughMask(other, TRect{2, 1, 11, 10}, TRect{2, 1, 5, 5}, zeros, 0);
  EXPECT_TRUE(SamePixels(other, live));
}

TEST(PackedCopy, SwappingTwiceRestoresBitmapCopyAndTransparency) {
  TBitmap live = Noise(6, 5, 4);
  live.SetTransparent(true);
  live.SetTransparentColor(clRed);
  TBmp24 copy;
  ASSERT_TRUE(copy.CaptureRect(&live, TRect{1, 1, 5, 4}));
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.TransparentColor(), clRed);

  TBitmap changed = Noise(6, 5, 5);
  // The bitmap and the copy start with opposite transparency, so the exchange can be seen on both
  // sides.
  changed.SetTransparent(false);
  const TBitmap before = changed;
  copy.SwapRect(changed, TRect{1, 1, 5, 4});
  EXPECT_TRUE(changed.Transparent());
  EXPECT_EQ(changed.TransparentColor(), clRed);
  EXPECT_EQ(Px(changed, 1, 1), Px(live, 1, 1));
  EXPECT_EQ(Px(changed, 0, 0), Px(before, 0, 0));
  EXPECT_FALSE(copy.Transparent());

  // The second swap must undo the first completely, including the transparent flag, because the
  // copy holds whatever the bitmap had before.
  copy.SwapRect(changed, TRect{1, 1, 5, 4});
  EXPECT_TRUE(SamePixels(changed, before));
  EXPECT_FALSE(changed.Transparent());
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.TransparentColor(), clRed);
  // The copy's rectangle started at (1, 1), so its pixel (x, y) is the first bitmap's (x + 1, y +
  // 1).
  TBitmap check(4, 3, TPixelFormat::pf24bit);
  copy.PutAll(check);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(check, x, y), Px(live, x + 1, y + 1));
}

TEST(PackedCopy, SwapAllExchangesSizesPixelsAndTransparency) {
  const TBitmap wide = Noise(20, 5, 6);
  TBitmap wideLive = wide;
  wideLive.SetTransparent(true);
  TBmp24 copy;
  ASSERT_TRUE(copy.Capture(&wideLive));
  // 20 by 5 and 10 by 10 are both 100 pixels, so equal memory sizes say nothing about the shape.
  // Width and height therefore have to be checked on both sides.
  TBitmap square = Noise(10, 10, 7);
  const TBitmap squareBefore = square;
  copy.SwapAll(square);
  EXPECT_EQ(square.Width(), 20);
  EXPECT_EQ(square.Height(), 5);
  EXPECT_TRUE(square.Transparent());
  EXPECT_TRUE(SamePixels(square, wide));
  EXPECT_EQ(copy.Width(), 10);
  EXPECT_EQ(copy.Height(), 10);
  EXPECT_FALSE(copy.Transparent());
  TBitmap back;
  copy.PutAll(back);
  EXPECT_TRUE(SamePixels(back, squareBefore));

  // The grey copy the same way, one byte a pixel.
  TBmp8 grey;
  const TBitmap mask = MaskFrom(20, 5, [](int x, int y) { return x * 10 + y; });
  ASSERT_TRUE(grey.Capture(&mask));
  TBitmap other = MaskFrom(10, 10, [](int x, int y) { return 255 - x - y; });
  grey.SwapAll(other);
  EXPECT_TRUE(SamePixels(other, mask));
  EXPECT_EQ(grey.Width(), 10);
  EXPECT_EQ(grey.MemorySize(), 100);
  EXPECT_EQ(grey.Data()[0], 255);
  // Index 99 is the last pixel, (9, 9), for which the mask function gives 255 - 9 - 9.
  EXPECT_EQ(grey.Data()[99], 255 - 18);
}

TEST(PackedCopy, BlendRectMovesEachByteTowardTheStoredOneTruncating) {
  struct TCase {
    int Stored, Live, Percent, Expected;
  };
  // 100 over 201 at 50 %: 201 + (-101 * 50) / 100 = 201 - 50 (toward zero).
  for (const TCase c : {TCase{200, 100, 50, 150}, TCase{100, 201, 50, 151}, TCase{200, 100, 0, 100},
                        TCase{200, 100, -5, 100}, TCase{200, 100, 100, 200}, TCase{200, 100, 150, 200},
                        TCase{0, 255, 1, 253}, TCase{255, 0, 99, 252}}) {
    const TBitmap stored = Bytes(3, 2, uint8_t(c.Stored));
    TBmp24 colour;
    TBmp8 grey;
    ASSERT_TRUE(colour.Capture(&stored));
    ASSERT_TRUE(grey.Capture(&stored));
    TBitmap live = Bytes(3, 2, uint8_t(c.Live));
    live.SetTransparent(true);
    colour.BlendRect(live, TRect{0, 0, 3, 2}, c.Percent);
    // Reads the very last byte of the bitmap, so a blend that stops short of the row's end or
    // skips the last row fails here.
    EXPECT_EQ(Byte(live, 2, 1, 2), c.Expected) << c.Stored << " over " << c.Live << " at " << c.Percent;
    EXPECT_TRUE(live.Transparent());  // the transparency state is never touched
    TBitmap liveGrey = Bytes(3, 2, uint8_t(c.Live));
    grey.BlendRect(liveGrey, TRect{0, 0, 3, 2}, c.Percent);
    // Looks at the green byte, because the grey copy has to write its result into all three bytes
    // of a pixel.
    EXPECT_EQ(Byte(liveGrey, 1, 0, 1), c.Expected);
  }
}

TEST(PackedCopy, BlendThroughMaskRestoresWhereTheMaskIsBlack) {
  const TBitmap stored = Bytes(3, 1, 200);
  TBmp24 colour;
  TBmp8 grey;
  ASSERT_TRUE(colour.Capture(&stored));
  ASSERT_TRUE(grey.Capture(&stored));
  // 0 restores, 255 keeps, 128: 100 + 127 * 100 / 255 = 149.
  const TBitmap mask = MaskFrom(3, 1, [](int x, int) { return x == 0 ? 0 : x == 1 ? 255 : 128; });
  TBitmap live = Bytes(3, 1, 100);
  // The weight of the stored byte is 255 - mask, so a black mask means full restoration.
  colour.BlendRectThroughMask(live, TRect{0, 0, 3, 1}, &mask);
  EXPECT_EQ(Byte(live, 0, 0), 200);
  EXPECT_EQ(Byte(live, 1, 0), 100);
  EXPECT_EQ(Byte(live, 2, 0), 149);
  TBitmap liveGrey = Bytes(3, 1, 100);
  grey.BlendRectThroughMask(liveGrey, TRect{0, 0, 3, 1}, &mask);
  // The stored bitmap has three equal bytes per pixel, which is why the grey and the colour copy
  // must agree here.
  EXPECT_TRUE(SamePixels(liveGrey, live));
  // No mask, an empty one, or one too small to cover the rectangle.
  TBitmap untouched = Bytes(3, 1, 100);
  // Its zeros would restore the two pixels it covers, so an unchanged result shows that a mask
  // that is too small is refused as a whole and not applied in part.
  const TBitmap small = Bytes(2, 1, 0);
  colour.BlendRectThroughMask(untouched, TRect{0, 0, 3, 1}, nullptr);
  colour.BlendRectThroughMask(untouched, TRect{0, 0, 3, 1}, &small);
  const TBitmap empty;
  colour.BlendRectThroughMask(untouched, TRect{0, 0, 3, 1}, &empty);
  EXPECT_TRUE(SamePixels(untouched, Bytes(3, 1, 100)));
}

TEST(PackedCopy, BlendWithAlphaWeighsThePercentByTheStoredOpacity) {
  const TBitmap stored = Bytes(4, 1, 200);
  const TBitmap alphaMask = MaskFrom(4, 1, [](int x, int) { return x == 0 ? 0 : x == 1 ? 255 : x == 2 ? 128 : 0; });
  TBmp24 colour;
  TBmp8 alpha;
  ASSERT_TRUE(colour.Capture(&stored));
  ASSERT_TRUE(alpha.Capture(&alphaMask));
  TBitmap live = Bytes(4, 1, 100);
  // The alpha byte works inversely: 0 lets the full percentage through and 255 blocks it. The
  // weight is (255 - a) * percent / 100, and this division truncates before the one by 255 does.
  colour.BlendRectWithAlpha(live, TRect{0, 0, 4, 1}, alpha, 60);
  // a 0: w = 255 * 60 / 100 = 153, 100 + 153 * 100 / 255 = 160.
  EXPECT_EQ(Byte(live, 0, 0), 160);
  EXPECT_EQ(Byte(live, 1, 0), 100);  // a 255: no change
  // a 128: w = 127 * 60 / 100 = 76, 100 + 76 * 100 / 255 = 129.
  EXPECT_EQ(Byte(live, 2, 0, 2), 129);

  // An empty alpha copy is opaque everywhere; one of another size does nothing.
  TBitmap opaque = Bytes(4, 1, 100);
  // An empty copy counts as alpha 0, so each byte gets the weight 153 and ends at 160, like the
  // first pixel above.
  colour.BlendRectWithAlpha(opaque, TRect{0, 0, 4, 1}, TBmp8(), 60);
  EXPECT_TRUE(SamePixels(opaque, Bytes(4, 1, 160)));
  TBmp8 other;
  const TBitmap otherMask = Bytes(2, 1, 0);
  ASSERT_TRUE(other.Capture(&otherMask));
  TBitmap unchanged = Bytes(4, 1, 100);
  colour.BlendRectWithAlpha(unchanged, TRect{0, 0, 4, 1}, other, 60);
  EXPECT_TRUE(SamePixels(unchanged, Bytes(4, 1, 100)));
}

TEST(PackedCopy, TheGreyCopyKeepsTheFirstByteAndWritesItThreeTimes) {
  TBitmap source(3, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPx(source, x, y, TPixel24{uint8_t(10 * x + y), 99, 222});
  TBmp8 grey;
  ASSERT_TRUE(grey.CaptureRect(&source, TRect{0, 0, 3, 2}));
  // Index 4 is row 1, column 1 at three pixels a row, so the value is 10 * 1 + 1.
  EXPECT_EQ(grey.Data()[4], 11);

  TBitmap target = Solid(3, 2, clRed);
  grey.PutRect(target, TRect{0, 0, 3, 2});
  EXPECT_TRUE(IsGrey(target));
  EXPECT_EQ(Byte(target, 2, 1, 2), 21);
  TBitmap all = Solid(9, 9, clRed);
  // The 9 by 9 bitmap takes the copy's size, unlike PutRect, which leaves the bitmap's size as it
  // is.
  grey.PutAll(all);
  EXPECT_EQ(all.Width(), 3);
  EXPECT_TRUE(IsGrey(all));

  TBitmap swapped = Noise(3, 2, 8);
  const int firstByte = Byte(swapped, 1, 1);
  // The swap keeps one byte of each pixel it takes from the bitmap. A second swap could bring back
  // the earlier picture only if its three bytes were equal.
  grey.SwapRect(swapped, TRect{0, 0, 3, 2});
  EXPECT_TRUE(IsGrey(swapped));
  EXPECT_EQ(Byte(swapped, 1, 1), 11);
  EXPECT_EQ(grey.Data()[4], firstByte);
}

TEST(PackedCopy, ACaptureThatCannotGetItsMemorySaysSo) {
  TBitmap live = Noise(40, 30, 9);
  TBmp24 colour;
  TBmp8 grey;
  // A successful capture comes first, so that the failed one below shows that old pixels are
  // discarded and not left behind as if they were the new ones.
  ASSERT_TRUE(colour.Capture(&live));
  {
    const TAllocationLimit limit(1000);
    // Needs 40 * 30 * 3 = 3600 bytes against a limit of 1000. The 10 by 10 grey capture needs 100
    // and passes under the same limit.
    EXPECT_FALSE(colour.Capture(&live));
    EXPECT_TRUE(colour.Empty());
    EXPECT_EQ(colour.Width(), 0);
    EXPECT_FALSE(grey.Capture(&live));  // 1200 bytes
    EXPECT_TRUE(grey.CaptureRect(&live, TRect{0, 0, 10, 10}));
    // A genuinely empty capture is no failure.
    EXPECT_TRUE(colour.CaptureRect(&live, TRect{50, 50, 60, 60}));
  }
  // Runs after the guard's scope has ended: the limit is gone and the copy is usable again after
  // its failure.
  EXPECT_TRUE(colour.Capture(&live));
  // A bitmap that is not 24-bit cannot be held either.
  TBitmap paletted(4, 4, TPixelFormat::pf8bit);
  EXPECT_FALSE(colour.Capture(&paletted));
  EXPECT_TRUE(colour.Empty());
}

TEST(PackedCopy, LargeCopiesSplitIntoBandsGiveTheSameBytes) {
  // Over a megabyte, so rows go to the pool; over 8 MB, so the block is a
  // mapping of its own.
  const TBitmap original = Noise(1800, 1600, 10);
  TBitmap live = original;
  // The area is 1787 by 1592 pixels: about 8.5 million bytes for the colour copy and 2.8 million
  // for the grey one, so the two differ in which of these limits they pass.
  const TRect r{3, 5, 1790, 1597};
  TBmp24 colour;
  TBmp8 grey;
  ASSERT_TRUE(colour.CaptureRect(&live, r));
  ASSERT_TRUE(grey.CaptureRect(&live, r));
  // Offset 9 skips the 3 columns left of the rectangle. Rows are sampled in steps of 97, and the
  // offset is computed in 64 bits because the block is large.
  for (int y = 0; y < r.Height(); y += 97)
    ASSERT_EQ(std::memcmp(colour.Data() + int64_t(y) * r.Width() * 3, original.ScanLine(y + r.Top) + 9,
                          size_t(r.Width()) * 3),
              0);
  TBitmap other = Noise(1800, 1600, 11);
  const TBitmap otherBefore = other;
  // Two swaps with the same rectangle must cancel out even when the rows are shared among threads.
  colour.SwapRect(other, r);
  colour.SwapRect(other, r);
  EXPECT_TRUE(SamePixels(other, otherBefore));
  colour.PutRect(other, r);
  for (int y = r.Top; y < r.Bottom; y += 31)
    for (int x = r.Left; x < r.Right; x += 37) ASSERT_EQ(Px(other, x, y), Px(original, x, y));
  EXPECT_EQ(Px(other, 0, 0), Px(otherBefore, 0, 0));
  grey.PutRect(other, r);
  // The red byte is compared with the original's blue one, since the grey copy stored just the
  // first byte of the pixel.
  EXPECT_EQ(Byte(other, 100, 100, 2), Byte(original, 100, 100, 0));
  // Moved and freed with the copy that owns it.
  TBmp24 moved = std::move(colour);
  EXPECT_EQ(moved.MemorySize(), int64_t(r.Width()) * r.Height() * 3);
  // The copy takes over the full 1800 by 1600 bitmap, and the bitmap shrinks to the size of the
  // rectangle.
  moved.SwapAll(other);
  EXPECT_EQ(other.Width(), r.Width());
  EXPECT_EQ(moved.Width(), 1800);
  moved.Clear();
}

TEST(PackedCopy, TheGreyCopyIsExactAtEveryPixelOfLongRows) {
  // Rows of 8-pixel groups and a tail, at an odd place, from a bitmap whose
  // three bytes differ.
  for (const int w : {8, 9, 16, 21, 37}) {
    SCOPED_TRACE(w);
    // The bitmap is 3 columns wider and 1 row taller than the rectangle, which leaves a border on
    // the left, right and top where a write too far would show.
    const TBitmap source = Noise(w + 3, 4, uint32_t(w));
    const TRect r{1, 1, w + 1, 4};
    TBmp8 grey;
    ASSERT_TRUE(grey.CaptureRect(&source, r));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(grey.Data()[y * w + x], Byte(source, x + 1, y + 1));
    TBitmap target = Noise(w + 3, 4, 99);
    const TBitmap before = target;
    grey.SwapRect(target, r);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < w + 3; ++x)
        for (int c = 0; c < 3; ++c) {
          // Inside, the three bytes all take the source's first byte; outside, each byte must keep
          // its own old value.
          const bool inside = x >= 1 && x <= w && y >= 1;
          ASSERT_EQ(Byte(target, x, y, c), inside ? Byte(source, x, y, 0) : Byte(before, x, y, c)) << x << "," << y;
        }
    // After the swap the copy must hold the first bytes of what the target had before.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(grey.Data()[y * w + x], Byte(before, x + 1, y + 1));
    TBitmap all;
    grey.PutAll(all);
    // Row 2 is the copy's last row, which came from row 3 of the target.
    for (int x = 0; x < w; ++x) ASSERT_EQ(Byte(all, x, 2, 1), Byte(before, x + 1, 3));
  }
}

TEST(PackedCopy, BlendingThroughAMaskOfRunsFollowsTheFormulaOnEveryByte) {
  // Runs of 0 and 255 of every length up to 20, with blended values and
  // single bytes between them.
  const int w = 97, h = 7;
  TBitmap stored = Noise(w, h, 11);
  TBitmap live = Noise(w, h, 12);
  TBitmap mask(w, h, TPixelFormat::pf24bit);
  // The fixed seed and the generator's standardised sequence give the same mask on each run.
  std::mt19937 rng(13);
  for (int y = 0; y < h; ++y) {
    uint8_t* m = mask.ScanLine(y);
    // Runs are laid by bytes and not by pixels, so they can start and end within a pixel. A run
    // stops at the row's end.
    for (int i = 0; i < 3 * w;) {
      const int kind = int(rng() % 3), len = 1 + int(rng() % 20);
      for (int k = 0; k < len && i < 3 * w; ++k, ++i)
        m[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
    }
  }
  TBitmap expected = live;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) {
      uint8_t& d = expected.ScanLine(y)[i];
      const int s = stored.ScanLine(y)[i], m = mask.ScanLine(y)[i];
      // The plain one-byte-at-a-time reference. It works in int, so a negative difference
      // truncates toward zero: 200 toward 100 at mask 128 gives 200 - 49 = 151.
      d = uint8_t(d + (255 - m) * (s - d) / 255);
    }
  TBmp24 colour;
  ASSERT_TRUE(colour.CaptureRect(&stored, TRect{0, 0, w, h}));
  colour.BlendRectThroughMask(live, TRect{0, 0, w, h}, &mask);
  EXPECT_TRUE(SamePixels(live, expected));
}
