// The brushes' hatch patterns against golden 8 x 8 masks, and a hatched
// fill painting only the lines from the rectangle's top-left.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Hatch.h"

namespace {

// "#" a line pixel, "." a pixel left alone.
const char* const Golden[HatchStyleCount][8] = {
    {"########", "########", "########", "########", "########", "########", "########", "########"},
    {"........", "........", "........", "########", "........", "........", "........", "........"},
    {"....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#..."},
    {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"},
    {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."},
    {"....#...", "....#...", "....#...", "########", "....#...", "....#...", "....#...", "....#..."},
    {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"},
};

}  // namespace

TEST(Hatch, EveryStyleMatchesItsGoldenMask) {
  for (int s = 0; s < HatchStyleCount; ++s) {
    SCOPED_TRACE(s);
    for (int y = 0; y < 8; ++y) {
      std::string row;
      for (int x = 0; x < 8; ++x) row += HatchCovers(THatchStyle(s), x, y, 0, 0) ? '#' : '.';
      EXPECT_EQ(row, Golden[s][y]) << "row " << y;
    }
  }
}

TEST(Hatch, AFillRepeatsTheMaskFromTheRectanglesTopLeftAndLeavesTheRestAlone) {
  TBitmap b(30, 25, TPixelFormat::pf24bit);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 30; ++x) b.SetPixelColor(x, y, clWhite);
  // Partly outside: the origin stays at the given top-left.
  const TRect r{-3, 5, 27, 40};
  FillRectHatched(b, r, clRed, THatchStyle::DiagCross);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool inside = x < 27 && y >= 5;
      const bool line = inside && Golden[6][(y - 5) % 8][(x + 3) % 8] == '#';
      ASSERT_EQ(b.GetPixelColor(x, y), line ? clRed : clWhite) << x << "," << y;
    }
}
