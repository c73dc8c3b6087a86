/*
 * Pins down how a colour bitmap and a grey mask are merged into one 32-bit picture, and how a
 * picture is split again into a 24-bit image and a mask. The mask is the inverse of alpha: 0 is
 * opaque, 255 transparent. The strips are one row of three pixels, so the expected bytes can be
 * worked out by hand. The split returns 2 when alpha supplied the mask, 1 when a key colour did
 * and 0 for an opaque picture, whose mask comes back empty.
 */
#include "pixel/Bitmap32.h"

#include <gtest/gtest.h>

#include <vector>

#include "pixel/Pixel24.h"
#include "platform/graphics/Bitmap.h"

namespace {

// A 3 x 1 colour strip (10, 20, 30) with mask values 0, 100 and 255.
struct Pair {
  TBitmap color{3, 1};
  TBitmap mask{3, 1};
  Pair() {
    const uint8_t m[3] = {0, 100, 255};
    for (int x = 0; x < 3; ++x) {
      uint8_t* c = color.ScanLine(0) + 3 * x;
      // Bytes lie in the order blue, green, red, three to a pixel, so red 10 goes last.
      c[0] = 30, c[1] = 20, c[2] = 10;
      uint8_t* k = mask.ScanLine(0) + 3 * x;
      k[0] = k[1] = k[2] = m[x];
    }
  }
};

}  // namespace

TEST(Bitmap32Test, StraightAlphaIsTheInverseMask) {
  for (bool white : {false, true}) {
    Pair p;
    TBitmap dst;
    MergeColorAndMaskToBitmap32(p.color, p.mask, dst, white);
    ASSERT_EQ(dst.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_EQ(dst.Width(), 3);
    const uint8_t* d = dst.ScanLine(0);
    // Colours are not premultiplied: half-transparent keeps (30, 20, 10).
    EXPECT_EQ(d[0], 30); EXPECT_EQ(d[1], 20); EXPECT_EQ(d[2], 10); EXPECT_EQ(d[3], 255);
    EXPECT_EQ(d[4], 30); EXPECT_EQ(d[5], 20); EXPECT_EQ(d[6], 10); EXPECT_EQ(d[7], 155);
    // The flag shows only where the mask is 255: alpha is 0 there and the colour becomes white or
    // stays as it was.
    const uint8_t expect = white ? 255 : 30;
    EXPECT_EQ(d[8], expect) << "white=" << white;
    EXPECT_EQ(d[9], white ? 255 : 20);
    EXPECT_EQ(d[10], white ? 255 : 10);
    EXPECT_EQ(d[11], 0);
  }
}

TEST(Bitmap32Test, DstMayBeTheColourBitmap) {
  Pair p;
  // The result has four bytes per pixel and the input three, so the colours must be read before
  // the shared bitmap is replaced. Bytes 4 and 7 below are blue and alpha of the second pixel.
  MergeColorAndMaskToBitmap32(p.color, p.mask, p.color);
  ASSERT_EQ(p.color.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(p.color.ScanLine(0)[4], 30);
  EXPECT_EQ(p.color.ScanLine(0)[7], 155);
}

TEST(Bitmap32Test, MismatchedInputsLeaveDstAlone) {
  struct Case { int maskW; TPixelFormat colorFormat; };
  // Each case breaks one precondition: a mask 2 wide for a colour strip 3 wide, then a colour
  // bitmap that is not 24-bit.
  for (const Case c : {Case{2, TPixelFormat::pf24bit}, Case{3, TPixelFormat::pf32bit}}) {
    Pair p;
    p.color.SetPixelFormat(c.colorFormat);
    p.mask.SetSize(c.maskW, 1);
    TBitmap dst(5, 5, TPixelFormat::pf8bit);
    MergeColorAndMaskToBitmap32(p.color, p.mask, dst);
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.PixelFormat(), TPixelFormat::pf8bit);
  }
}

namespace {

// A 3 x 1 picture of the given format with colours (10, 20, 30), (40, 50,
// 60) and (70, 80, 90) as R, G, B; for 32 bits with the given alphas.
TBitmap Strip(TPixelFormat Format, const uint8_t (&Alpha)[3] = {0, 0, 0}) {
  TBitmap b(3, 1, Format);
  for (int x = 0; x < 3; ++x) b.SetPixelColor(x, 0, RGB(10 + 30 * x, 20 + 30 * x, 30 + 30 * x));
  // Alpha is written after the colours, so it replaces whatever SetPixelColor left in the fourth
  // byte.
  if (Format == TPixelFormat::pf32bit)
    for (int x = 0; x < 3; ++x) b.ScanLine(0)[4 * x + 3] = Alpha[x];
  return b;
}

std::vector<int> MaskBytes(const TBitmap& Mask) {
  std::vector<int> v;
  for (int x = 0; x < Mask.Width(); ++x) {
    const uint8_t* p = Mask.ScanLine(0) + 3 * x;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey mask at " << x;
    v.push_back(p[0]);
  }
  return v;
}

}  // namespace

TEST(SplitBitmapTransparency, ThirtyTwoBitsGiveTheInvertedAlphaUnlessAllAlphaIsZero) {
  struct Case {
    uint8_t Alpha[3];
    int Result;
    std::vector<int> Mask;  // empty: no mask
  };
  const Case cases[] = {
      {{255, 128, 0}, 2, {0, 127, 255}},
      {{0, 0, 1}, 2, {255, 255, 254}},
      {{0, 0, 0}, 0, {}},  // never written: opaque, not invisible
  };
  for (const Case& c : cases) {
    const TBitmap picture = Strip(TPixelFormat::pf32bit, c.Alpha);
    // The mask starts as 7 x 7, so a mask left untouched fails both the empty check and the
    // three-value comparison.
    TBitmap image, mask(7, 7);
    EXPECT_EQ(SplitBitmapTransparency(picture, image, mask), c.Result);
    ASSERT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(image.Width(), 3);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.GetPixelColor(x, 0), picture.GetPixelColor(x, 0));
    if (c.Mask.empty()) {
      EXPECT_TRUE(mask.Empty());
    } else {
      EXPECT_EQ(mask.PixelFormat(), TPixelFormat::pf24bit);
      EXPECT_EQ(MaskBytes(mask), c.Mask);
    }
  }
}

TEST(SplitBitmapTransparency, AKeyColourBecomesTheMask) {
  struct Case {
    TPixelFormat Format;
    TColor Key;  // clDefault: the bottom-left pixel
    std::vector<int> Mask;
  };
  // In one row the bottom-left pixel is pixel 0, hence 255 first in the second case. The 8-bit
  // case finds its key through the palette, at index 2.
  const Case cases[] = {
      {TPixelFormat::pf24bit, RGB(40, 50, 60), {0, 255, 0}},
      {TPixelFormat::pf24bit, clDefault, {255, 0, 0}},
      {TPixelFormat::pf8bit, RGB(70, 80, 90), {0, 0, 255}},
  };
  for (const Case& c : cases) {
    TBitmap picture(3, 1, c.Format);
    if (c.Format == TPixelFormat::pf8bit) {
      TPalette palette;
      palette.SetCount(3);
      for (int x = 0; x < 3; ++x) palette.SetEntry(x, ColorToQuad(RGB(10 + 30 * x, 20 + 30 * x, 30 + 30 * x)));
      picture.SetPalette(palette);
      for (int x = 0; x < 3; ++x) picture.SetPixelIndex(x, 0, x);
    } else {
      picture = Strip(c.Format);
    }
    picture.SetTransparentColor(c.Key);
    picture.SetTransparent(true);
    TBitmap image, mask;
    EXPECT_EQ(SplitBitmapTransparency(picture, image, mask), 1);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_FALSE(image.Transparent());
    // In the 8-bit case this is the key pixel itself: it is masked out, yet keeps its colour in
    // the image.
    EXPECT_EQ(image.GetPixelColor(2, 0), RGB(70, 80, 90));
    EXPECT_EQ(MaskBytes(mask), c.Mask);
  }
}

TEST(SplitBitmapTransparency, AnOpaquePictureEmptiesTheMaskAndMayBeItsOwnImage) {
  TBitmap picture = Strip(TPixelFormat::pf16bit);
  // Read back rather than taken as RGB(10, 20, 30), because 16 bits cannot hold every 8-bit
  // channel value exactly.
  const TColor first = picture.GetPixelColor(0, 0);
  TBitmap mask(3, 1);
  EXPECT_EQ(SplitBitmapTransparency(picture, picture, mask), 0);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(picture.GetPixelColor(0, 0), first);
  EXPECT_TRUE(mask.Empty());

  // A 32-bit picture split into itself still reads its alpha first.
  TBitmap alpha = Strip(TPixelFormat::pf32bit, {255, 0, 0});
  // Converting to 24 bits first would lose the alpha, and the result would be 0 with an empty
  // mask.
  EXPECT_EQ(SplitBitmapTransparency(alpha, alpha, mask), 2);
  EXPECT_EQ(alpha.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(MaskBytes(mask), (std::vector<int>{0, 255, 255}));
}
