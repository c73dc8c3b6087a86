// The colour-space converter: refusals, converter choice, the component
// rules and each colour family's arithmetic on known values.
#include <gtest/gtest.h>

#include <vector>

#include "formats/foreign/GraphicColor.h"

namespace {

// Runs TColorManager on a handful of pixels at a time and compares the bytes it writes, its tables
// and its palettes with fixed expected values. Manager() sets schemes, bits and sample counts, and
// Convert() pushes one interleaved row through ConvertRow. Flags, gamma and luma weights are set
// on the manager between those two calls. Planar rows and native 16-bit samples call ConvertRow
// directly, because Convert() passes a single byte pointer. Bad numbers are refused by the
// setters, while an unsupported pair of schemes is refused only when a row is converted.
TColorManager Manager(TSampleScheme source, TSampleScheme target, int sourceBits = 8, int targetBits = 8,
                      int sourceCount = 3, int targetCount = 3) {
  TColorManager m;
  m.SetSourceScheme(source);
  m.SetTargetScheme(target);
  // The cast narrows before the setter checks the range: 256 would arrive as 0 and 257 as 1. The
  // counts default to 3, so schemes with one, two or four samples must pass their own.
  m.SetSourceSampleBits(uint8_t(sourceBits));
  m.SetTargetSampleBits(uint8_t(targetBits));
  m.SetSourceSampleCount(uint8_t(sourceCount));
  m.SetTargetSampleCount(uint8_t(targetCount));
  return m;
}

// targetBytes is the size of the output buffer, not a pixel count, and must cover all that count
// pixels need. The buffer starts as 0xEE, so a byte the converter leaves alone can be told from
// one it wrote. The default mask, 255, has all eight bits set and skips no pixel.
std::vector<uint8_t> Convert(TColorManager& m, std::vector<uint8_t> source, int count, int targetBytes,
                             uint8_t mask = 255) {
  std::vector<uint8_t> out(size_t(targetBytes), 0xEE);
  m.ConvertRow({source.data()}, out.data(), count, mask);
  return out;
}

TEST(ColorManager, SettersRefuseOutOfRangeValuesAndAcceptAnyBitsUpTo16) {
  TColorManager m;
  EXPECT_TRUE(m.NeedsSetup());
  EXPECT_THROW(m.SetSourceSampleBits(0), EColorConversionError);
  EXPECT_THROW(m.SetTargetSampleBits(17), EColorConversionError);
  EXPECT_THROW(m.SetSourceSampleCount(0), EColorConversionError);
  EXPECT_THROW(m.SetTargetSampleCount(5), EColorConversionError);
  // Only the text is checked here; that the same call throws is asserted above.
  try {
    m.SetSourceSampleBits(0);
  } catch (const EColorConversionError& e) {
    EXPECT_STREQ(e.what(), "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.");
  }
  // A width missing from the message's list is still accepted: the setter takes 3 and returns it
  // unchanged.
  EXPECT_NO_THROW(m.SetSourceSampleBits(3));
  EXPECT_EQ(m.SourceSampleBits(), 3);
  EXPECT_THROW(m.SetLumaWeights({0.5f, 0.25f}, 3, 1), EColorConversionError);
  EXPECT_FLOAT_EQ(m.LumaWeights()[0], 0.5f);  // stored before the check
  // Two weights were given, so the third keeps its default, 0.114.
  EXPECT_FLOAT_EQ(m.LumaWeights()[2], 0.114f);
  // The last two arguments are not interchangeable: 2, 4 is refused and 4, 2 accepted. The empty
  // weight list leaves that pair as the only thing that differs.
  EXPECT_THROW(m.SetLumaWeights({}, 2, 4), EColorConversionError);
  EXPECT_NO_THROW(m.SetLumaWeights({}, 4, 2));
}

TEST(ColorManager, PixelFormatForFollowsCountAndBits) {
  struct TCase {
    int count, bits;
    std::optional<TPixelFormat> format;
  } cases[] = {{1, 1, TPixelFormat::pf1bit},  {1, 2, TPixelFormat::pf4bit},  {1, 4, TPixelFormat::pf4bit},
               {1, 8, TPixelFormat::pf8bit},  {1, 16, TPixelFormat::pf8bit}, {3, 5, TPixelFormat::pf15bit},
               {3, 8, TPixelFormat::pf24bit}, {4, 8, TPixelFormat::pf32bit}, {4, 16, TPixelFormat::pf32bit},
               {2, 8, std::nullopt},          {1, 6, std::nullopt},          {4, 5, std::nullopt}};
  // Widths without a format of their own move to a neighbour: one 2-bit sample becomes pf4bit, and
  // 16-bit samples come down to 8 bits each. Combinations with no such neighbour give nullopt. A
  // new manager per case keeps one case's settings out of the next.
  for (const auto& c : cases) {
    TColorManager m;
    m.SetTargetSampleCount(uint8_t(c.count));
    m.SetTargetSampleBits(uint8_t(c.bits));
    EXPECT_EQ(m.PixelFormatFor(true), c.format) << c.count << " x " << c.bits;
  }
}

TEST(ColorManager, ConverterChoiceRefusals) {
  // Manager() stays outside the try, so the refusal has to come from ConvertRow and not from a
  // setter. FAIL() is reached only if nothing was thrown.
  auto grey = Manager(scGrayAlpha, scGrayAlpha, 8, 8, 2, 2);
  try {
    Convert(grey, {1, 2}, 1, 4);
    FAIL();
  } catch (const EColorConversionError& e) {
    EXPECT_STREQ(e.what(), "Conversion between indexed and non-indexed pixel formats is not supported.");
  }
  auto cmy = Manager(scCMY, scBGR);
  try {
    Convert(cmy, {1, 2, 3}, 1, 3);
    FAIL();
  } catch (const EColorConversionError& e) {
    EXPECT_STREQ(e.what(), "Color conversion failed. Could not find a proper method.");
  }
  auto mixed = Manager(scRGB, scIndexed);
  EXPECT_THROW(Convert(mixed, {1, 2, 3}, 1, 3), EColorConversionError);
}

TEST(ColorManager, GreyAlphaToGreyDropsEverySecondByte) {
  auto m = Manager(scGrayAlpha, scGray, 8, 8, 2, 1);
  EXPECT_EQ(Convert(m, {10, 1, 20, 2, 30, 3}, 3, 3), (std::vector<uint8_t>{10, 20, 30}));
}

TEST(ColorManager, SampleScaleTruncates) {
  // 65534 * 255 / 65535 is 254.996 and 256 * 255 / 65535 is 0.996; the fraction is cut, so 255
  // comes from 65535 alone.
  EXPECT_EQ(SampleScale(65534), 254);
  EXPECT_EQ(SampleScale(65535), 255);
  EXPECT_EQ(SampleScale(256), 0);
  // Exhaustively the same as v div 257 plus the one 65535 case.
  for (unsigned v = 0; v < 65535; ++v) ASSERT_EQ(SampleScale(uint16_t(v)), v * 255 / 65535);
}

TEST(ColorManager, RgbToBgrOrdersSwapsAndScales) {
  auto m = Manager(scRGB, scBGR);
  EXPECT_EQ(Convert(m, {1, 2, 3, 4, 5, 6}, 2, 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  // 16-bit big-endian samples through the swap.
  auto wide = Manager(scRGB, scBGR, 16, 8);
  // With the swap, 0x80 0x00 is read as 32768, and 32768 * 255 / 65535 = 127.5 is cut to 127. The
  // last sample is 0x00FF = 255, which scales to 0 and lands first because blue leads in the
  // target.
  wide.SourceFlags = sfSwapBytes;
  EXPECT_EQ(Convert(wide, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0xFF}, 1, 3), (std::vector<uint8_t>{0, 127, 255}));
}

TEST(ColorManager, AlphaIsCarriedOnlyWhenBothSchemesHaveIt) {
  // The source has no alpha, so the fourth target byte is not written and stays 0xEE. A caller
  // that needs opaque pixels must fill it itself.
  auto m = Manager(scRGB, scBGRA, 8, 8, 3, 4);
  EXPECT_EQ(Convert(m, {1, 2, 3, 4, 5, 6}, 2, 8), (std::vector<uint8_t>{3, 2, 1, 0xEE, 6, 5, 4, 0xEE}));
  auto both = Manager(scRGBA, scBGRA, 8, 8, 4, 4);
  EXPECT_EQ(Convert(both, {1, 2, 3, 9}, 1, 4), (std::vector<uint8_t>{3, 2, 1, 9}));
  // Four pointers instead of one mean a separate plane per channel, in the order of the source
  // scheme.
  auto planar = Manager(scRGBA, scBGRA, 8, 8, 4, 4);
  const uint8_t r[] = {1}, g[] = {2}, b[] = {3}, a[] = {7};
  std::vector<uint8_t> out(4);
  planar.ConvertRow({r, g, b, a}, out.data(), 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 2, 1, 7}));
}

TEST(ColorManager, MaskSkipsPixelsInTargetAndSource) {
  auto m = Manager(scRGB, scBGR);
  std::vector<uint8_t> src;
  // All three channels of source pixel i hold i, so a single target byte tells which source pixel
  // it came from.
  for (int i = 0; i < 8; ++i) src.insert(src.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  // 170 is binary 10101010, and the highest bit belongs to pixel 0. The source moves on only when
  // a pixel is written, so target pixel 6 takes source pixel 3, not 6.
  const auto out = Convert(m, src, 8, 24, 170);
  for (int p = 0; p < 8; ++p) {
    if (p % 2 == 0)
      EXPECT_EQ(out[3 * p], p / 2) << p;  // pixels 0, 2, 4, 6 take source pixels 0..3
    else
      EXPECT_EQ(out[3 * p], 0xEE) << p;
  }
}

TEST(ColorManager, GammaPassesColourNotAlpha) {
  auto m = Manager(scRGBA, scBGRA, 8, 8, 4, 4);
  m.SetGamma(2.2f, 2.2f);
  m.TargetFlags = sfGamma;
  const auto out = Convert(m, {128, 128, 128, 128}, 1, 4);
  const uint8_t expected = m.GammaTable()[128];
  // Without this check a table that maps 128 to itself would let the comparison below pass with no
  // gamma applied.
  EXPECT_NE(expected, 128);
  EXPECT_EQ(out, (std::vector<uint8_t>{expected, expected, expected, 128}));
  TColorManager identity;
  identity.SetGamma(1.0f, 1.0f);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(identity.GammaTable()[i], i);
}

TEST(ColorManager, CmykEightAndSixteenBits) {
  auto m = Manager(scCMYK, scRGB, 8, 8, 4, 3);
  EXPECT_EQ(Convert(m, {0, 0, 0, 0}, 1, 3), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(Convert(m, {255, 0, 0, 0}, 1, 3), (std::vector<uint8_t>{0, 255, 255}));
  EXPECT_EQ(Convert(m, {0, 0, 0, 255}, 1, 3), (std::vector<uint8_t>{0, 0, 0}));
  // Ink and black multiply: 127 * 127 / 255 = 63.25, cut to 63. Plain subtraction would have
  // reached zero.
  EXPECT_EQ(Convert(m, {128, 128, 128, 128}, 1, 3), (std::vector<uint8_t>{63, 63, 63}));
  auto wide = Manager(scCMYK, scBGR, 16, 8, 4, 3);
  // These are native 16-bit values, so sfSwapBytes is not set.
  const uint16_t px[4] = {0, 0, 65535, 0};
  std::vector<uint8_t> out(3);
  wide.ConvertRow({reinterpret_cast<const uint8_t*>(px)}, out.data(), 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 255, 255}));  // blue from Y = 65535 is 0
}

TEST(ColorManager, LabKnownValues) {
  auto m = Manager(scLab, scRGB);
  EXPECT_EQ(Convert(m, {100, 0, 0}, 1, 3), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(Convert(m, {0, 0, 0}, 1, 3), (std::vector<uint8_t>{0, 0, 0}));
  // Y = ((50 + 16) / 116)^3 = 0.184, and 0.184 * 255 is about 47. The result is linear light; the
  // sRGB curve would give about 119.
  EXPECT_EQ(Convert(m, {50, 0, 0}, 1, 3), (std::vector<uint8_t>{47, 47, 47}));
  // a and b are signed bytes here: -40 is stored as 216.
  EXPECT_EQ(Convert(m, {50, 40, uint8_t(-40)}, 1, 3), (std::vector<uint8_t>{78, 29, 125}));
  auto bytes = Manager(scLab, scBGR);
  // With these flags 255 stands for L = 100 and 128 for a or b = 0, so this is the white of the
  // first case in another encoding.
  bytes.SourceFlags = sfLabByteRange | sfLabOffset128;
  EXPECT_EQ(Convert(bytes, {255, 128, 128}, 1, 3), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(ColorManager, YCbCrAndPhotoYccTables) {
  auto m = Manager(scYCbCr, scBGR);
  // The result is dropped; the conversion runs first so that the tables are ready to be read.
  Convert(m, {128, 128, 128}, 1, 3);
  // Entries are rounded offsets around 128: 1.402 * (255 - 128) = 178.05 gives 178, and 1.402 * (0
  // - 128) = -179.46 gives -179.
  EXPECT_EQ(m.RedFromCr()[255], 178);
  EXPECT_EQ(m.RedFromCr()[0], -179);
  EXPECT_EQ(m.BlueFromCb()[255], 225);
  EXPECT_EQ(m.BlueFromCb()[0], -227);
  EXPECT_EQ(m.GreenFromCr()[255], -91);
  EXPECT_EQ(m.GreenFromCb()[255], -44);
  EXPECT_EQ(Convert(m, {100, 128, 128}, 1, 3), (std::vector<uint8_t>{100, 100, 100}));

  auto p = Manager(scPhotoYCC, scBGR);
  p.SetLumaWeights({0.2125f, 0.7154f, 0.0721f}, 2, 2);
  // The neutral chroma values are 156 and 137 here, not 128, so this pixel is grey and keeps its
  // luma.
  EXPECT_EQ(Convert(p, {128, 156, 137}, 1, 3), (std::vector<uint8_t>{128, 128, 128}));
  // The factor follows the red weight: 2 * (1 - 0.2125) = 1.575, times 255 - 137 = 118, is 185.85,
  // rounded to 186.
  EXPECT_EQ(p.RedFromCr()[255], 186);
}

TEST(ColorManager, IndexedRescalesAndPacks) {
  auto two = Manager(scIndexed, scIndexed, 2, 4, 1, 1);
  // 2-bit samples 3, 0, 1, 2 -> 4-bit 15, 0, 5, 10.
  EXPECT_EQ(Convert(two, {0b11000110}, 4, 2), (std::vector<uint8_t>{0xF0, 0x5A}));
  auto one = Manager(scGray, scGray, 1, 8, 1, 1);
  EXPECT_EQ(Convert(one, {0b10100000}, 3, 3), (std::vector<uint8_t>{255, 0, 255}));
  auto same = Manager(scIndexed, scIndexed, 8, 8, 1, 1);
  // The buffer is one byte longer than the row, and that byte must stay 0xEE: the copy stops at
  // the pixel count.
  EXPECT_EQ(Convert(same, {1, 2, 3}, 3, 4), (std::vector<uint8_t>{1, 2, 3, 0xEE}));
  auto wide = Manager(scIndexed, scIndexed, 16, 8, 1, 1);
  wide.SourceFlags = sfSwapBytes;
  EXPECT_EQ(Convert(wide, {0xFF, 0xFF, 0x01, 0x00}, 2, 2), (std::vector<uint8_t>{255, 0}));
}

TEST(ColorManager, Palettes) {
  TColorManager m;
  m.SetSourceSampleBits(8);
  m.SetTargetSampleBits(8);
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6};
  // The last argument tells that the triples are stored blue first, so the bytes 1, 2, 3 become
  // red 3, green 2, blue 1.
  const TPalette p = m.MakeColorPalette({bgr}, 0, 2, true);
  ASSERT_EQ(p.Count(), 2);
  EXPECT_EQ(p[0], RGBQuad(3, 2, 1));
  const uint8_t planes[] = {10, 11, 20, 21, 30, 31};
  const TPalette q = m.MakeColorPalette({planes, planes + 2, planes + 4}, 2, 2, false);
  EXPECT_EQ(q[1], RGBQuad(11, 21, 31));
  // 2-bit entries re-indexed for 4-bit rows: entry 5 v is the old entry v.
  m.SetSourceSampleBits(2);
  // Row conversion from 2 to 4 bits writes the value v as 5 v, so the palette must be spread by
  // the same factor or pixels would pick wrong colours.
  m.SetTargetSampleBits(4);
  const uint8_t rgb4[] = {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30};
  const TPalette r = m.MakeColorPalette({rgb4}, 0, 4, false);
  ASSERT_EQ(r.Count(), 16);
  EXPECT_EQ(r[5], RGBQuad(10, 10, 10));
  EXPECT_EQ(r[15], RGBQuad(30, 30, 30));

  TColorManager g;
  g.SetTargetSampleCount(1);
  g.SetTargetSampleBits(1);
  // With true the ramp runs from white down to black; with false, below, entry i is grey level i.
  // The target bits set the length, 2 entries for one bit and 256 for eight.
  const TPalette w = g.MakeGrayPalette(true);
  ASSERT_EQ(w.Count(), 2);
  EXPECT_EQ(w[0], RGBQuad(255, 255, 255));
  EXPECT_EQ(w[1], RGBQuad(0, 0, 0));
  g.SetTargetSampleBits(8);
  const TPalette ramp = g.MakeGrayPalette(false);
  ASSERT_EQ(ramp.Count(), 256);
  EXPECT_EQ(ramp[77], RGBQuad(77, 77, 77));
}

}  // namespace
