#include "pixel/FloodFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/PpmIo.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// A picture drawn in characters: '.' grey 100 (the seed colour), ':' 105,
// '+' 106, '#' 0 (a wall), 'o' 180.
TBitmap Picture(const std::vector<std::string>& rows) {
  TBitmap b(int(rows[0].size()), int(rows.size()), TPixelFormat::pf24bit);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const char c = rows[y][x];
      SetPx(b, x, y, Grey(c == '.' ? 100 : c == ':' ? 105 : c == '+' ? 106 : c == 'o' ? 180 : 0));
    }
  return b;
}

// The pixels that differ from before, as the picture's characters with
// changed ones shown as '*'.
std::vector<std::string> Changed(const TBitmap& before, const TBitmap& after,
                                 const std::vector<std::string>& rows) {
  std::vector<std::string> out = rows;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      if (!(Px(before, x, y) == Px(after, x, y))) out[y][x] = '*';
  return out;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(Px(a, x, y) == Px(b, x, y))) return false;
  return true;
}

const std::vector<std::string> kRooms = {
    ".....#....",
    ".:::.#.oo.",
    ".:+:.#....",
    "#.####..#.",
    "....:#..#.",
};

TEST(FloodFillArea, NothingToDo) {
  const TBitmap bg = Picture(kRooms);
  const struct {
    const char* Name;
    int X, Y, Opacity;
    TRect Rect;
  } cases[] = {
      {"opacity 0", 0, 0, 0, WholeImageRect},
      {"opacity below 0", 0, 0, -5, WholeImageRect},
      {"seed outside the rect", 0, 0, 100, {1, 0, 10, 5}},
      {"seed on the excluded right edge", 3, 0, 100, {0, 0, 3, 5}},
      {"rect outside the bitmap", 0, 0, 100, {20, 20, 30, 30}},
      {"seed outside the bitmap", -1, 2, 100, WholeImageRect},
  };
  for (const auto& c : cases) {
    for (const int tolerance : {0, 5}) {
      TBitmap b = bg;
      EXPECT_EQ(FloodFillArea(b, nullptr, c.X, c.Y, clRed, tolerance, c.Opacity, c.Rect, nullptr), FloodFillDone)
          << c.Name;
      EXPECT_TRUE(SamePixels(b, bg)) << c.Name;
    }
  }
}

TEST(FloodFillArea, RefusesMasksThatDoNotFit) {
  const TBitmap bg = Picture(kRooms);
  const TBitmap narrow = Filled(9, 5, Grey(0)), short_ = Filled(10, 4, Grey(0));
  TBitmap eightBit(10, 5, TPixelFormat::pf8bit);
  struct TCase {
    const char* Name;
    const TBitmap* Mask;
    const TBitmap* Footprint;
    int Tolerance;
  };
  for (const TCase& c : {TCase{"narrow mask", &narrow, nullptr, 0}, {"short mask", &short_, nullptr, 5},
                         {"8-bit mask", &eightBit, nullptr, 0}, {"narrow footprint", nullptr, &narrow, 0},
                         {"short footprint", nullptr, &short_, 5}}) {
    TBitmap b = bg;
    TBitmap footprint = c.Footprint ? *c.Footprint : TBitmap();
    EXPECT_EQ(FloodFillArea(b, c.Mask, 0, 0, clRed, c.Tolerance, 100, WholeImageRect,
                            c.Footprint ? &footprint : nullptr),
              FloodFillRefused)
        << c.Name;
    EXPECT_TRUE(SamePixels(b, bg)) << c.Name;
    if (c.Footprint) {
      EXPECT_TRUE(SamePixels(footprint, *c.Footprint)) << c.Name;
    }
  }
  // The span fill reads 24-bit pixels only; the canvas road takes any format.
  TBitmap wide(10, 5, TPixelFormat::pf32bit);
  EXPECT_EQ(FloodFillArea(wide, nullptr, 0, 0, clRed, 3, 100, WholeImageRect, nullptr), FloodFillRefused);
  EXPECT_EQ(FloodFillArea(wide, nullptr, 0, 0, clRed, 0, 100, WholeImageRect, nullptr), FloodFillDone);
  EXPECT_EQ(wide.GetPixelColor(9, 4), clRed);
}

TEST(FloodFillArea, ExactColourOnBothRoads) {
  const TBitmap bg = Picture(kRooms);
  // The lower left room joins only through the 105s.
  const std::vector<std::string> expected = {
      "*****#....",
      "*:::*#.oo.",
      "*:+:*#....",
      "#.####..#.",
      "....:#..#.",
  };
  // Tolerance 0, opacity 100: the canvas road, which does not consult the
  // mask (here one that would block everything) and takes a negative
  // tolerance as 0.
  const TBitmap blocking = Filled(10, 5, Grey(255));
  for (const int tolerance : {0, -7}) {
    TBitmap b = bg;
    EXPECT_EQ(FloodFillArea(b, &blocking, 0, 0, clRed, tolerance, 100, WholeImageRect, nullptr), FloodFillDone);
    EXPECT_EQ(Changed(bg, b, kRooms), expected) << tolerance;
    EXPECT_EQ(Px(b, 0, 0), (TPixel24{0, 0, 255}));
  }
  // An empty footprint object sends the same fill down the span road, which
  // paints the bitmap: the same picture.
  TBitmap b = bg, empty;
  EXPECT_EQ(FloodFillArea(b, nullptr, 0, 0, clRed, 0, 100, WholeImageRect, &empty), FloodFillDone);
  EXPECT_EQ(Changed(bg, b, kRooms), expected);
  // The canvas is left without a clip.
  TBitmap c = bg;
  FloodFillArea(c, nullptr, 0, 0, clRed, 0, 100, {0, 0, 3, 5}, nullptr);
  EXPECT_FALSE(c.Canvas().HasClipRect());
  EXPECT_EQ(Changed(bg, c, kRooms)[0], "***..#....");
}

TEST(FloodFillArea, SpanRoadMatchesTheCanvasOnNoise) {
  // Two greys at random: ragged regions with long spans and many holes.
  TBitmap bg(300, 200, TPixelFormat::pf24bit);
  std::mt19937 rng(8);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) SetPx(bg, x, y, Grey(rng() % 100 < 62 ? 100 : 30));
  for (const TRect r : {TRect{0, 0, 300, 200}, TRect{37, 11, 290, 170}}) {
    TBitmap canvas = bg, span = bg, empty;
    FloodFillArea(canvas, nullptr, 150, 100, clWhite, 0, 100, r, nullptr);
    FloodFillArea(span, nullptr, 150, 100, clWhite, 0, 100, r, &empty);
    EXPECT_TRUE(SamePixels(span, canvas));
    EXPECT_FALSE(SamePixels(span, bg));
  }
}

TEST(FloodFillArea, ToleranceOnTheSpanRoad) {
  const TBitmap bg = Picture(kRooms);
  const struct {
    int Tolerance, Opacity;
    std::vector<std::string> Expected;
  } cases[] = {
      {5, 100, {"*****#....", "*****#.oo.", "**+**#....", "#*####..#.", "*****#..#."}},
      {6, 100, {"*****#....", "*****#.oo.", "*****#....", "#*####..#.", "*****#..#."}},
      // A negative tolerance on the span road counts as its absolute value.
      {-5, 99, {"*****#....", "*****#.oo.", "**+**#....", "#*####..#.", "*****#..#."}},
  };
  for (const auto& c : cases) {
    TBitmap b = bg;
    EXPECT_EQ(FloodFillArea(b, nullptr, 1, 0, clBlack, c.Tolerance, c.Opacity, WholeImageRect, nullptr),
              FloodFillDone);
    EXPECT_EQ(Changed(bg, b, kRooms), c.Expected) << c.Tolerance;
  }
  // Each channel on its own: 106 in red alone is too far at 5.
  TBitmap b = Filled(3, 1, Grey(100));
  SetPx(b, 1, 0, {100, 100, 106});
  FloodFillArea(b, nullptr, 0, 0, clBlack, 5, 100, WholeImageRect, nullptr);
  EXPECT_EQ(Px(b, 1, 0), (TPixel24{100, 100, 106}));
  EXPECT_EQ(Px(b, 2, 0), (TPixel24{100, 100, 100}));
}

TEST(FloodFillArea, OpacityBlendsEachPixelOnce) {
  // 100 and 105 within a tolerance of 5, blended halfway to grey 102, a
  // colour itself within the tolerance: every pixel is painted once, from
  // its own colour.
  TBitmap b = Picture(kRooms);
  EXPECT_EQ(FloodFillArea(b, nullptr, 0, 0, RGB(102, 102, 102), 5, 50, WholeImageRect, nullptr), FloodFillDone);
  EXPECT_EQ(Px(b, 0, 0), Grey(101));
  EXPECT_EQ(Px(b, 1, 1), Grey(104));    // 105 + 50 x (102 - 105) div 100
  EXPECT_EQ(Px(b, 2, 2), Grey(106));    // '+' is outside the tolerance
  EXPECT_EQ(Px(b, 6, 0), Grey(100));    // another room
  // Opacity above 100 counts as 100.
  b = Picture(kRooms);
  FloodFillArea(b, nullptr, 0, 0, clWhite, 5, 250, WholeImageRect, nullptr);
  EXPECT_EQ(Px(b, 1, 1), Grey(255));
}

TEST(FloodFillArea, MaskBlocksAt255Only) {
  // A corridor whose middle pixel carries the mask value under test.
  for (const int value : {254, 255}) {
    TBitmap b = Filled(7, 1, Grey(100)), mask = Filled(7, 1, Grey(0));
    SetPx(mask, 3, 0, Grey(value));
    EXPECT_EQ(FloodFillArea(b, &mask, 0, 0, clBlack, 1, 100, WholeImageRect, nullptr), FloodFillDone);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Px(b, x, 0), Grey(value == 255 && x >= 3 ? 100 : 0)) << value << " " << x;
  }
}

TEST(FloodFillArea, FootprintRecordsTheRegion) {
  const TBitmap bg = Picture(kRooms);
  TBitmap b = bg;
  TBitmap footprint = Filled(10, 5, {7, 8, 9});  // old contents are cleared
  EXPECT_EQ(FloodFillArea(b, nullptr, 0, 0, clNone, 0, 100, {0, 0, 4, 5}, &footprint), FloodFillDone);
  EXPECT_TRUE(SamePixels(b, bg));
  const std::vector<std::string> expected = {
      "****.#....",
      "*:::.#.oo.",
      "*:+:.#....",
      "#.####..#.",
      "....:#..#.",
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(Px(footprint, x, y), Grey(expected[y][x] == '*' ? 0 : 255)) << x << "," << y;
}

// Corridors one pixel wide: a straight line 3100 pixels long and a winding
// path of 41 columns of 100, which a fill recursing per span cannot finish.
TBitmap Corridor(bool winding) {
  if (!winding) {
    TBitmap b = Filled(3, 3100, Grey(0));
    for (int y = 0; y < 3100; ++y) SetPx(b, 1, y, Grey(100));
    return b;
  }
  TBitmap b = Filled(81, 102, Grey(0));
  for (int x = 0; x <= 80; x += 2) {
    for (int y = 1; y <= 100; ++y) SetPx(b, x, y, Grey(100));
    if (x < 80) SetPx(b, x + 1, (x / 2) % 2 == 0 ? 100 : 1, Grey(100));
  }
  return b;
}

TEST(FloodFillArea, FillsLongAndWindingCorridorsCompletely) {
  for (const bool winding : {false, true}) {
    for (const int tolerance : {0, 1}) {  // both roads
      SCOPED_TRACE(winding ? "winding" : "line");
      const TBitmap bg = Corridor(winding);
      TBitmap b = bg;
      EXPECT_EQ(FloodFillArea(b, nullptr, winding ? 0 : 1, 1, clWhite, tolerance, 100, WholeImageRect, nullptr),
                FloodFillDone);
      int left = 0;
      for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
          if (Px(bg, x, y) == Grey(100)) left += Px(b, x, y) == Grey(100);
      EXPECT_EQ(left, 0) << tolerance;
    }
  }
}

// ---------------------------------------------------------- cross-check

bool RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

const std::filesystem::path& OutputDir() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "floodfill";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Pillow's fill: 4-connected over pixels whose three channel differences
// from the seed sum to at most thresh (3 x our tolerance on greys).
constexpr const char* kPillowFill = R"(
import sys
from PIL import Image, ImageDraw
a = sys.argv[1:]
for i in range(0, len(a), 5):
    im = Image.open(a[i]).convert('RGB')
    ImageDraw.floodfill(im, (int(a[i + 2]), int(a[i + 3])), (255, 0, 255), thresh=int(a[i + 4]))
    im.save(a[i + 1])
)";

TEST(FloodFillCrossCheck, PillowFloodFillOnGreys) {
  if (!RunQuiet("/usr/bin/python3 -c 'from PIL import Image, ImageDraw'"))
    GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed (python3-pil)";
  // Smooth grey hills with noise and a few walls.
  TBitmap grey(97, 71, TPixelFormat::pf24bit);
  std::mt19937 rng(2024);
  for (int y = 0; y < grey.Height(); ++y)
    for (int x = 0; x < grey.Width(); ++x) {
      const double v = 128 + 60 * std::sin(x * 0.13) * std::cos(y * 0.11) + int(rng() % 7) - 3;
      SetPx(grey, x, y, Grey((x == 40 && y % 23 != 5) || (y == 33 && x > 60) ? 20 : int(v)));
    }
  const auto in = OutputDir() / "hills.ppm";
  ASSERT_TRUE(WritePpm(in, grey));
  const struct {
    int X, Y, Tolerance;
  } jobs[] = {{10, 10, 2}, {10, 10, 6}, {70, 50, 4}, {20, 60, 9}, {55, 12, 15}, {90, 5, 1}};
  const auto script = OutputDir() / "fill.py";
  std::ofstream(script) << kPillowFill;
  std::string cmd = "/usr/bin/python3 '" + script.string() + "'";
  for (size_t i = 0; i < std::size(jobs); ++i)
    cmd += " '" + in.string() + "' '" + (OutputDir() / ("pillow-" + std::to_string(i) + ".ppm")).string() +
           "' " + std::to_string(jobs[i].X) + " " + std::to_string(jobs[i].Y) + " " +
           std::to_string(3 * jobs[i].Tolerance);
  ASSERT_TRUE(RunQuiet(cmd)) << cmd;
  for (size_t i = 0; i < std::size(jobs); ++i) {
    SCOPED_TRACE(i);
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(OutputDir() / ("pillow-" + std::to_string(i) + ".ppm"), expected));
    TBitmap b = grey;
    EXPECT_EQ(FloodFillArea(b, nullptr, jobs[i].X, jobs[i].Y, RGB(255, 0, 255), jobs[i].Tolerance, 100,
                            WholeImageRect, nullptr),
              FloodFillDone);
    EXPECT_TRUE(SamePixels(b, expected));
    EXPECT_FALSE(SamePixels(b, grey));
  }
}

}  // namespace
