// The transparency conversions and colour-count reductions.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/BitmapConversions.h"
#include "formats/FormatServices.h"
#include "formats/GifImage.h"
#include "pixel/ColorCount.h"

namespace {

// Writes through SetPixelColor, so one helper serves the different pixel formats.
TBitmap Filled(int w, int h, TPixelFormat f, TColor c) {
  TBitmap b(w, h, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelColor(x, y, c);
  return b;
}

// Bytes lie in the order blue, green, red, alpha, so 10, 20, 30 reads back as RGB(30, 20, 10), the
// colour expected further down.
TBitmap Argb(int w, int h, uint8_t alpha) {
  TBitmap b(w, h, TPixelFormat::pf32bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.ScanLine(y) + 4 * x;
      p[0] = 10, p[1] = 20, p[2] = 30, p[3] = alpha;
    }
  return b;
}

// Runs the installation before each test, so no test relies on an earlier one having done it.
class Conversions : public ::testing::Test {
 protected:
  void SetUp() override { InstallImageFormatServices(); }
};

}  // namespace

TEST_F(Conversions, TransparentTo256OpacityUpTo128IsTransparent) {
  // Four bytes a pixel: byte 3 is the alpha of pixel 0 and byte 7 that of pixel 1. Alpha 128 is
  // the last transparent value and 129 the first opaque one; pixel 2 stays at 255.
  TBitmap b = Argb(3, 1, 255);
  b.ScanLine(0)[3] = 128;
  b.ScanLine(0)[7] = 129;
  TBitmap r;
  TransparentTo256(b, r, false, 0);
  ASSERT_EQ(r.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_TRUE(r.Transparent());
  EXPECT_EQ(r.TransparentColor(), KeyColor);
  EXPECT_EQ(r.GetPixelColor(0, 0), KeyColor);
  EXPECT_NE(r.GetPixelColor(1, 0), KeyColor);
  EXPECT_NE(r.GetPixelColor(2, 0), KeyColor);
}

TEST_F(Conversions, TransparentTo256NudgesImageColoursOffTheKey) {
  // A 24-bit source keyed on red: a pixel already equal to the key colour
  // in the image part does not exist, but KeyColor-coloured opaque 32-bit
  // pixels must not read as transparent.
  TBitmap b(2, 1, TPixelFormat::pf32bit);
  uint8_t* p = b.ScanLine(0);
  const uint8_t key[4] = {0xDC, 0xED, 0xCE, 255};  // B G R of 0xDCEDCE, opaque
  std::memcpy(p, key, 4);
  std::memcpy(p + 4, key, 4);
  // Both pixels have the key's colour, but only the second is transparent. They must come out
  // different, or the opaque one would vanish.
  p[7] = 0;
  TBitmap r;
  TransparentTo256(b, r, false, 0);
  // Green is the middle byte of a TColor, so taking 0x000300 from 0xDCEDCE gives 0xDCEACE, one
  // visible step from the key.
  EXPECT_EQ(r.GetPixelColor(0, 0), KeyColor - 0x000300);  // green 0xED - 3
  EXPECT_EQ(r.GetPixelColor(1, 0), KeyColor);
  // A dark key moves up.
  TBitmap k = Filled(2, 1, TPixelFormat::pf24bit, RGB(10, 20, 30));
  k.SetTransparentColor(RGB(10, 20, 30));
  k.SetTransparent(true);
  // A keyed 24-bit source brings its own transparent colour, and the result carries that colour
  // instead of KeyColor.
  TransparentTo256(k, r, false, 0);
  EXPECT_EQ(r.GetPixelColor(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(r.TransparentColor(), RGB(10, 20, 30));
}

// A routine given input it does not handle returns without touching its outputs. The same r is
// passed to call after call, so each Empty check also relies on the earlier calls having left it
// empty.
TEST_F(Conversions, ActOnlyOnTheirInputs) {
  // (routine, input) -> acts or not.
  TBitmap opaque24 = Filled(2, 2, TPixelFormat::pf24bit, clRed), r;
  TransparentTo256(opaque24, r, false, 0);
  EXPECT_TRUE(r.Empty());
  TBitmap eight(2, 2, TPixelFormat::pf8bit);
  Bitmap32To24(eight, r);
  EXPECT_TRUE(r.Empty());
  TBitmap c, m;
  SplitBitmap32ToColorAndMask(opaque24, c, m);
  EXPECT_TRUE(c.Empty() && m.Empty());
  // The picture is 2 x 2 and the mask 3 x 2; sizes that differ are refused.
  MergeColorAndMaskToBitmap32(opaque24, Filled(3, 2, TPixelFormat::pf24bit, clBlack), r, false);
  EXPECT_TRUE(r.Empty());
  // Pack8To4 works in place, so here a refusal shows as an unchanged pixel format rather than as
  // an empty result.
  Pack8To4(opaque24);
  EXPECT_EQ(opaque24.PixelFormat(), TPixelFormat::pf24bit);
  MaskedBitmapToTransparent256(eight, opaque24, r, false, 0);
  EXPECT_TRUE(r.Empty());
}

TEST_F(Conversions, SplitAndMerge32) {
  TBitmap b = Argb(2, 1, 200);
  b.ScanLine(0)[7] = 0;
  TBitmap c, m, back;
  SplitBitmap32ToColorAndMask(b, c, m);
  EXPECT_EQ(c.GetPixelColor(0, 0), RGB(30, 20, 10));
  // The mask is the inverse of alpha: 255 - 200 = 55, and alpha 0 gives 255. It has three bytes a
  // pixel, so byte 3 begins the second pixel.
  EXPECT_EQ(m.ScanLine(0)[0], 55);
  EXPECT_EQ(m.ScanLine(0)[3], 255);
  // With false the colour under a fully transparent pixel survives, so the round trip gives back
  // the same eight bytes. With true such a pixel becomes white with alpha 0.
  MergeColorAndMaskToBitmap32(c, m, back, false);
  EXPECT_EQ(std::memcmp(back.ScanLine(0), b.ScanLine(0), 8), 0);
  MergeColorAndMaskToBitmap32(c, m, back, true);
  const uint8_t white[4] = {255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(back.ScanLine(0) + 4, white, 4), 0);
  // Alpha is dropped, not applied: the second pixel has alpha 0 and still keeps its colour.
  Bitmap32To24(b, back);
  EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(back.GetPixelColor(1, 0), RGB(30, 20, 10));
}

// The answer tells the kind of transparency found: 0 for none, 1 for a key colour, 2 for an alpha
// channel. For 0 the mask is left empty, so callers can test either.
TEST_F(Conversions, SplitBitmapTransparencyKinds) {
  TBitmap c, m;
  EXPECT_EQ(SplitBitmapTransparency(Argb(2, 2, 0), c, m), 0);  // alpha 0 everywhere is opaque
  EXPECT_TRUE(m.Empty());
  EXPECT_EQ(SplitBitmapTransparency(Argb(2, 2, 9), c, m), 2);
  // 255 - 9 = 246. One alpha above 0 is enough for the channel to count as real.
  EXPECT_EQ(m.ScanLine(0)[0], 246);
  TBitmap keyed = Filled(2, 1, TPixelFormat::pf24bit, clRed);
  keyed.SetPixelColor(1, 0, clLime);
  keyed.SetTransparentColor(clLime);
  keyed.SetTransparent(true);
  EXPECT_EQ(SplitBitmapTransparency(keyed, c, m), 1);
  // The transparency has moved into the mask, white at the key pixel and black elsewhere, so the
  // colour part no longer carries a key.
  EXPECT_FALSE(c.Transparent());
  EXPECT_EQ(m.ScanLine(0)[0], 0);
  EXPECT_EQ(m.ScanLine(0)[3], 255);
  // The mask is still filled from the call before, so this also shows that an opaque picture
  // clears an old mask.
  EXPECT_EQ(SplitBitmapTransparency(Filled(2, 1, TPixelFormat::pf24bit, clRed), c, m), 0);
  EXPECT_TRUE(m.Empty());
}

TEST_F(Conversions, FlattenOnAColour) {
  TBitmap keyed = Filled(2, 1, TPixelFormat::pf24bit, clRed);
  keyed.SetPixelColor(1, 0, clLime);
  keyed.SetTransparentColor(clLime);
  keyed.SetTransparent(true);
  // Works in place and answers with the same kinds 0, 1 and 2 as SplitBitmapTransparency. The key
  // flag must go as well, or the new background could be read as transparent again.
  EXPECT_EQ(FlattenTransparencyOnColor(keyed, clBlue), 1);
  EXPECT_FALSE(keyed.Transparent());
  EXPECT_EQ(keyed.GetPixelColor(0, 0), clRed);
  EXPECT_EQ(keyed.GetPixelColor(1, 0), clBlue);
  TBitmap argb = Argb(1, 1, 0);
  argb.ScanLine(0)[3] = 0;
  EXPECT_EQ(FlattenTransparencyOnColor(argb, clBlue), 0);  // never had alpha: the colour stays
  EXPECT_EQ(argb.GetPixelColor(0, 0), RGB(30, 20, 10));
  // Alpha is 255 here, so the pixel is opaque, yet the picture counts as kind 2 and loses its
  // alpha channel.
  TBitmap half = Argb(1, 1, 255);
  EXPECT_EQ(FlattenTransparencyOnColor(half, clBlue), 2);
  EXPECT_EQ(half.PixelFormat(), TPixelFormat::pf24bit);
}

TEST_F(Conversions, Pack8To4PacksHighNibbleFirst) {
  TBitmap b(5, 1, TPixelFormat::pf8bit);
  b.SetPalette(SystemPalette16());
  // Indices 1 to 5 pack in pairs into 0x12, 0x34 and 0x50. The fifth pixel has no partner, so the
  // low half of the last byte is 0.
  for (int x = 0; x < 5; ++x) b.ScanLine(0)[x] = uint8_t(x + 1);
  // Set before packing, because the test also checks that the flag and the colour outlive the
  // change of format.
  b.SetTransparentColor(clRed);
  b.SetTransparent(true);
  Pack8To4(b);
  ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(b.ScanLine(0)[0], 0x12);
  EXPECT_EQ(b.ScanLine(0)[1], 0x34);
  EXPECT_EQ(b.ScanLine(0)[2], 0x50);
  EXPECT_EQ(b.Palette().Count(), 16);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(b.TransparentColor(), clRed);
}

TEST_F(Conversions, ReduceToColourCount) {
  TBitmap bw = Filled(4, 4, TPixelFormat::pf24bit, clWhite);
  bw.SetPixelColor(1, 1, clBlack);
  // Exactly black and white fit one bit a pixel. Any other pair goes to 4 bits, as the red and
  // blue picture below shows, because it needs a palette of its own.
  ReduceBitmapToColorCount(&bw, 2, true, false);
  ASSERT_EQ(bw.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(bw.GetPixelColor(1, 1), clBlack);
  EXPECT_EQ(bw.GetPixelColor(0, 0), clWhite);
  // Two colours that are not black and white keep their colours.
  TBitmap two = Filled(4, 4, TPixelFormat::pf24bit, clRed);
  two.SetPixelColor(2, 2, clBlue);
  ReduceBitmapToColorCount(&two, 2, true, false);
  ASSERT_EQ(two.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(two.GetPixelColor(0, 0), clRed);
  EXPECT_EQ(two.GetPixelColor(2, 2), clBlue);
  // Outside 1..256 nothing changes; an 8-bit picture only widens or stays.
  TBitmap same = Filled(2, 2, TPixelFormat::pf24bit, clRed);
  ReduceBitmapToColorCount(&same, 300, true, false);
  EXPECT_EQ(same.PixelFormat(), TPixelFormat::pf24bit);
  TBitmap four(2, 2, TPixelFormat::pf4bit);
  ReduceBitmapToColorCount(&four, 256, true, false);
  EXPECT_EQ(four.PixelFormat(), TPixelFormat::pf8bit);
  // Many colours to 256: 8 bits, transparency noted and set again.
  TBitmap many(40, 40, TPixelFormat::pf24bit);
  // The 1600 pixels have 1600 different colours, since x and y each set a channel. The largest
  // values are 39 * 6 = 234 and 78 * 3 = 234, so none wraps past 255.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) many.SetPixelColor(x, y, RGB(x * 6, y * 6, (x + y) * 3));
  many.SetTransparentColor(clBlack);
  many.SetTransparent(true);
  ReduceBitmapToColorCount(&many, 256, true, true);
  EXPECT_EQ(many.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_TRUE(many.Transparent());
  EXPECT_EQ(many.TransparentColor(), clBlack);
}

TEST_F(Conversions, GifFrameTransparencyAndUniqueKey) {
  TBitmap pic(2, 1, TPixelFormat::pf8bit);
  TPalette pal;
  pal.SetCount(2);
  // Both entries are red on purpose: the colour alone cannot tell the transparent pixel from the
  // opaque one, only the index can.
  pal.SetEntry(0, ColorToQuad(clRed));
  pal.SetEntry(1, ColorToQuad(clRed));
  pic.SetPalette(pal);
  pic.ScanLine(0)[0] = 0;
  pic.ScanLine(0)[1] = 1;
  TGIFImage gif;
  gif.Assign(pic);
  TGIFSubImage* frame = gif.Frames[0];
  auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
  // The frame takes ownership and gce is null after the move, so the extension is reached through
  // the frame from here on.
  frame->ExtensionItems.Add(std::move(gce));
  frame->ControlExtension->SetTransparentFlag(true);
  frame->ControlExtension->SetTransparentIndex(1);
  TBitmap b;
  GifFrameToBitmap(gif, b, 5, false);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(b.TransparentColor(), clRed);
  // With true the transparent entry gets a colour of its own, and it is written into the frame's
  // colour map as well as the bitmap. Pixel 0 uses entry 0 and stays red.
  GifFrameToBitmap(gif, b, 0, true);
  EXPECT_EQ(b.TransparentColor(), KeyColor);
  EXPECT_EQ(frame->EffectiveColorMap().ColorAt(1), KeyColor);
  EXPECT_EQ(b.GetPixelColor(1, 0), KeyColor);
  EXPECT_EQ(b.GetPixelColor(0, 0), clRed);
  SetGifFrameTransparentColor(gif, 0, clLime);
  EXPECT_EQ(frame->EffectiveColorMap().ColorAt(1), clLime);
}

TEST_F(Conversions, BitmapToTransparentGifMarksTheKeyEntry) {
  TBitmap b = Argb(4, 4, 255);
  // Byte 3 of row 1 is the alpha of pixel (0, 1). All sixteen pixels share one colour, so
  // transparency alone must give this one a separate index.
  b.ScanLine(1)[3] = 0;
  TGIFImage gif;
  BitmapToTransparentGif(b, gif, false, 0);
  ASSERT_EQ(gif.Frames.Count(), 1);
  TGIFSubImage* frame = gif.Frames[0];
  ASSERT_NE(frame->ControlExtension, nullptr);
  EXPECT_TRUE(frame->ControlExtension->Transparent());
  EXPECT_EQ(frame->PixelAt(0, 1), frame->ControlExtension->TransparentIndex());
  EXPECT_NE(frame->PixelAt(0, 0), frame->ControlExtension->TransparentIndex());
}
