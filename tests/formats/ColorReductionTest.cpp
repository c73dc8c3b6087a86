/*
 * Reduces true-colour bitmaps to palettes and checks the indices and colours that come out. The
 * palettes and colour matchers are tested first, since QuantizeBitmapColors joins one of each with
 * a way of dithering. Error diffusion is then compared with a separate reference built from weight
 * tables, and the octree with small cases worked by hand. The last tests go through
 * ReduceColorCount24, which runs after the format services are installed, and let outside programs
 * count the colours in written files. Random pictures come from fixed seeds, so a failure repeats.
 */
#include "formats/ColorReduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/FormatServices.h"
#include "pixel/ColorCount.h"
#include "pixel/PpmIo.h"

namespace {

// std::mt19937 yields the same numbers on every platform, so a seed names one picture. In the
// 32-bit format the alpha bytes are random too. Formats other than 24 and 32 bits would get the
// wrong row length.
TBitmap RandomBitmap(int W, int H, uint32_t Seed, TPixelFormat Format = TPixelFormat::pf24bit) {
  std::mt19937 rng(Seed);
  TBitmap b(W, H, Format);
  const int size = Format == TPixelFormat::pf32bit ? 4 : 3;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W * size; ++x) b.ScanLine(y)[x] = uint8_t(rng());
  return b;
}

// Takes red, green, blue but stores blue first, and steps three bytes a pixel, so it fits 24-bit
// bitmaps only.
void SetPixel(TBitmap& b, int x, int y, int R, int G, int B) {
  uint8_t* p = b.ScanLine(y) + 3 * x;
  p[0] = uint8_t(B), p[1] = uint8_t(G), p[2] = uint8_t(R);
}

// One byte a pixel is the palette index itself; this holds for 8-bit bitmaps only.
int IndexAt(const TBitmap& b, int x, int y) { return b.ScanLine(y)[x]; }

// An unchecked cast, so that tests can loop over modes and also pass numbers that must be refused,
// such as 10.
TReductionMode Mode(int m) { return static_cast<TReductionMode>(m); }
TDitherKind Kind(int k) { return static_cast<TDitherKind>(k); }

// ---------------------------------------------------------------- palettes and matchers

TEST(ColorReductionPalettes, FixedTables) {
  const TPalette web = WebSafePalette();
  ASSERT_EQ(web.Count(), 216);
  EXPECT_EQ(web[0], RGBQuad(0, 0, 0));
  // The index is 36 r + 6 g + b with levels 0 to 5, and a level stands for 51 times its value:
  // levels 1, 2, 3 give entry 51 with the colour 51, 102, 153.
  EXPECT_EQ(web[36 * 1 + 6 * 2 + 3], RGBQuad(51, 102, 153));
  EXPECT_EQ(web[215], RGBQuad(255, 255, 255));
  const TPalette grey = GreyRampPalette();
  ASSERT_EQ(grey.Count(), 256);
  EXPECT_EQ(grey[131], RGBQuad(131, 131, 131));
  EXPECT_EQ(BlackWhitePalette(), TPalette({RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)}));
  EXPECT_EQ(FourGreyPalette(), TPalette({RGBQuad(0, 0, 0), RGBQuad(128, 128, 128),
                                         RGBQuad(192, 192, 192), RGBQuad(255, 255, 255)}));
  const int halftone = ScreenHalftonePalette().Count();
  EXPECT_GT(halftone, 0);
  EXPECT_LE(halftone, 256);
}

TEST(ColorLookups, WebLevels) {
  const TPalette none;
  // The palette passed in is empty and the count is still 216: this lookup calculates its answer
  // and needs no entries.
  TNetscapeColorLookup web(none);
  EXPECT_EQ(web.ColorCount, 216);
  // First value, last value and level. The level is (v + 3) div 51: 47 gives 50 div 51 = 0, 48
  // gives 51 div 51 = 1, and 252 gives 5. This is not the nearest level, which would already
  // change at 26.
  const int ranges[][3] = {{0, 47, 0}, {48, 98, 1}, {99, 149, 2}, {150, 200, 3}, {201, 251, 4}, {252, 255, 5}};
  for (const auto& r : ranges)
    for (int v : {r[0], r[1]}) {
      int mr, mg, mb;
      EXPECT_EQ(web.MatchColor(v, 0, 0, mr, mg, mb), 36 * r[2]) << v;
      EXPECT_EQ(mr, 51 * r[2]) << v;
      EXPECT_EQ(web.MatchColor(0, 0, v, mr, mg, mb), r[2]) << v;
      EXPECT_EQ(web.MatchColor(0, v, 0, mr, mg, mb), 6 * r[2]) << v;
    }
}

// A colour with 77 R + 150 G + 29 B = Sum.
bool ColourWithWeight(int Sum, int& R, int& G, int& B) {
  // The loop counters are the caller's own variables, so returning from inside leaves them on the
  // hit. After false, R and G are 256 and B has not been set, so the result must be checked before
  // use.
  for (R = 0; R < 256; ++R)
    for (G = 0; G < 256; ++G) {
      // Blue must make up the remainder exactly, as a multiple of 29 within one byte. For 32512
      // the first hit is R 0, G 192, B 128: 28800 + 3712.
      const int rest = Sum - 77 * R - 150 * G;
      if (rest >= 0 && rest % 29 == 0 && rest / 29 < 256) {
        B = rest / 29;
        return true;
      }
    }
  return false;
}

TEST(ColorLookups, GreyAndMonochrome) {
  const TPalette none;
  TGrayScaleLookup grey(none);
  EXPECT_EQ(grey.ColorCount, 256);
  // The weights add up to 256 and the sum is shifted right by 8, which rounds down: red gives 77 *
  // 255 = 19635 and so 76, while white gives exactly 255.
  const int greys[][4] = {{255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 149}, {0, 0, 255, 28}, {0, 0, 0, 0}};
  for (const auto& g : greys) {
    int mr, mg, mb;
    EXPECT_EQ(grey.MatchColor(g[0], g[1], g[2], mr, mg, mb), g[3]);
    EXPECT_EQ(mr, g[3]);
    EXPECT_EQ(mb, g[3]);
  }

  TMonochromeLookup mono(none);
  EXPECT_EQ(mono.ColorCount, 2);
  // 32512 is 127 * 256. The comparison is strict, so that sum is still black and one more is
  // white.
  const int sums[][2] = {{32512, 0}, {32513, 1}};
  for (const auto& s : sums) {
    int r, g, b, mr, mg, mb;
    ASSERT_TRUE(ColourWithWeight(s[0], r, g, b));
    EXPECT_EQ(mono.MatchColor(r, g, b, mr, mg, mb), s[1]) << s[0];
    EXPECT_EQ(mg, s[1] ? 255 : 0);
  }
}

TEST(ColorLookups, FastLookupTiesAndCells) {
  int mr, mg, mb;
  // Equal distance 20 to both entries: the lower index, whichever it is.
  for (const TPalette& p : {TPalette({RGBQuad(40, 0, 0), RGBQuad(0, 0, 0)}),
                            TPalette({RGBQuad(0, 0, 0), RGBQuad(40, 0, 0)})}) {
    TFastColorLookup l(p);
    EXPECT_EQ(l.MatchColor(20, 0, 0, mr, mg, mb), 0);
    EXPECT_EQ(mr, p[0].rgbRed);
  }

  // The first colour of a 5-5-5 cell decides the cell: (8, 8, 8) ties and
  // takes entry 0, so (15, 15, 15), nearer to entry 1, gets entry 0 too.
  const TPalette two({RGBQuad(0, 0, 0), RGBQuad(16, 16, 16)});
  // The lookup remembers its answers by cell, so what it returns depends on the colours asked for
  // earlier. Both 8 and 15 shifted right by 3 are 1, which puts them in the same cell.
  TFastColorLookup decided(two);
  EXPECT_EQ(decided.ColorCount, 2);
  EXPECT_EQ(decided.MatchColor(8, 8, 8, mr, mg, mb), 0);
  EXPECT_EQ(decided.MatchColor(15, 15, 15, mr, mg, mb), 0);
  // A new object has no remembered cells, so the same question now gets the truly nearest entry:
  // distance 1 to 16 against 15 to 0.
  TFastColorLookup fresh(two);
  EXPECT_EQ(fresh.MatchColor(15, 15, 15, mr, mg, mb), 1);
  EXPECT_EQ(mr, 16);

  // Entries that share a cell: the lowest index holds it, even for an exact
  // colour of a later entry.
  TFastColorLookup shared(TPalette({RGBQuad(1, 1, 1), RGBQuad(2, 2, 2)}));
  EXPECT_EQ(shared.MatchColor(2, 2, 2, mr, mg, mb), 0);
  EXPECT_EQ(mr, 1);

  // An empty palette can be constructed and reports no colours. Nothing is matched against it
  // here, as there is no entry to answer with.
  EXPECT_EQ(TFastColorLookup(TPalette()).ColorCount, 0);
}

// ---------------------------------------------------------------- QuantizeBitmapColors

TEST(QuantizeBitmapColors, ModeNoneIsATrueColourCopy) {
  TBitmap src = RandomBitmap(5, 4, 1, TPixelFormat::pf32bit);
  std::unique_ptr<TBitmap> r = QuantizeBitmapColors(src, TReductionMode::None, TDitherKind::FloydSteinberg, nullptr, 8);
  ASSERT_EQ(r->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(src.PixelFormat(), TPixelFormat::pf32bit);  // mode 0 leaves the source alone
  // GetPixelColor reads both formats, so the pixels can be compared although one bitmap has four
  // bytes a pixel and the other three.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(r->GetPixelColor(x, y), src.GetPixelColor(x, y));
}

TEST(QuantizeBitmapColors, EveryModeAndKindGivesAPalettedCopy) {
  const TPalette caller({RGBQuad(255, 0, 0), RGBQuad(0, 0, 255), RGBQuad(9, 9, 9)});
  // Kept const and copied for each run, because modes 1 to 9 convert the bitmap they are given to
  // 24 bits.
  const TBitmap original = RandomBitmap(9, 7, 2, TPixelFormat::pf32bit);
  for (int mode = 1; mode <= 9; ++mode) {
    // The palette each mode should put into the colour table.
    TBitmap copy = original;
    TPalette expected;
    switch (mode) {
      case 1: expected = SystemPalette20(); break;
      case 2: expected = ScreenHalftonePalette(); break;
      case 3: expected = FourGreyPalette(); break;
      case 4: expected = BlackWhitePalette(); break;
      case 5: expected = GreyRampPalette(); break;
      case 6: expected = WebSafePalette(); break;
      case 7: {
        TDIBReader reader(copy, TPixelFormat::pf24bit);
        // The first 8 is the number of colours, 2 to the power of the 3 bits passed below; the
        // second is the tree's depth.
        expected = QuantizedPaletteFromReader(reader, 8, 8, false);
        break;
      }
      case 8: expected = OptimizedPaletteFromBitmap(copy, 256, 8, true); break;
      case 9: expected = caller; break;
    }
    for (int kind = 0; kind <= 6; ++kind) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " kind " + std::to_string(kind));
      TBitmap src = original;
      std::unique_ptr<TBitmap> r = QuantizeBitmapColors(src, Mode(mode), Kind(kind), &caller, 3);
      EXPECT_EQ(src.PixelFormat(), TPixelFormat::pf24bit);
      ASSERT_EQ(r->PixelFormat(), TPixelFormat::pf8bit);
      ASSERT_EQ(r->Width(), 9);
      ASSERT_EQ(r->Height(), 7);
      ASSERT_EQ(r->Palette().Count(), 256);
      // The colour table has 256 entries whatever the palette's size, and the unused ones are
      // zero. The pixel loop then makes sure that no index points into that filling.
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(r->Palette()[i], i < expected.Count() ? expected[i] : TRGBQuad{}) << i;
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_LT(IndexAt(*r, x, y), expected.Count());
    }
  }
}

// Covers unknown modes, unknown dither kinds, and mode 9 with a null or an empty palette. The
// answer is a bitmap without pixels, not a null pointer, so callers must test Empty.
TEST(QuantizeBitmapColors, UnusableRequestsGiveAnEmptyBitmap) {
  const TPalette empty;
  const struct {
    int Mode, Kind;
    const TPalette* Palette;
  } cases[] = {{10, 0, nullptr}, {255, 1, nullptr}, {6, 7, nullptr}, {1, 200, nullptr},
               {9, 0, nullptr},  {9, 1, &empty}};
  for (const auto& c : cases) {
    TBitmap src = RandomBitmap(4, 3, 3, TPixelFormat::pf32bit);
    std::unique_ptr<TBitmap> r = QuantizeBitmapColors(src, Mode(c.Mode), Kind(c.Kind), c.Palette, 8);
    ASSERT_TRUE(r) << c.Mode << " " << c.Kind;
    EXPECT_TRUE(r->Empty()) << c.Mode << " " << c.Kind;
    // The source has been converted even though the request was refused, so a caller cannot count
    // on getting its 32-bit picture back unchanged.
    EXPECT_EQ(src.PixelFormat(), TPixelFormat::pf24bit);
  }
  // An empty source cannot make a DIB: the writer's error.
  TBitmap none;
  EXPECT_THROW(QuantizeBitmapColors(none, TReductionMode::WebSafe, TDitherKind::Nearest, nullptr, 8), GIFException);
}

TEST(QuantizeBitmapColors, ExactColoursSpreadNoError) {
  // Only web colours: every kind must give each pixel its own entry.
  std::mt19937 rng(4);
  TBitmap src(11, 6, TPixelFormat::pf24bit);
  std::vector<int> want;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 11; ++x) {
      const int r = int(rng() % 6), g = int(rng() % 6), b = int(rng() % 6);
      // Multiples of 51 are palette colours themselves, so the difference between pixel and match
      // is 0 and there is nothing to pass on to neighbours. A wrong index here means that a kernel
      // invents error.
      SetPixel(src, x, y, 51 * r, 51 * g, 51 * b);
      want.push_back(36 * r + 6 * g + b);
    }
  for (int kind = 0; kind <= 6; ++kind) {
    std::unique_ptr<TBitmap> res = QuantizeBitmapColors(src, TReductionMode::WebSafe, Kind(kind), nullptr, 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 11; ++x) ASSERT_EQ(IndexAt(*res, x, y), want[y * 11 + x]) << kind << " " << x << "," << y;
  }
}

TEST(QuantizeBitmapColors, NearestIgnoresTheWalkOrder) {
  const TBitmap src = RandomBitmap(13, 7, 5);
  const TPalette none;
  TNetscapeColorLookup web(none);
  TGrayScaleLookup grey(none);
  // Both lookups answer from the colour alone. A TFastColorLookup would not do for this
  // comparison, because its cells keep the first answer and so depend on the order of the pixels.
  const struct {
    TReductionMode Mode;
    TColorLookup* Lookup;
  } cases[] = {{TReductionMode::WebSafe, &web}, {TReductionMode::GreyRamp, &grey}};
  for (const auto& c : cases) {
    TBitmap copy = src;
    std::unique_ptr<TBitmap> r = QuantizeBitmapColors(copy, c.Mode, TDitherKind::Nearest, nullptr, 0);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        const uint8_t* p = src.ScanLine(y) + 3 * x;
        int mr, mg, mb;
        EXPECT_EQ(IndexAt(*r, x, y), c.Lookup->MatchColor(p[2], p[1], p[0], mr, mg, mb));
      }
  }
}

// ---------------------------------------------------------------- error diffusion

// Worked by hand from the weights 7, 3, 5, 1 / 16: a 3 x 2 grey 100 in black
// and white. Row 0: 100 -> black (e 100); 100 + 708 div 16 = 144 -> white
// (e -111); 100 + (-769) div 16 = 52 -> black. Row 1, right to left:
// 100 + 157 div 16 = 109 -> black; 100 + 472 div 16 = 129 -> white;
// 100 + (-707) div 16 = 56 -> black.
TEST(ErrorDiffusion, FloydSteinbergByHand) {
  TBitmap src(3, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(src, x, y, 100, 100, 100);
  std::unique_ptr<TBitmap> r = QuantizeBitmapColors(src, TReductionMode::BlackWhite, TDitherKind::FloydSteinberg, nullptr, 0);
  // A grey v weighs 256 v against the limit 32512, so 127 is the last black and 128 the first
  // white. That is why 109 stays black and 129 turns white.
  const int want[2][3] = {{0, 1, 0}, {0, 1, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(IndexAt(*r, x, y), want[y][x]) << x << "," << y;
}

// A reference written straight from the kernel tables: a whole-image error
// plane per channel, serpentine rows, (sum + divisor / 2) div divisor.
struct TRefWeight {
  int Row, Offset, Weight;
};
// Pad is the largest sideways reach of the weights and Rows the largest reach downwards. RefDither
// sizes its error planes by them, so a value too small would make it write outside the planes.
struct TRefKernel {
  TDitherKind Kind;
  int Divisor, Pad, Rows;
  std::vector<TRefWeight> Weights;
};

// In each table the weights add up to the divisor, so the whole error is handed on; for
// Floyd-Steinberg 7 + 3 + 5 + 1 = 16. The list is built once and the reference stays valid.
const std::vector<TRefKernel>& RefKernels() {
  static const std::vector<TRefKernel> k = {
      {TDitherKind::FloydSteinberg, 16, 1, 1, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
      {TDitherKind::Stucki, 42, 2, 2,
       {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
        {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}},
      {TDitherKind::Sierra, 32, 2, 2,
       {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
        {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}},
      {TDitherKind::JarvisJudiceNinke, 48, 2, 2,
       {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
        {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}},
      {TDitherKind::StevensonArce, 200, 3, 3,
       {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12}, {2, 0, 26},
        {2, 2, 12}, {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}},
      {TDitherKind::Burkes, 32, 2, 1,
       {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
  };
  return k;
}

using TRefMatch = int (*)(const int* V, int* M);
// Each matcher returns the palette index and writes the matched colour to m, from which the error
// is taken. Here 150 gives (150 + 3) div 51 = 3 and the colour 153, an error of -3.
int RefWeb(const int* v, int* m) {
  int l[3];
  for (int c = 0; c < 3; ++c) l[c] = (v[c] + 3) / 51, m[c] = 51 * l[c];
  return 36 * l[0] + 6 * l[1] + l[2];
}
// The weights add up to 256, so the shift by 8 keeps the result within 0 to 255.
int RefGrey(const int* v, int* m) {
  const int g = (77 * v[0] + 150 * v[1] + 29 * v[2]) >> 8;
  m[0] = m[1] = m[2] = g;
  return g;
}
// The truth value doubles as the index: 0 is black and 1 is white, the order in BlackWhitePalette.
int RefMono(const int* v, int* m) {
  const bool white = 77 * v[0] + 150 * v[1] + 29 * v[2] > 32512;
  m[0] = m[1] = m[2] = white ? 255 : 0;
  return white;
}

std::vector<int> RefDither(const TBitmap& src, const TRefKernel& k, TRefMatch match) {
  // Padding on both sides takes the error that would leave the picture sideways, and the extra
  // rows below take what falls off the bottom. Those places are never read, so that error is lost
  // at the edges.
  const int w = src.Width(), h = src.Height(), stride = w + 2 * k.Pad;
  std::vector<int> err[3];
  for (auto& e : err) e.assign(size_t(h + k.Rows) * stride, 0);
  std::vector<int> out(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    // Even rows run left to right and odd rows right to left. The same sign mirrors the offsets
    // below, so the weight 7 of Floyd-Steinberg goes to the pixel that comes next in either
    // direction.
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < w; ++i) {
      const int x = dir > 0 ? i : w - 1 - i;
      const uint8_t* p = src.ScanLine(y) + 3 * x;
      // Stored as blue, green, red; turned round because the matchers weigh red first.
      const int in[3] = {p[2], p[1], p[0]};
      int v[3], m[3];
      // The error is divided only when it is used, with half the divisor added and the quotient
      // cut towards zero: (-777 + 8) div 16 = -48. The clamp then discards whatever would leave 0
      // to 255.
      for (int c = 0; c < 3; ++c)
        v[c] = std::clamp(in[c] + (err[c][size_t(y) * stride + x + k.Pad] + k.Divisor / 2) / k.Divisor, 0, 255);
      out[size_t(y) * w + x] = match(v, m);
      // The error is measured from the clamped value, not from the raw sum, so it never exceeds
      // 255 in size and cannot build up from pixel to pixel.
      for (int c = 0; c < 3; ++c)
        for (const TRefWeight& wt : k.Weights)
          err[c][size_t(y + wt.Row) * stride + x + wt.Offset * dir + k.Pad] += (v[c] - m[c]) * wt.Weight;
    }
  }
  return out;
}

TEST(ErrorDiffusion, KernelsMatchTheirTables) {
  const struct {
    TReductionMode Mode;
    TRefMatch Match;
  } matchers[] = {{TReductionMode::BlackWhite, RefMono},
                  {TReductionMode::GreyRamp, RefGrey},
                  {TReductionMode::WebSafe, RefWeb}};
  // Widths 1 and 2 are narrower than the reach of the larger kernels, so error crosses both edges
  // at once. The odd and even heights end the walk in either direction.
  const struct {
    int W, H;
  } sizes[] = {{3, 2}, {4, 3}, {1, 6}, {2, 5}, {13, 9}};
  uint32_t seed = 10;
  for (const auto& sz : sizes) {
    const TBitmap src = RandomBitmap(sz.W, sz.H, seed++);
    for (const auto& m : matchers)
      for (const TRefKernel& k : RefKernels()) {
        SCOPED_TRACE(std::to_string(sz.W) + "x" + std::to_string(sz.H) + " mode " +
                     std::to_string(int(m.Mode)) + " kind " + std::to_string(int(k.Kind)));
        // The call may convert its source, and RefDither must read the same untouched pixels, so
        // the quantizer gets a copy.
        TBitmap copy = src;
        std::unique_ptr<TBitmap> r = QuantizeBitmapColors(copy, m.Mode, k.Kind, nullptr, 0);
        const std::vector<int> want = RefDither(src, k, m.Match);
        for (int y = 0; y < sz.H; ++y)
          for (int x = 0; x < sz.W; ++x) ASSERT_EQ(IndexAt(*r, x, y), want[size_t(y) * sz.W + x]) << x << "," << y;
      }
  }
}

// ---------------------------------------------------------------- octree

TEST(Octree, MergesTheNodeCreatedLast) {
  // Blues 0, 1 share one level-7 node, blues 2, 3 a later one; with room for
  // three colours the later node is merged: 0, 1 and (2 + 3) div 2.
  TBitmap b(4, 1, TPixelFormat::pf24bit);
  for (int x = 0; x < 4; ++x) SetPixel(b, x, 0, 0, 0, x);
  TDIBReader reader(b, TPixelFormat::pf24bit);
  // Three colours at most, and a tree of depth 8, which looks at all eight bits of a channel.
  // Blues 0 and 1 differ in the last bit only, so they part at the deepest level; the fourth
  // colour breaks the limit and forces a merge.
  TColorQuantizer q(3, 8);
  q.AddImage(reader);
  EXPECT_EQ(q.LeafCount(), 3);
  TRGBQuad table[256] = {};
  ASSERT_EQ(q.WriteColorTable(table), 3);
  EXPECT_EQ(table[0], RGBQuad(0, 0, 0));
  EXPECT_EQ(table[1], RGBQuad(0, 0, 1));
  // The average of 2 and 3 is cut to 2, not rounded up to 3.
  EXPECT_EQ(table[2], RGBQuad(0, 0, 2));
}

TEST(Octree, NeverMoreLeavesThanTheLimit) {
  TBitmap b = RandomBitmap(64, 64, 6);
  TDIBReader reader(b, TPixelFormat::pf24bit);
  for (int depth : {8, 4, 1})
    for (int limit : {1, 2, 3, 16, 100, 236, 256}) {
      // A new quantizer for each pair, while the reader is shared: reading the picture does not
      // use it up. The number of entries written must equal the leaf count, or a caller would take
      // the wrong length of the table.
      TColorQuantizer q(limit, depth);
      q.AddImage(reader);
      TRGBQuad table[256] = {};
      EXPECT_LE(q.LeafCount(), limit) << depth << " " << limit;
      EXPECT_EQ(q.WriteColorTable(table), q.LeafCount());
    }
}

TEST(Octree, PaletteSizes) {
  // Three colours in a palette of 16: the colours, then black.
  TBitmap three(6, 2, TPixelFormat::pf24bit);
  const int colours[3][3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) SetPixel(three, x, y, colours[x % 3][0], colours[x % 3][1], colours[x % 3][2]);
  const TPalette p = OptimizedPaletteFromBitmap(three, 16, 8, false);
  ASSERT_EQ(p.Count(), 16);
  // A set, because the order in which the tree writes its colours is not part of what is promised
  // here.
  std::set<TColor> found;
  for (int i = 0; i < 3; ++i) found.insert(QuadToColor(p[i]));
  EXPECT_EQ(found, (std::set<TColor>{RGB(200, 10, 10), RGB(10, 200, 10), RGB(10, 10, 200)}));
  for (int i = 3; i < 16; ++i) EXPECT_EQ(p[i], TRGBQuad{}) << i;

  // With the system colours: 256 entries whatever Colors says, the static
  // colours at both ends and 236 places for the picture.
  TBitmap many = RandomBitmap(40, 40, 7);
  const TPalette s = OptimizedPaletteFromBitmap(many, 16, 8, true);
  ASSERT_EQ(s.Count(), 256);
  // Places 0 to 9 and 246 to 255 hold the twenty static colours, ten at each end, which leaves 10
  // to 245, or 236 places, for the picture.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s[i], SystemPalette20()[i]);
    EXPECT_EQ(s[246 + i], SystemPalette20()[10 + i]);
  }
  int nonBlack = 0;
  for (int i = 10; i < 246; ++i) nonBlack += !(s[i] == TRGBQuad{});
  EXPECT_GT(nonBlack, 200);
  const TPalette s3 = OptimizedPaletteFromBitmap(three, 256, 8, true);
  // The picture's own colours start at place 10 without gaps: three colours fill 10, 11 and 12,
  // and the rest up to 245 stays black.
  for (int i = 10; i < 13; ++i) EXPECT_FALSE(s3[i] == TRGBQuad{}) << i;
  for (int i = 13; i < 246; ++i) EXPECT_EQ(s3[i], TRGBQuad{}) << i;

  // Counts out of range are brought into 1..256; depths into 1..8.
  EXPECT_EQ(OptimizedPaletteFromBitmap(many, 0, 8, false).Count(), 1);
  EXPECT_EQ(OptimizedPaletteFromBitmap(many, -3, 8, false).Count(), 1);
  EXPECT_EQ(OptimizedPaletteFromBitmap(many, 1000, 8, false).Count(), 256);
  EXPECT_EQ(OptimizedPaletteFromBitmap(many, 64, 0, false).Count(), 64);
  EXPECT_EQ(OptimizedPaletteFromBitmap(many, 64, 9, false).Count(), 64);

  // Mode 7 asks for 2^Bits colours, at most 256.
  const struct {
    uint8_t Bits;
    int Entries;
  } bits[] = {{0, 1}, {3, 8}, {8, 256}, {12, 256}, {255, 256}};
  for (const auto& c : bits) {
    TBitmap copy = many;
    std::unique_ptr<TBitmap> r = QuantizeBitmapColors(copy, TReductionMode::Octree, TDitherKind::Nearest, nullptr, c.Bits);
    int top = 0;
    for (int y = 0; y < r->Height(); ++y)
      for (int x = 0; x < r->Width(); ++x) top = std::max(top, IndexAt(*r, x, y));
    EXPECT_LT(top, c.Entries) << int(c.Bits);
  }
}

TEST(Octree, LargeFlatAreaKeepsItsColour) {
  // 8.7 million white pixels: 255 times that no longer fits 32 bits.
  TBitmap b(3000, 2900, TPixelFormat::pf24bit);
  // Filled row by row, because rows may be padded and need not follow one another without gaps.
  for (int y = 0; y < b.Height(); ++y) std::memset(b.ScanLine(y), 255, size_t(b.Width()) * 3);
  // One black pixel gives the tree a second colour. The white sum of a channel is then 8 699 999 *
  // 255 = 2 218 499 745, above the signed 32-bit limit of 2 147 483 647, so a sum held that way
  // would spoil the average.
  SetPixel(b, 0, 0, 0, 0, 0);
  const TPalette p = OptimizedPaletteFromBitmap(b, 2, 8, false);
  ASSERT_EQ(p.Count(), 2);
  EXPECT_TRUE(p[0] == RGBQuad(255, 255, 255) || p[1] == RGBQuad(255, 255, 255));
}

// ---------------------------------------------------------------- through the pixel core

bool RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Returns standard output only. The exit status is not passed on, and a command that fails to
// start gives an empty string, so callers must check that the lines they expect are there.
std::string Capture(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    pclose(f);
  }
  return out;
}

// Most can be lower than Colors: KeepTwoFree leaves 254 of 256, and the web palette has just 216
// entries. Name also becomes part of the file name, so it must be unique and fit for a path.
struct TReduceCase {
  const char* Name;
  int Colors;
  uint8_t Flags;
  int Most;  // distinct colours allowed afterwards
};

// The order matters: files are written, passed on the command line and counted in this order, and
// the results are matched to the cases by position alone.
const TReduceCase kReduceCases[] = {
    {"bw", 2, 0, 2},
    {"16", 16, 0, 16},
    {"16-dither", 16, ReduceFlags::Dither, 16},
    {"64-dither", 64, ReduceFlags::Dither, 64},
    {"256", 256, 0, 256},
    {"256-dither", 256, ReduceFlags::Dither, 256},
    {"254", 256, ReduceFlags::KeepTwoFree, 254},
    {"254-system-dither", 256, ReduceFlags::KeepTwoFree | ReduceFlags::Halftone | ReduceFlags::Dither, 254},
    {"system20", 20, ReduceFlags::SystemColors, 20},
    {"greys", 4, ReduceFlags::Grey | ReduceFlags::Dither, 4},
    {"web", 256, ReduceFlags::WebSafe, 216},
    {"halftone", 256, ReduceFlags::Halftone, 256},
};

// Reduces a colourful fixture per case and writes it as PPM; answers the
// quoted file names.
std::string ReduceAndWrite() {
  InstallImageFormatServices();
  std::string files;
  for (const TReduceCase& c : kReduceCases) {
    // The ramps below replace the upper 40 rows; the lower 40 stay noise. Their values run up to 2
    // * 119 = 238 and 6 * 39 = 234 and down to 17, so none wraps.
    TBitmap b = RandomBitmap(120, 80, 99);
    // Smooth ramps as well as noise, so the palette has structure to find.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) SetPixel(b, x, y, 2 * x, 6 * y, 255 - 2 * x);
    ReduceColorCount24(&b, c.Colors, c.Flags, nullptr);
    // The checks here use EXPECT, since ASSERT returns without a value and would not compile in a
    // function that answers a string.
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit) << c.Name;
    EXPECT_LE(CountColors24(b), c.Most) << c.Name;
    const std::filesystem::path file =
        std::filesystem::path(BRW_TEST_OUTPUT_DIR) / (std::string("reduced-") + c.Name + ".ppm");
    EXPECT_TRUE(WritePpm(file, b));
    // Each name brings its own leading space and quotes, so the list can be put straight behind a
    // command.
    files += " '" + file.string() + "'";
  }
  return files;
}

TEST(ReduceColorCount24, RealQuantizerKeepsTheLimit) {
  InstallImageFormatServices();
  for (const TReduceCase& c : kReduceCases) {
    TBitmap b = RandomBitmap(120, 80, 99);
    ReduceColorCount24(&b, c.Colors, c.Flags, nullptr);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit) << c.Name;
    EXPECT_LE(CountColors24(b), c.Most) << c.Name;
    // The lower bound catches a picture that has collapsed into one colour, which would pass any
    // upper limit.
    EXPECT_GE(CountColors24(b), 2) << c.Name;
  }
  // Two colours are black and white, whatever the flags.
  TBitmap b = RandomBitmap(50, 50, 8);
  ReduceColorCount24(&b, 2, ReduceFlags::WebSafe | ReduceFlags::Dither, nullptr);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      const TColor c = b.GetPixelColor(x, y);
      ASSERT_TRUE(c == clBlack || c == clWhite) << x << "," << y;
    }
  // The caller's palette is used as given.
  TBitmap p = RandomBitmap(30, 30, 9);
  const TPalette three({RGBQuad(255, 0, 0), RGBQuad(0, 255, 0), RGBQuad(0, 0, 255)});
  // Colors says 256, but the palette given has three entries, and dithering may mix only those.
  ReduceColorCount24(&p, 256, ReduceFlags::CallerPalette | ReduceFlags::Dither, &three);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const TColor c = p.GetPixelColor(x, y);
      ASSERT_TRUE(c == clRed || c == clLime || c == clBlue) << x << "," << y;
    }
}

TEST(ReduceColorCount24, ImageMagickCountsWithinTheLimit) {
  if (!RunQuiet("test -x /usr/bin/identify")) GTEST_SKIP() << "ImageMagick (/usr/bin/identify) is not installed";
  const std::string files = ReduceAndWrite();
  // The format %k prints the number of distinct colours. The doubled backslash leaves \n for
  // identify to turn into a line break, which gives one line for each file.
  const std::string got = Capture("/usr/bin/identify -format '%k\\n'" + files);
  size_t pos = 0;
  for (const TReduceCase& c : kReduceCases) {
    const size_t end = got.find('\n', pos);
    // A missing line means that the program stopped early or could not read a file; its whole
    // output is then shown.
    ASSERT_NE(end, std::string::npos) << got;
    const int n = std::atoi(got.substr(pos, end - pos).c_str());
    EXPECT_GE(n, 2) << c.Name;
    EXPECT_LE(n, c.Most) << c.Name;
    pos = end + 1;
  }
}

TEST(ReduceColorCount24, PillowCountsWithinTheLimit) {
  if (!RunQuiet("/usr/bin/python3 -c 'import PIL'"))
    GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed (python3-pil)";
  const std::string files = ReduceAndWrite();
  std::string limits;
  // Python accepts the comma after the last number. The limits are paired with the file names by
  // position, so both must follow the table's order.
  for (const TReduceCase& c : kReduceCases) limits += std::to_string(c.Most) + ",";
  // getcolors(n) answers None when there are more than n colours.
  const std::string got = Capture(
      "/usr/bin/python3 -c 'import sys; from PIL import Image\n"
      "limits = [" + limits + "]\n"
      "for n, f in zip(limits, sys.argv[1:]):\n"
      "  c = Image.open(f).getcolors(n)\n"
      "  print(-1 if c is None else len(c))'" + files);
  size_t pos = 0;
  for (const TReduceCase& c : kReduceCases) {
    const size_t end = got.find('\n', pos);
    ASSERT_NE(end, std::string::npos) << got;
    const int n = std::atoi(got.substr(pos, end - pos).c_str());
    // Going over the limit prints -1, which fails this same check, so no separate upper bound is
    // needed.
    EXPECT_GE(n, 2) << c.Name << " (-1: more than " << c.Most << ")";
    pos = end + 1;
  }
}

}  // namespace
