#include "pixel/Bitmap32.h"

#include <gtest/gtest.h>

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
    const uint8_t expect = white ? 255 : 30;
    EXPECT_EQ(d[8], expect) << "white=" << white;
    EXPECT_EQ(d[9], white ? 255 : 20);
    EXPECT_EQ(d[10], white ? 255 : 10);
    EXPECT_EQ(d[11], 0);
  }
}

TEST(Bitmap32Test, DstMayBeTheColourBitmap) {
  Pair p;
  MergeColorAndMaskToBitmap32(p.color, p.mask, p.color);
  ASSERT_EQ(p.color.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(p.color.ScanLine(0)[4], 30);
  EXPECT_EQ(p.color.ScanLine(0)[7], 155);
}

TEST(Bitmap32Test, MismatchedInputsLeaveDstAlone) {
  struct Case { int maskW; TPixelFormat colorFormat; };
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
