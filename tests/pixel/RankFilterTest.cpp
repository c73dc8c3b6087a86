// Minimum, maximum and median filters of the convolution unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "pixel/Convolution.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// The sum runs from 0 to 765. Minimum and maximum compare it directly, while the medians divide it
// by 3 to get a level from 0 to 255, which indexes their 256-entry histograms.
int Sum(TPixel24 p) { return p.B + p.G + p.R; }

// Full-range noise, or few values with many equal sums and levels, where
// the tie rules decide.
TBitmap RandomBitmap(int w, int h, std::mt19937& rng, bool fewValues) {
  // These nine colours have just two sums, 3 and 6, so they fall on levels 1 and 2. Nearly every
  // window then holds different colours that tie, and a filter that picks the wrong one of them
  // fails the comparison.
  static constexpr TPixel24 kTies[] = {{0, 1, 2}, {2, 1, 0}, {1, 1, 1}, {3, 0, 0}, {0, 0, 3},
                                       {2, 2, 2}, {1, 2, 3}, {3, 2, 1}, {5, 0, 1}};
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPx(b, x, y, fewValues ? kTies[rng() % std::size(kTies)] : UnpackPixel24(uint32_t(rng())));
  return b;
}

TBitmap RandomGrey(int w, int h, std::mt19937& rng) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  // Roughly a quarter of the pixels are noise and the rest follow a ramp that wraps at 256. With
  // equal channels the sum is three times the grey value, so ranking by sum and ranking by value
  // agree.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPx(b, x, y, Grey(uint8_t(rng() % 4 == 0 ? rng() : (x * 7 + y * 3) % 256)));
  return b;
}

::testing::AssertionResult SamePixels(const TBitmap& actual, const TBitmap& expected) {
  // The loop covers the size of actual, so expected must be at least as large. Pixels outside a
  // filtered rectangle are compared too, which catches writes beyond it.
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      const TPixel24 a = Px(actual, x, y), e = Px(expected, x, y);
      if (!(a == e))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int(a.B) << "," << int(a.G) << ","
               << int(a.R) << ", expected " << int(e.B) << "," << int(e.G) << "," << int(e.R);
    }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// The filters straight from their definitions: every window scanned in
// order, rows then columns, positions clamped into the rectangle.

template <class F>
TBitmap ForEachWindow(const TBitmap& in, int r, TRect rect, F&& pixel) {
  // Windows read from in and results go to out, so no window sees an already filtered neighbour.
  // Pixels outside the rectangle keep their source value.
  TBitmap out = in;
  // Clipping also puts reversed corners in order. If nothing is left, the result is the unchanged
  // copy.
  if (!ClipRectToGraphic(rect, in)) return out;
  std::vector<TPixel24> window;
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x) {
      window.clear();
      // Clamping to the rectangle, not to the image, keeps outside pixels from having influence,
      // and the window always has (2r + 1) squared entries. With radius 5 and a rectangle starting
      // at row 15, the window of a pixel in row 15 asks for rows 10 to 20 and takes row 15 six
      // times.
      for (int ky = -r; ky <= r; ++ky)
        for (int kx = -r; kx <= r; ++kx)
          window.push_back(Px(in, std::clamp(x + kx, rect.Left, rect.Right - 1),
                              std::clamp(y + ky, rect.Top, rect.Bottom - 1)));
      SetPx(out, x, y, pixel(Px(in, x, y), window));
    }
  return out;
}

// The strict comparisons replace best only by a pixel that is really smaller or larger, so among
// equal sums the first in scan order wins: the upper one, then the left one. The radius must not
// be negative, since w[0] needs a non-empty window.
TBitmap NaiveMinMax(const TBitmap& in, int r, TRect rect, bool maximum) {
  return ForEachWindow(in, r, rect, [&](TPixel24, const std::vector<TPixel24>& w) {
    TPixel24 best = w[0];
    for (const TPixel24& p : w)
      if (maximum ? Sum(p) > Sum(best) : Sum(p) < Sum(best)) best = p;
    return best;
  });
}

// Moves old towards m by strength percent; above 100 it overshoots and the clamp catches the
// excess. The division truncates towards zero: from 10 to 9 at strength 50 the step is -50 / 100 =
// 0, so the value stays 10.
uint8_t Mix(int old, int m, int strength) {
  return uint8_t(std::clamp(old + strength * (m - old) / 100, 0, 255));
}

// strength 0: the median pixel as it is.
TBitmap NaiveMedian(const TBitmap& in, int r, TRect rect, int strength, int threshold) {
  return ForEachWindow(in, r, rect, [&](TPixel24 old, const std::vector<TPixel24>& w) {
    // One pass counts the levels and remembers a pixel for each. Later pixels overwrite earlier
    // ones, so a level is represented by its last pixel in scan order, the opposite of the tie
    // rule in NaiveMinMax.
    int count[256] = {};
    TPixel24 last[256];
    for (const TPixel24& p : w) {
      ++count[Sum(p) / 3];
      last[Sum(p) / 3] = p;
    }
    // The level is the first at which the running count reaches n / 2, rounded down: the 4th
    // smallest of 9, the 12th of 25. With n at least 9 that target is above zero, so the loop
    // stops on a level that occurs and last[level] has been set.
    const int n = int(w.size());
    int level = 0;
    for (int run = 0; level < 256; ++level)
      if ((run += count[level]) >= n / 2) break;
    const TPixel24 m = last[level];
    if (strength == 0) return m;
    // Sums are three times a level, hence the factor 3. A difference equal to the threshold still
    // changes the pixel, and zero or negative thresholds never hold it back. The cap of 255 gives
    // 765, so even a threshold of 300 lets black against white through.
    if (std::abs(Sum(old) - Sum(m)) < std::min(threshold, 255) * 3) return old;
    const int s = std::min(strength, 500);
    return TPixel24{Mix(old.B, m.B, s), Mix(old.G, m.G, s), Mix(old.R, m.R, s)};
  });
}

// Each channel is ranked by itself, so the result can be a colour that occurs nowhere in the
// window. The threshold is compared with a single channel, without the factor 3, and can hold back
// one channel while another changes.
TBitmap NaiveMedianChannels(const TBitmap& in, int r, TRect rect, int strength, int threshold) {
  return ForEachWindow(in, r, rect, [&](TPixel24 old, const std::vector<TPixel24>& w) {
    auto channel = [&](uint8_t TPixel24::*c) {
      int count[256] = {};
      for (const TPixel24& p : w) ++count[p.*c];
      int v = 0;
      for (int run = 0; v < 256; ++v)
        if ((run += count[v]) >= int(w.size()) / 2) break;
      if (std::abs(old.*c - v) < std::min(threshold, 255)) return old.*c;
      return Mix(old.*c, v, std::min(strength, 500));
    };
    return TPixel24{channel(&TPixel24::B), channel(&TPixel24::G), channel(&TPixel24::R)};
  });
}

// The rectangle goes unclipped to the fast filter and to the reference alike, so their clipping is
// compared as well. Strength is a percentage and threshold a distance in levels; the minimum,
// maximum and simple median checks use neither.
struct TRankCase {
  int radius;
  TRect rect;
  int strength, threshold;
};

// Radii wider than the rectangle repeat its edge pixels many times, which
// the medians count.
const TRankCase kCases[] = {
    {1, WholeImageRect, 100, 0},     {2, WholeImageRect, 50, 0},
    {3, {4, 3, 27, 17}, 100, 6},     {1, {0, 0, 29, 1}, 250, 0},
    {2, {10, 0, 12, 21}, 600, -3},   {5, {-5, 15, 40, 30}, 30, 2},
    {1, {28, 20, 29, 21}, 100, 300}, {4, {2, 2, 9, 9}, 100, 0},
};

// ---------------------------------------------------------------------------

TEST(RankFilter, FastFiltersMatchTheDefinitions) {
  // The fixed seed gives the same pictures on every run with this generator, so a failure can be
  // repeated.
  std::mt19937 rng(1105);
  for (const bool few : {false, true}) {
    const TBitmap src = RandomBitmap(29, 21, rng, few);
    for (const TRankCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << (few ? "ties" : "noise") << " radius " << c.radius
                                      << " rect " << c.rect.Left << "," << c.rect.Top << ","
                                      << c.rect.Right << "," << c.rect.Bottom << " strength "
                                      << c.strength << " threshold " << c.threshold);
      // The filters work in place, so b is reset to src before each one. Otherwise the next filter
      // would start from filtered pixels while its reference starts from src.
      TBitmap b = src;
      MinimumFilter24(&b, c.radius, c.rect);
      EXPECT_TRUE(SamePixels(b, NaiveMinMax(src, c.radius, c.rect, false))) << "minimum";
      b = src;
      MaximumFilter24(&b, c.radius, c.rect);
      EXPECT_TRUE(SamePixels(b, NaiveMinMax(src, c.radius, c.rect, true))) << "maximum";
      b = src;
      MedianFilterSimple24(&b, c.radius, c.rect);
      EXPECT_TRUE(SamePixels(b, NaiveMedian(src, c.radius, c.rect, 0, 0))) << "simple median";
      b = src;
      MedianFilter24(&b, c.radius, c.strength, c.rect, c.threshold);
      EXPECT_TRUE(SamePixels(b, NaiveMedian(src, c.radius, c.rect, c.strength, c.threshold)))
          << "median";
      b = src;
      MedianFilterChannels24(&b, c.radius, c.strength, c.rect, c.threshold);
      EXPECT_TRUE(SamePixels(b, NaiveMedianChannels(src, c.radius, c.rect, c.strength, c.threshold)))
          << "channel median";
    }
  }
}

TEST(RankFilter, BandSeamsOnATallImage) {
  std::mt19937 rng(12);
  const TBitmap src = RandomBitmap(23, 400, rng, true);
  TBitmap b = src;
  MinimumFilter24(&b, 2, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, NaiveMinMax(src, 2, WholeImageRect, false)));
  b = src;
  // This rectangle leaves a border of one column on each side and three rows at top and bottom.
  // The comparison covers the border as well, which must come through unchanged.
  MedianFilterSimple24(&b, 2, {1, 3, 22, 397});
  EXPECT_TRUE(SamePixels(b, NaiveMedian(src, 2, {1, 3, 22, 397}, 0, 0)));
  b = src;
  MedianFilterChannels24(&b, 1, 100, WholeImageRect, 0);
  EXPECT_TRUE(SamePixels(b, NaiveMedianChannels(src, 1, WholeImageRect, 100, 0)));
}

TEST(RankFilter, WideWindowsOnAStrip) {
  // Radii past 64 take the sliding-minimum road.
  std::mt19937 rng(66);
  const TBitmap src = RandomBitmap(75, 4, rng, true);
  // 40 lies below that limit and 70 above it. Both windows, 81 and 141 pixels wide, exceed the 75
  // columns, so each one repeats edge pixels. Four rows keep the reference affordable, as it reads
  // 19881 pixels per window at radius 70.
  for (const int radius : {40, 70}) {
    TBitmap b = src;
    MinimumFilter24(&b, radius, WholeImageRect);
    EXPECT_TRUE(SamePixels(b, NaiveMinMax(src, radius, WholeImageRect, false))) << radius;
    b = src;
    MaximumFilter24(&b, radius, {2, 0, 75, 3});
    EXPECT_TRUE(SamePixels(b, NaiveMinMax(src, radius, {2, 0, 75, 3}, true))) << radius;
  }
}

TEST(RankFilter, MinimumTieTakesTheUpperThenTheLeftPixel) {
  // The first two cases swap the colours between the same two places and expect the same place to
  // win, so position decides and not colour. In the third both lie in row 1 and the left one wins.
  struct Case { TPoint a, b; TPoint winner; };
  // Pixels of sum 3 in a window of sum 30 elsewhere; a = (1, 2, 0), b = (0, 2, 1).
  for (const Case c : {Case{{2, 0}, {0, 2}, {2, 0}}, Case{{0, 2}, {2, 0}, {2, 0}},
                       Case{{2, 1}, {0, 1}, {0, 1}}}) {
    TBitmap bm(3, 3, TPixelFormat::pf24bit);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) SetPx(bm, x, y, Grey(10));
    SetPx(bm, c.a.X, c.a.Y, {1, 2, 0});
    SetPx(bm, c.b.X, c.b.Y, {0, 2, 1});
    const TPixel24 expected = c.winner == c.a ? TPixel24{1, 2, 0} : TPixel24{0, 2, 1};
    MinimumFilter24(&bm, 1, WholeImageRect);
    // Only the centre is checked: its radius-1 window covers the 3 x 3 image exactly once, with no
    // repeated edge pixels.
    EXPECT_EQ(Px(bm, 1, 1), expected);
  }
}

TEST(RankFilter, MedianIsTheFourthOfNine) {
  TBitmap b(3, 3, TPixelFormat::pf24bit);
  // The levels 10 to 90 are shuffled so that position gives no hint. The running count reaches 9 /
  // 2 = 4 at level 40, not at 50, the usual middle value.
  const uint8_t levels[9] = {90, 10, 70, 30, 50, 80, 20, 60, 40};
  for (int i = 0; i < 9; ++i) SetPx(b, i % 3, i / 3, Grey(levels[i]));
  // The copy is taken before b is filtered, so both medians start from the same pixels.
  TBitmap c = b;
  MedianFilterSimple24(&b, 1, WholeImageRect);
  EXPECT_EQ(Px(b, 1, 1), Grey(40));
  MedianFilterChannels24(&c, 1, 100, WholeImageRect, 0);
  EXPECT_EQ(Px(c, 1, 1), Grey(40));
  // Of two pixels at the median level the later one in scan order is kept.
  TBitmap d(3, 3, TPixelFormat::pf24bit);
  // The 90 at the first position is about to become a second level 40, since 121 / 3 = 40. The
  // running count then jumps from 3 to 5 there, and the Grey(40) at the last position is the one
  // kept.
  for (int i = 0; i < 9; ++i) SetPx(d, i % 3, i / 3, Grey(levels[i]));
  SetPx(d, 0, 0, {40, 41, 40});  // level 40 as well, first in scan order
  MedianFilterSimple24(&d, 1, WholeImageRect);
  EXPECT_EQ(Px(d, 1, 1), Grey(40));
}

TEST(RankFilter, MedianStrengthAndThreshold) {
  TBitmap b(3, 3, TPixelFormat::pf24bit);
  for (int i = 0; i < 9; ++i) SetPx(b, i % 3, i / 3, Grey(uint8_t(20 * i)));
  SetPx(b, 1, 1, {200, 100, 0});  // sum 300: level 100, the median of the window is 60
  struct Case { int strength, threshold; TPixel24 centre; };
  // Strength 50 goes halfway to 60, so 200, 100, 0 become 130, 80, 30. Strength 600 counts as 500:
  // 200 - 700 and 100 - 200 clamp to 0, and 0 + 300 to 255. The sums 300 and 180 differ by 120,
  // which is below 41 * 3 = 123 but not below 40 * 3 = 120.
  for (const Case c : {Case{100, 0, Grey(60)}, Case{50, 0, {130, 80, 30}}, Case{600, 0, {0, 0, 255}},
                       Case{100, 41, {200, 100, 0}}, Case{100, 40, Grey(60)}}) {
    SCOPED_TRACE(testing::Message() << c.strength << "/" << c.threshold);
    TBitmap t = b;
    MedianFilter24(&t, 1, c.strength, TRect{0, 0, 3, 3}, c.threshold);
    EXPECT_EQ(Px(t, 1, 1), c.centre);
  }
}

TEST(RankFilter, InputsThatDoNothing) {
  std::mt19937 rng(8);
  const TBitmap src = RandomBitmap(6, 6, rng, false);
  // All the calls up to the comparison share one bitmap, so a change made by any of them shows up
  // there.
  TBitmap b = src;
  MinimumFilter24(&b, 0, WholeImageRect);
  MaximumFilter24(&b, -1, WholeImageRect);
  MedianFilterSimple24(&b, 1, TRect{2, 2, 2, 5});
  // Here strength 0 means no change, whereas in NaiveMedian it selects the plain median. That is
  // why kCases has no case of strength 0.
  MedianFilter24(&b, 1, 0, WholeImageRect, 0);
  MedianFilterChannels24(&b, 1, -10, WholeImageRect, 0);
  MedianFilter24(&b, 1, 100, TRect{6, 0, 9, 6}, 0);
  EXPECT_TRUE(SamePixels(b, src));
  MinimumFilter24(nullptr, 1, WholeImageRect);
  MedianFilterChannels24(nullptr, 1, 100, WholeImageRect, 0);
  // A bitmap in another format is converted, not refused: the 8-bit image comes back as 24-bit.
  TBitmap paletted(4, 4, TPixelFormat::pf8bit);
  MaximumFilter24(&paletted, 1, WholeImageRect);
  EXPECT_EQ(paletted.PixelFormat(), TPixelFormat::pf24bit);
}

// ---------------------------------------------------------------------------
// Cross-checks on grey fixtures, where the pixel chosen by its channel sum
// is the grey value's own rank.

const std::filesystem::path& OutputDir() {
  // The static local runs the lambda once, on the first call, so the directory exists before any
  // path built from it is used.
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "rank";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void WritePnm(const std::filesystem::path& path, const TBitmap& b, bool grey) {
  std::ofstream f(path, std::ios::binary);
  f << (grey ? "P5\n" : "P6\n") << b.Width() << " " << b.Height() << "\n255\n";
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // PNM stores red first, while the pixel is written here as B, G, R. A grey file takes one
      // byte per pixel, the blue one, which stands for all three in a grey image.
      const TPixel24 p = Px(b, x, y);
      const char rgb[3] = {char(p.R), char(p.G), char(p.B)};
      f.write(grey ? rgb + 2 : rgb, grey ? 1 : 3);
    }
}

// Accepts just the 8-bit binary forms and returns false for other headers or missing pixel data. A
// short file can leave b already replaced and partly filled, so its content counts only after
// true.
bool ReadPnm(const std::filesystem::path& path, TBitmap& b) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  f >> magic >> w >> h >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Left unread, it would become
  // the first sample and shift all the others.
  f.get();
  const bool grey = magic == "P5";
  if ((!grey && magic != "P6") || maxval != 255 || w <= 0 || h <= 0) return false;
  b = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char v[3];
      if (!f.read(v, grey ? 1 : 3)) return false;
      SetPx(b, x, y, grey ? Grey(uint8_t(v[0])) : TPixel24{uint8_t(v[2]), uint8_t(v[1]), uint8_t(v[0])});
    }
  return true;
}

bool RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

TEST(RankFilterCrossCheck, ImageMagickMinimumAndMaximum) {
  if (!std::filesystem::exists("/usr/bin/convert"))
    GTEST_SKIP() << "ImageMagick /usr/bin/convert is not installed";
  std::mt19937 rng(31);
  const TBitmap src = RandomGrey(45, 32, rng);
  const auto in = OutputDir() / "minmax.pgm";
  WritePnm(in, src, true);
  // One convert run writes all four results.
  std::string cmd = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert '" + in.string() + "' -virtual-pixel edge";
  // The command and the later reading both get their file names here, so they cannot drift apart.
  auto output = [&](int radius, bool maximum) {
    const std::string k = std::to_string(2 * radius + 1);
    return OutputDir() / ("minmax-" + k + (maximum ? "-max.pgm" : "-min.pgm"));
  };
  for (const int radius : {1, 2})
    for (const bool maximum : {false, true}) {
      const std::string k = std::to_string(2 * radius + 1);
      // Each parenthesis clones the source, filters and writes the clone, then deletes it, so the
      // next one starts from the source again. Edge virtual pixels repeat the border just as
      // clamping to the whole image does.
      cmd += std::string(" \\( +clone -statistic ") + (maximum ? "Maximum " : "Minimum ") + k + "x" + k +
             " -depth 8 -write '" + output(radius, maximum).string() + "' +delete \\)";
    }
  cmd += " null:";
  // A failed run stops the test here, before result files left by an earlier run could be read as
  // if they were new.
  ASSERT_TRUE(RunQuiet(cmd)) << cmd;
  for (const int radius : {1, 2})
    for (const bool maximum : {false, true}) {
      TBitmap expected;
      ASSERT_TRUE(ReadPnm(output(radius, maximum), expected));
      TBitmap b = src;
      if (maximum) MaximumFilter24(&b, radius, WholeImageRect);
      else MinimumFilter24(&b, radius, WholeImageRect);
      EXPECT_TRUE(SamePixels(b, expected)) << (maximum ? "maximum, radius " : "minimum, radius ") << radius;
    }
}

bool HaveScipy() { return RunQuiet("/usr/bin/python3 -c 'import numpy, scipy.ndimage'"); }

// rank_filter with rank n // 2 - 1 is the value at which the running count
// reaches n div 2; mode 'nearest' repeats the edge pixels.
constexpr const char* kRankScript = R"(import sys
import numpy as np
from scipy.ndimage import rank_filter
def read(path):
    data = open(path, 'rb').read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace(): i += 1
        j = i
        while not data[j:j + 1].isspace(): j += 1
        fields.append(data[i:j]); i = j
    i += 1
    w, h = int(fields[1]), int(fields[2])
    c = 3 if fields[0] == b'P6' else 1
    return fields[0], np.frombuffer(data[i:i + w * h * c], dtype=np.uint8).reshape(h, w, c)
args = sys.argv[1:]
for n in range(0, len(args), 3):
    magic, a = read(args[n])
    k = int(args[n + 2])
    out = rank_filter(a, rank=k * k // 2 - 1, size=(k, k, 1), mode='nearest')
    header = magic + b'\n%d %d\n255\n' % (a.shape[1], a.shape[0])
    open(args[n + 1], 'wb').write(header + out.astype(np.uint8).tobytes())
)";

TEST(RankFilterCrossCheck, ScipyRankFilterMedians) {
  if (!HaveScipy()) GTEST_SKIP() << "numpy/scipy for /usr/bin/python3 are not installed (python3-scipy)";
  const auto script = OutputDir() / "rank.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(script) << kRankScript;
  std::mt19937 rng(77);
  const TBitmap grey = RandomGrey(41, 27, rng);
  const TBitmap colour = RandomBitmap(41, 27, rng, false);
  WritePnm(OutputDir() / "median.pgm", grey, true);
  WritePnm(OutputDir() / "median.ppm", colour, false);
  // One interpreter for every job: arguments in, out, size per job.
  std::string cmd = "/usr/bin/python3 '" + script.string() + "'";
  // Three radii times two pictures make six jobs, each three arguments long to match the script's
  // step of 3. For size 3 the script asks for zero-based rank 9 // 2 - 1 = 3, the fourth smallest.
  for (const int radius : {1, 2, 3})
    for (const char* ext : {".pgm", ".ppm"}) {
      const std::string k = std::to_string(2 * radius + 1);
      cmd += " '" + (OutputDir() / (std::string("median") + ext)).string() + "' '" +
             (OutputDir() / ("median-" + k + ext)).string() + "' " + k;
    }
  ASSERT_TRUE(RunQuiet(cmd)) << cmd;
  for (const int radius : {1, 2, 3}) {
    SCOPED_TRACE(radius);
    const std::string k = std::to_string(2 * radius + 1);
    TBitmap expected;
    ASSERT_TRUE(ReadPnm(OutputDir() / ("median-" + k + ".pgm"), expected));
    TBitmap b = grey;
    MedianFilterSimple24(&b, radius, WholeImageRect);
    EXPECT_TRUE(SamePixels(b, expected)) << "median by brightness";
    ASSERT_TRUE(ReadPnm(OutputDir() / ("median-" + k + ".ppm"), expected));
    b = colour;
    // Scipy ranks each channel separately, so the colour picture is compared with the channel
    // median. Strength 100 and threshold 0 give the median value itself.
    MedianFilterChannels24(&b, radius, 100, WholeImageRect, 0);
    EXPECT_TRUE(SamePixels(b, expected)) << "channel median";
  }
}

}  // namespace
