#include "document/paint/PaintKernels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pixel/ColorUtils.h"
#include "pixel/LayerMerge.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"

namespace fs = std::filesystem;

namespace {

TBitmap Flat(int w, int h, uint8_t v) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) std::fill_n(b.ScanLine(y), size_t(w) * 3, v);
  return b;
}

TBitmap Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) b.ScanLine(y)[x] = uint8_t(rng());
  return b;
}

const uint8_t* Px(const TBitmap& b, int x, int y) { return b.ScanLine(y) + size_t(x) * 3; }

bool SameBytes(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + size_t(a.Width()) * 3, b.ScanLine(y))) return false;
  return true;
}

const TRect kAll = Rect(-100000, -100000, 100000, 100000);

// Weight tables for R = 20, read back through real stamps: black painted
// over white at full pressure leaves 255 - t, t the falloff weight in 1/255.
TEST(PaintKernels, FalloffTablesForRadius20) {
  struct Case {
    int dx, dy, airbrush, clone;  // expected weights; -1: pixel untouched
  };
  // IntDistance(12, 12) is 17; airbrush Ri = 5 ramps over 15, clone Ri = 6 over 14.
  const Case cases[] = {{0, 0, 255, 255},    {5, 0, 255, 255},  {0, 6, 238, 255},  {7, 0, 221, 236},
                        {10, 0, 170, 182},   {12, 12, 51, 54},  {19, 0, 17, 18},   {20, 0, -1, -1},
                        {-15, -14, -1, -1}};
  TBitmap air = Flat(41, 41, 255), clone = Flat(41, 41, 255);
  AirbrushStamp(air, nullptr, 20, 20, 20, 100, clBlack, 0, kAll, false);
  const TBitmap black = Flat(41, 41, 0);
  CloneStamp(black, nullptr, clone, nullptr, 20, 20, 20, 0, 0, 100, kAll, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.dx << ", " << c.dy << ")");
    EXPECT_EQ(255 - Px(air, 20 + c.dx, 20 + c.dy)[0], c.airbrush < 0 ? 0 : c.airbrush);
    EXPECT_EQ(255 - Px(clone, 20 + c.dx, 20 + c.dy)[1], c.clone < 0 ? 0 : c.clone);
  }
  // "Précis" keeps full strength out to the radius.
  TBitmap precise = Flat(41, 41, 255);
  CloneStamp(black, nullptr, precise, nullptr, 20, 20, 20, 0, 0, 100, kAll, true);
  EXPECT_EQ(Px(precise, 39, 20)[0], 0);
  EXPECT_EQ(Px(precise, 40, 20)[0], 255);
}

// The exact 3 x 3 mean (sum div 9) from numpy, inside the inner quarter
// radius at strength 100; nothing changes at the radius and beyond.
TEST(PaintKernels, BlurStampMatchesNumpyMeanInsideInnerRadius) {
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "numpy for /usr/bin/python3 is not installed";
  const int W = 48, H = 40, X = 22, Y = 19, R = 17;
  const TBitmap original = Noise(W, H, 11);
  const fs::path dir = fs::temp_directory_path() / ("brw-blur-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream raw(dir / "in.raw", std::ios::binary);
    for (int y = 0; y < H; ++y) raw.write(reinterpret_cast<const char*>(original.ScanLine(y)), W * 3);
  }
  const std::string script =
      "import numpy as np\n"
      "a = np.fromfile('" + (dir / "in.raw").string() + "', dtype=np.uint8).reshape(" + std::to_string(H) +
      ", " + std::to_string(W) + ", 3).astype(np.int64)\n"
      "s = sum(np.roll(np.roll(a, dy, 0), dx, 1) for dy in (-1, 0, 1) for dx in (-1, 0, 1))\n"
      "(s // 9).astype(np.uint8).tofile('" + (dir / "mean.raw").string() + "')\n";
  std::ofstream(dir / "mean.py") << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "mean.py").string() + "'").c_str()), 0);
  std::vector<uint8_t> mean(size_t(W) * H * 3);
  std::ifstream(dir / "mean.raw", std::ios::binary).read(reinterpret_cast<char*>(mean.data()), mean.size());
  fs::remove_all(dir);

  TBitmap b = original;
  BlurStamp(b, X, Y, R, 100, kAll);
  int inner = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int d = IntDistance(x, y, X, Y);
      for (int c = 0; c < 3; ++c) {
        if (d <= R / 4) {
          ASSERT_EQ(Px(b, x, y)[c], mean[(size_t(y) * W + x) * 3 + c]) << x << ", " << y;
        } else if (d >= R) {
          ASSERT_EQ(Px(b, x, y)[c], Px(original, x, y)[c]) << x << ", " << y;
        }
      }
      inner += d <= R / 4;
    }
  EXPECT_GT(inner, 20);
  // Strength below 1 does nothing; above 100 is 100.
  TBitmap weak = original, strong = original, full = original;
  BlurStamp(weak, X, Y, R, 0, kAll);
  EXPECT_TRUE(SameBytes(weak, original));
  BlurStamp(strong, X, Y, R, 250, kAll);
  BlurStamp(full, X, Y, R, 100, kAll);
  EXPECT_TRUE(SameBytes(strong, full));
}

// Every round kernel leaves the layer alone when its box misses the clip
// rectangle, and paints only inside the clip when the box crosses it.
TEST(PaintKernels, StampsStayInsideTheClipRectangle) {
  const TBitmap source = Noise(60, 60, 3);
  const TBitmap pattern = Noise(7, 5, 4);
  const TBitmap black = Flat(60, 60, 0);
  const auto run = [&](int kernel, TBitmap& dst, TBitmap* alpha, TRect clip) {
    switch (kernel) {
      case 0: BlurStamp(dst, 30, 30, 12, 100, clip); break;
      case 1: SmudgeStamp(dst, alpha, 30, 30, 12, 100, 1, -1, clip); break;
      case 2: CloneStamp(black, nullptr, dst, alpha, 30, 30, 12, 0, 0, 100, clip, false); break;
      case 3: PatternStamp(pattern, nullptr, dst, alpha, 30, 30, 12, 100, clip, false); break;
      case 4: AirbrushStamp(dst, alpha, 30, 30, 12, 100, clRed, 0, clip, false); break;
      case 5: ArtBrushStamp(dst, black, 30, 30, 12, 100, 9, clip, clBlack, clWhite); break;
    }
  };
  for (int kernel = 0; kernel < 6; ++kernel) {
    SCOPED_TRACE(kernel);
    TBitmap dst = source, alpha = Flat(60, 60, 0);
    run(kernel, dst, &alpha, Rect(0, 0, 17, 60));  // box spans 18..42
    EXPECT_TRUE(SameBytes(dst, source));
    run(kernel, dst, &alpha, Rect(30, 0, 60, 60));
    bool changedRight = false, changedLeft = false;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool diff = !std::equal(Px(dst, x, y), Px(dst, x, y) + 3, Px(source, x, y));
        (x < 30 ? changedLeft : changedRight) |= diff;
      }
    EXPECT_TRUE(changedRight);
    EXPECT_FALSE(changedLeft);
  }
}

TEST(PaintKernels, CloneStampSourceRules) {
  const TBitmap src = Noise(20, 20, 5);
  // Reading beyond the source's edge leaves those pixels unchanged.
  TBitmap dst = Flat(40, 40, 200);
  CloneStamp(src, nullptr, dst, nullptr, 15, 15, 10, 10, 0, 100, kAll, true);
  EXPECT_EQ(Px(dst, 15, 15)[0], 200);        // source column 25: outside
  EXPECT_EQ(Px(dst, 8, 15)[0], Px(src, 18, 15)[0]);  // source column 18: inside
  // With a source mask the weight scales by its opacity; 255 keeps the pixel.
  TBitmap mask = Flat(20, 20, 255);
  for (int x = 0; x < 10; ++x) std::fill_n(mask.ScanLine(5) + x * 3, 3, uint8_t(0));
  TBitmap masked = Flat(20, 20, 200);
  CloneStamp(src, &mask, masked, nullptr, 5, 5, 4, 0, 0, 100, kAll, true);
  EXPECT_EQ(Px(masked, 5, 5)[1], Px(src, 5, 5)[1]);
  EXPECT_EQ(Px(masked, 5, 4)[1], 200);
  // A transparent key colour is never copied.
  TBitmap keyed = Flat(20, 20, 0);
  keyed.ScanLine(5)[17] = 255;  // pixel (5, 5) red: bytes B, G, R = 0, 0, 255
  keyed.SetTransparentColor(clRed);
  keyed.SetTransparent(true);
  TBitmap onto = Flat(20, 20, 90);
  CloneStamp(keyed, nullptr, onto, nullptr, 5, 5, 3, 0, 0, 100, kAll, true);
  EXPECT_EQ(Px(onto, 5, 5)[2], 90);
  EXPECT_EQ(Px(onto, 6, 5)[2], 0);
  // On a transparent layer with alpha the copy takes the colour and alpha t.
  TBitmap layer = Flat(20, 20, 9), alpha = Flat(20, 20, 255);
  CloneStamp(src, nullptr, layer, &alpha, 10, 10, 9, 0, 0, 60, kAll, false);
  EXPECT_EQ(Px(layer, 10, 10)[0], Px(src, 10, 10)[0]);
  EXPECT_EQ(Px(alpha, 10, 10)[0], 255 - 60 * 255 / 100);
  EXPECT_EQ(Px(alpha, 10, 10)[2], Px(alpha, 10, 10)[0]);
}

TEST(PaintKernels, PatternTilesFromTheLayerOrigin) {
  const TBitmap pattern = Noise(7, 5, 8);
  TBitmap dst = Flat(30, 30, 0);
  PatternStamp(pattern, nullptr, dst, nullptr, 15, 15, 6, 100, kAll, true);
  for (const TPoint p : {Point(15, 15), Point(10, 13), Point(20, 17)})
    EXPECT_TRUE(std::equal(Px(dst, p.X, p.Y), Px(dst, p.X, p.Y) + 3, Px(pattern, p.X % 7, p.Y % 5)));
}

TEST(PaintKernels, SmudgeDragsOnlyWhenMoving) {
  // Left half black, right half white; a stamp on the edge.
  TBitmap edge = Flat(40, 20, 255);
  for (int y = 0; y < 20; ++y) std::fill_n(edge.ScanLine(y), 20 * 3, uint8_t(0));
  TBitmap still = edge;
  SmudgeStamp(still, nullptr, 20, 10, 8, 100, 0, 0, kAll);
  EXPECT_TRUE(SameBytes(still, edge));  // the first step of a stroke moves nothing
  TBitmap moved = edge;
  SmudgeStamp(moved, nullptr, 20, 10, 8, 100, -3, 0, kAll);  // came from the left
  EXPECT_LT(Px(moved, 20, 10)[0], 255);   // black dragged over the edge
  EXPECT_EQ(Px(moved, 16, 10)[0], 0);
  TBitmap none = edge;
  SmudgeStamp(none, nullptr, 20, 10, 8, 0, -3, 0, kAll);
  EXPECT_TRUE(SameBytes(none, edge));
}

// The smudge rule pixel by pixel, as written: the copy of the shifted box,
// then each disc pixel moved toward the copy's pixel (clamped) by its
// falloff weight, colour and alpha alike.
void PlainSmudge(TBitmap& Dst, TBitmap* Alpha, int X, int Y, int R, int Pressure, int DX, int DY, TRect Clip) {
  if (Pressure <= 0 || R <= 0) return;
  Pressure = std::min(Pressure, 100);
  const TRect box = StampBox(Dst, X, Y, R, Clip);
  if (box.IsEmpty()) return;
  const int sx = (DX > 0) - (DX < 0), sy = (DY > 0) - (DY < 0);
  TRect shifted = box, src, clip;
  OffsetRect(shifted, sx, sy);
  IntersectRect(clip, Clip, Rect(0, 0, Dst.Width(), Dst.Height()));
  if (!IntersectRect(src, shifted, clip)) return;
  const auto copyOf = [&](const TBitmap& b) {
    TBitmap t(src.Width(), src.Height(), TPixelFormat::pf24bit);
    for (int y = 0; y < src.Height(); ++y)
      std::copy_n(Px(b, src.Left, src.Top + y), size_t(src.Width()) * 3, t.ScanLine(y));
    return t;
  };
  const TBitmap tmp = copyOf(Dst);
  const TBitmap tmpA = Alpha ? copyOf(*Alpha) : TBitmap{};
  for (int j = box.Top; j < box.Bottom; ++j)
    for (int i = box.Left; i < box.Right; ++i) {
      const int d = IntDistance(X, Y, i, j);
      if (d >= R) continue;
      const int w = FalloffWeight(d, R, R / 3, Pressure);
      const int tx = std::clamp(i + sx - box.Left, 0, src.Width() - 1);
      const int ty = std::clamp(j + sy - box.Top, 0, src.Height() - 1);
      for (int c = 0; c < 3; ++c) {
        uint8_t* p = Dst.ScanLine(j) + 3 * i + c;
        *p = uint8_t(*p + w * (Px(tmp, tx, ty)[c] - *p) / 100);
        if (Alpha) {
          uint8_t* a = Alpha->ScanLine(j) + 3 * i + c;
          *a = uint8_t(*a + w * (Px(tmpA, tx, ty)[c] - *a) / 100);
        }
      }
    }
}

// The smudge stamp gives the plain rule's bytes for every step direction,
// radius, pressure, position (inside, across the edges, outside) and clip,
// with and without an alpha plane, stamp after stamp on the same picture.
TEST(PaintKernels, SmudgeStampMatchesThePlainRule) {
  std::mt19937 rng(61);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    const int w = pick(1, 90), h = pick(1, 70);
    TBitmap fast = Noise(w, h, unsigned(round)), plain = fast;
    TBitmap fastA = Noise(w, h, unsigned(round) + 1000), plainA = fastA;
    const bool withAlpha = round % 3 != 0;
    const TRect clip = round % 4 == 0 ? Rect(pick(-5, w / 2), pick(-5, h / 2), pick(w / 2, w + 5), pick(h / 2, h + 5))
                                      : kAll;
    const int R = round % 7 == 0 ? pick(1, 3) : pick(1, 60);
    const int pressure = std::array{0, 1, 37, 99, 100, 160}[size_t(round % 6)];
    for (int stamp = 0; stamp < 4; ++stamp) {
      const int X = pick(-R, w + R), Y = pick(-R, h + R), DX = pick(-3, 3), DY = pick(-3, 3);
      SCOPED_TRACE(testing::Message() << "round " << round << " stamp " << stamp << " R " << R << " at " << X
                                      << "," << Y << " step " << DX << "," << DY << " pressure " << pressure);
      SmudgeStamp(fast, withAlpha ? &fastA : nullptr, X, Y, R, pressure, DX, DY, clip);
      PlainSmudge(plain, withAlpha ? &plainA : nullptr, X, Y, R, pressure, DX, DY, clip);
      ASSERT_TRUE(SameBytes(fast, plain));
      ASSERT_TRUE(SameBytes(fastA, plainA));
    }
  }
}

// The clone rule pixel by pixel, as written: each disc pixel whose source
// pixel lies inside the source takes it with the falloff weight in 1/255,
// scaled by the source mask's opacity or zero on the key colour, merged
// through the layer's alpha when it has one.
void PlainClone(const TBitmap& Src, const TBitmap* SrcMask, TBitmap& Dst, TBitmap* Alpha, int X, int Y, int R,
                int DX, int DY, int Pressure, TRect Clip, bool Precise) {
  if (Pressure <= 0 || R <= 0) return;
  const TRect box = StampBox(Dst, X, Y, R, Clip);
  const bool maskMode = SrcMask && !SrcMask->Empty();
  const bool keyMode = !maskMode && Src.Transparent();
  const TPixel24 key = ColorToPixel24(Src.TransparentColor());
  const int t0 = std::min(Pressure, 100) * 255 / 100;
  for (int j = box.Top; j < box.Bottom; ++j)
    for (int i = box.Left; i < box.Right; ++i) {
      const int si = i + DX, sj = j + DY, d = IntDistance(X, Y, i, j);
      if (si < 0 || sj < 0 || si >= Src.Width() || sj >= Src.Height() || d >= R) continue;
      int t = FalloffWeight(d, R, Precise ? R : R / 3, t0);
      const TPixel24 c = reinterpret_cast<const TPixel24*>(Src.ScanLine(sj))[si];
      if (maskMode) t = t * (255 - Px(*SrcMask, si, sj)[0]) / 255;
      else if (keyMode && c == key) t = 0;
      TPixel24& p = reinterpret_cast<TPixel24*>(Dst.ScanLine(j))[i];
      if (Alpha) MergePixelIntoMaskedLayer(p, Alpha->ScanLine(j) + 3 * i, t, c);
      else if (t > 0) BlendPixelWeight(p, t, c);
    }
}

// The clone stamp gives the plain rule's bytes with and without a source
// mask, a key colour or a layer alpha, for offsets that reach past every
// edge of the source, any clip, pressure and "Précis".
TEST(PaintKernels, CloneStampMatchesThePlainRule) {
  std::mt19937 rng(62);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    const int w = pick(1, 80), h = pick(1, 60), sw = pick(1, 80), sh = pick(1, 60);
    TBitmap src = Noise(sw, sh, unsigned(round) + 7);
    // Quantised so the key colour really occurs.
    if (round % 3 == 2) {
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw * 3; ++x) src.ScanLine(y)[x] = src.ScanLine(y)[x] & 0x80 ? 255 : 0;
      src.SetTransparentColor(clRed);
      src.SetTransparent(true);
    }
    const TBitmap srcMask = Noise(sw, sh, unsigned(round) + 2000);
    const bool withMask = round % 3 == 1, withAlpha = round % 2 == 0, precise = round % 5 == 0;
    TBitmap fast = Noise(w, h, unsigned(round)), plain = fast;
    TBitmap fastA = Noise(w, h, unsigned(round) + 1000), plainA = fastA;
    const TRect clip = round % 4 == 0 ? Rect(pick(-5, w / 2), pick(-5, h / 2), pick(w / 2, w + 5), pick(h / 2, h + 5))
                                      : kAll;
    const int R = pick(1, 50);
    const int pressure = std::array{0, 1, 37, 99, 100, 160}[size_t(round % 6)];
    for (int stamp = 0; stamp < 3; ++stamp) {
      const int X = pick(-R, w + R), Y = pick(-R, h + R), DX = pick(-w - 20, sw + 20), DY = pick(-h - 20, sh + 20);
      SCOPED_TRACE(testing::Message() << "round " << round << " stamp " << stamp << " R " << R << " at " << X
                                      << "," << Y << " offset " << DX << "," << DY);
      CloneStamp(src, withMask ? &srcMask : nullptr, fast, withAlpha ? &fastA : nullptr, X, Y, R, DX, DY, pressure,
                 clip, precise);
      PlainClone(src, withMask ? &srcMask : nullptr, plain, withAlpha ? &plainA : nullptr, X, Y, R, DX, DY, pressure,
                 clip, precise);
      ASSERT_TRUE(SameBytes(fast, plain));
      ASSERT_TRUE(SameBytes(fastA, plainA));
    }
  }
}

TEST(PaintKernels, AirbrushDispersion) {
  const int R = 30;
  TBitmap solid = Flat(61, 61, 255);
  AirbrushStamp(solid, nullptr, 30, 30, R, 100, clBlack, 0, kAll, false);
  int inside = 0, painted = 0;
  TBitmap sparse = Flat(61, 61, 255);
  SetRandSeed(1234);
  AirbrushStamp(sparse, nullptr, 30, 30, R, 100, clBlack, 20, kAll, false);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 61; ++x) {
      if (IntDistance(x, y, 30, 30) >= R) continue;
      ++inside;
      EXPECT_LT(Px(solid, x, y)[0], 255);  // dispersion 0: a solid disc
      painted += Px(sparse, x, y)[0] != 255;
    }
  EXPECT_GT(painted, inside / 40);
  EXPECT_LT(painted, inside / 10);
  TBitmap none = Flat(20, 20, 255);
  AirbrushStamp(none, nullptr, 10, 10, 5, 100, clBlack, -1, kAll, false);
  AirbrushStamp(none, nullptr, 10, 10, 5, 0, clBlack, 0, kAll, false);
  EXPECT_TRUE(SameBytes(none, Flat(20, 20, 255)));
}

TEST(PaintKernels, RainbowColours) {
  SetRainbowCounter(0);
  EXPECT_EQ(NextRainbowColor(), HSVToColor(1, 255, 255));  // nearly pure red
  EXPECT_EQ(RainbowCounter(), 1);
  SetRainbowCounter(359);
  EXPECT_EQ(NextRainbowColor(), HSVToColor(0, 255, 255));
  // A rainbow airbrush stamp takes one colour for the whole stamp.
  SetRainbowCounter(0);
  TBitmap b = Flat(9, 9, 0);
  AirbrushStamp(b, nullptr, 4, 4, 4, 100, clNone, 0, kAll, false);
  EXPECT_EQ(RainbowCounter(), 1);
  EXPECT_EQ(b.GetPixelColor(4, 4), HSVToColor(1, 255, 255));
}

TEST(PaintKernels, BrushTips) {
  struct Case {
    int kind, radius;
  };
  for (const Case c : {Case{0, 0}, Case{0, 5}, Case{1, 3}, Case{1, 20}, Case{1, 25}, Case{2, 6}, Case{2, 30},
                       Case{3, 10}, Case{3, 45}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " radius " << c.radius);
    TBitmap tip;
    MakeBrushTip(tip, c.kind, c.radius);
    ASSERT_EQ(tip.Width(), 2 * c.radius + 1);
    ASSERT_EQ(tip.Height(), 2 * c.radius + 1);
    for (int y = 0; y < tip.Height(); ++y)
      for (int x = 0; x < tip.Width(); ++x)
        ASSERT_TRUE(Px(tip, x, y)[0] == Px(tip, x, y)[1] && Px(tip, x, y)[1] == Px(tip, x, y)[2]);
    const int r = c.radius;
    if (c.kind == 0) {
      EXPECT_EQ(Px(tip, 0, 0)[0], 0);
      EXPECT_EQ(Px(tip, 2 * r, 2 * r)[0], 0);
    } else if (r >= 5) {
      EXPECT_LT(Px(tip, r, r)[0], 128);  // dark middle
      EXPECT_GT(Px(tip, 2 * r, 2 * r)[0], 200);  // light corner off the disc and the diagonal
      if (c.kind == 2) {
        EXPECT_GT(Px(tip, 0, 0)[0], 200);
      }
    }
  }
}

// The paper grains: grey pictures of their sizes, the same for one seed,
// painting through them leaves the paper showing here and there; charcoal
// paints darker than pastel.
TEST(PaintKernels, PaperTextures) {
  double means[2] = {0, 0};
  for (const bool charcoal : {false, true}) {
    SCOPED_TRACE(charcoal ? "charcoal" : "pastel");
    SetRandSeed(5);
    TBitmap t;
    MakePaperTexture(t, charcoal, false);
    const int side = charcoal ? 32 : 96;
    ASSERT_EQ(t.Width(), side);
    ASSERT_EQ(t.Height(), side);
    SetRandSeed(5);
    TBitmap again;
    MakePaperTexture(again, charcoal, false);
    EXPECT_TRUE(SameBytes(t, again));
    int lo = 255, hi = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint8_t* p = Px(t, x, y);
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
        lo = std::min<int>(lo, p[0]);
        hi = std::max<int>(hi, p[0]);
      }
    EXPECT_LT(lo, 60);
    EXPECT_GT(hi, 150);
    // Black through a full square tip and the grain onto white.
    TBitmap tip = Flat(40, 40, 0), dst = Flat(40, 40, 255);
    StampColor(tip, clBlack, dst, nullptr, 0, 0, 100, kAll, &t);
    long sum = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) sum += Px(dst, x, y)[0];
    means[charcoal] = sum / 1600.0;
    EXPECT_GT(means[charcoal], 10);
    EXPECT_LT(means[charcoal], 200);
  }
  EXPECT_LT(means[1], means[0]);
}

TEST(PaintKernels, TwoToneColours) {
  struct Case {
    TColor fg, bg, dark, light;
  };
  const Case cases[] = {
      {clBlack, clWhite, clBlack, clWhite},
      {clWhite, clBlack, clBlack, clWhite},  // exchanged: the background is darker
      {RGB(200, 200, 200), RGB(250, 250, 250), RGB(100, 100, 100), RGB(250, 250, 250)},  // dark too bright
      {RGB(10, 10, 10), RGB(40, 40, 40), RGB(10, 10, 10), RGB(147, 147, 147)},  // light too dark
  };
  for (const Case& c : cases) {
    TColor dark, light;
    TwoToneColors(c.fg, c.bg, dark, light);
    EXPECT_EQ(dark, c.dark);
    EXPECT_EQ(light, c.light);
  }
}

// Every art effect changes only the stamp's disc, and reads the stroke's
// start picture (except "Teinte", which reads the layer as it is).
TEST(PaintKernels, ArtBrushEffects) {
  const TBitmap start = Noise(50, 50, 21);
  for (int mode = 0; mode < ArtBrushModeCount; ++mode) {
    SCOPED_TRACE(mode);
    TBitmap dst = start;
    ArtBrushStamp(dst, start, 25, 25, 12, 100, mode, kAll, clBlue, clYellow);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x)
        if (IntDistance(x, y, 25, 25) >= 12) {
          ASSERT_TRUE(std::equal(Px(dst, x, y), Px(dst, x, y) + 3, Px(start, x, y))) << x << ", " << y;
        }
  }
  // "Gris" at the centre: the grey of the start picture, not of the layer.
  TBitmap dst = Flat(50, 50, 0);
  ArtBrushStamp(dst, start, 25, 25, 12, 100, 9, kAll, clBlack, clWhite);
  TBitmap grey = start;
  GrayscaleRect24(grey, Rect(13, 13, 38, 38));
  EXPECT_TRUE(std::equal(Px(dst, 25, 25), Px(dst, 25, 25) + 3, Px(grey, 25, 25)));
  TBitmap none = start;
  ArtBrushStamp(none, start, 25, 25, 12, 0, 9, kAll, clBlack, clWhite);
  EXPECT_TRUE(SameBytes(none, start));
}

}  // namespace
