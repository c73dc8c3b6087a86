/*
 * Checks thumbnail drawing, the trimming of uniform borders and the building of image lists
 * against rectangles and colours worked out by hand. The drawing tests start from a red
 * destination, so white or shadow colours found afterwards prove that the background was painted
 * as well. The trimming tests compare rectangles whose right and bottom edges are exclusive, and
 * one of them takes its expected answers from ImageMagick where that is installed. The list tests
 * read colour and alpha straight from 32-bit rows, in the byte order blue, green, red, alpha.
 */
#include "pixel/Thumbnails.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pixel/Pixel24.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/PpmIo.h"

namespace {

TColor At(const TBitmap& b, int x, int y) { return b.GetPixelColor(x, y); }

TBitmap Filled(int w, int h, TColor c) {
  TBitmap b;
  NewBitmap24(b, w, h, c);
  return b;
}

// Every pixel distinct, so an unscaled copy can be checked exactly.
TBitmap Ramp(int w, int h) {
  TBitmap b(w, h);
  // The exact-copy test uses 10 x 10 pixels, where x * 7 reaches 63 and y * 11 reaches 99, so both
  // products fit a byte and tell column and row apart.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelColor(x, y, RGB(x * 7, y * 11, 200));
  return b;
}

}  // namespace

// ---- DrawThumbnail ----------------------------------------------------------

TEST(DrawThumbnailTest, PlacesFittedCentredAndNeverEnlarged) {
  struct Case { int srcW, srcH, margin; TRect placed; };
  // The margin counts on both sides: 200 x 400 with margin 10 has 80 x 80 to fit into, shrinks by
  // 5 to 40 x 80, and is centred at left (100 - 40) / 2 = 30. The 10 x 10 image fits as it is, so
  // it keeps its size and starts at (100 - 10) / 2 = 45.
  const Case cases[] = {
      {10, 10, 2, {45, 45, 55, 55}},    // small: own size, centred
      {10, 10, 0, {45, 45, 55, 55}},
      {400, 200, 0, {0, 25, 100, 75}},  // fitted keeping the ratio
      {200, 400, 10, {30, 10, 70, 90}},
  };
  for (const Case& c : cases) {
    TBitmap src = Ramp(c.srcW, c.srcH), dst = Filled(100, 100, clRed);
    // Starts with a value that matches none of the cases, so a call that leaves the rectangle
    // unset fails the comparison.
    TRect placed{1, 1, 1, 1};
    DrawThumbnail(src, dst, clWhite, c.margin, 0, clBlack, placed);
    EXPECT_EQ(placed, c.placed) << c.srcW << "x" << c.srcH << " margin " << c.margin;
    EXPECT_EQ(dst.Width(), 100);
    EXPECT_EQ(At(dst, 0, 0), clWhite);
    EXPECT_EQ(At(dst, 99, 99), clWhite);
  }
}

TEST(DrawThumbnailTest, UnscaledImageIsCopiedExactly) {
  TBitmap src = Ramp(10, 10), dst = Filled(100, 100, clRed);
  TRect placed;
  DrawThumbnail(src, dst, clWhite, 2, 0, clBlack, placed);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(At(dst, 45 + x, 45 + y), At(src, x, y));
}

TEST(DrawThumbnailTest, ShadowAreaAndFrame) {
  TBitmap src = Ramp(10, 10), dst = Filled(100, 100, clRed);
  TRect placed;
  const TColor shadowBack = RGB(1, 2, 3);
  DrawThumbnail(src, dst, clWhite, 0, 4, shadowBack, placed);
  // The frame is on (0, 0, 96, 96); the image sits inside it.
  EXPECT_EQ(At(dst, 0, 0), 0xCCCCCC);
  // The light top and left lines end at index 94, because the dark right and bottom lines own the
  // shared corners at (95, 0) and (0, 95).
  EXPECT_EQ(At(dst, 94, 0), 0xCCCCCC);
  EXPECT_EQ(At(dst, 0, 94), 0xCCCCCC);
  EXPECT_EQ(At(dst, 95, 0), 0x555555);
  EXPECT_EQ(At(dst, 0, 95), 0x555555);
  EXPECT_EQ(At(dst, 95, 95), 0x555555);
  EXPECT_EQ(At(dst, 1, 1), clWhite);
  EXPECT_EQ(At(dst, 98, 1), shadowBack);  // above where a shadow starts
  // The shadow takes 4 pixels from the width and height, so the image is centred in 96 x 96: (96 -
  // 10) / 2 = 43.
  EXPECT_EQ(placed, Rect(43, 43, 53, 53));
}

TEST(DrawThumbnailTest, ShadowDarkensTheBackground) {
  TBitmap src = Ramp(10, 10), dst = Filled(100, 100, clRed);
  TRect placed;
  DrawThumbnail(src, dst, clWhite, 0, 4, RGB(200, 200, 200), placed);
  // Soft shadow of (0, 0, 96, 96) at 70 %: rings at 56, 42, 28 and 14 %, so
  // the third ring (column 98, row 98) is 200 - 56 = 144, give or take noise.
  for (const TPoint p : {Point(98, 50), Point(50, 98)}) {
    const TColor c = At(dst, p.X, p.Y);
    for (int v : {GetRValue(c), GetGValue(c), GetBValue(c)}) EXPECT_NEAR(v, 144, 3) << p.X;
  }
  // The shadow is offset down and right, so these points near its far ends lie outside it and must
  // keep the exact colour, without noise.
  EXPECT_EQ(At(dst, 98, 1), RGB(200, 200, 200));
  EXPECT_EQ(At(dst, 1, 98), RGB(200, 200, 200));
}

TEST(DrawThumbnailTest, NoRoomLeftDrawsNoImage) {
  TBitmap src = Ramp(10, 10), dst = Filled(10, 10, clRed);
  TRect placed{1, 1, 1, 1};
  // Margin 5 on both sides of a 10-pixel bitmap leaves a width of 0: the background is still
  // painted, and the rectangle is reset to empty.
  DrawThumbnail(src, dst, clWhite, 5, 0, clBlack, placed);
  EXPECT_EQ(placed, TRect{});
  EXPECT_EQ(At(dst, 5, 5), clWhite);
}

// ---- FindContentRect --------------------------------------------------------

TEST(FindContentRectTest, TrimsUniformBorders) {
  // 20 x 20 white with one black pixel at (5, 7); "tinted" makes the top
  // and bottom rows (250, 250, 245).
  struct Case { const char* name; bool tinted; int tolerance; TColor back; TRect expect; };
  // The tinted colour differs from white by 5, 5 and 10, and the largest channel difference
  // decides: tolerance 10 trims those rows, 9 keeps them. With them kept, the columns stay too,
  // since each holds a tinted pixel at the top and bottom.
  const Case cases[] = {
      {"one pixel", false, 0, clNone, {5, 7, 6, 8}},
      {"one pixel, white given", false, 0, clWhite, {5, 7, 6, 8}},
      // clNone reads the middle of each side once: the tinted top and
      // bottom rows go, and the columns, read over all rows, keep them.
      {"own references", true, 0, clNone, {0, 1, 20, 19}},
      {"white, exact", true, 0, clWhite, {0, 0, 20, 20}},
      {"white, tolerance 10", true, 10, clWhite, {5, 7, 6, 8}},
      {"white, tolerance 9", true, 9, clWhite, {0, 0, 20, 20}},
  };
  for (const Case& c : cases) {
    TBitmap b = Filled(20, 20, clWhite);
    if (c.tinted)
      for (int i = 0; i < 20; ++i) {
        b.SetPixelColor(i, 0, RGB(250, 250, 245));
        b.SetPixelColor(i, 19, RGB(250, 250, 245));
      }
    b.SetPixelColor(5, 7, clBlack);
    TRect r;
    FindContentRect(b, c.tolerance, c.back, r);
    EXPECT_EQ(r, c.expect) << c.name;
  }
}

TEST(FindContentRectTest, EachSideUsesItsOwnMiddlePixel) {
  // Top two rows red, bottom three blue: the top and bottom trims use those
  // colours, while the left and right columns, read over all rows, mix them
  // and stay.
  TBitmap b = Filled(20, 20, clWhite);
  for (int x = 0; x < 20; ++x) {
    for (int y : {0, 1}) b.SetPixelColor(x, y, clRed);
    for (int y : {17, 18, 19}) b.SetPixelColor(x, y, clBlue);
  }
  TRect r;
  FindContentRect(b, 0, clNone, r);
  // Two rows go at the top and three at the bottom (20 - 3 = 17); the unequal counts would show up
  // swapped sides.
  EXPECT_EQ(r, Rect(0, 2, 20, 17));
}

TEST(FindContentRectTest, OneColourAndEmptyBitmaps) {
  TRect r;
  FindContentRect(Filled(12, 9, clGreen), 0, clNone, r);
  // When everything is border, the result is an empty rectangle at the bottom right corner, not at
  // (0, 0). A given colour that matches no pixel trims nothing instead.
  EXPECT_EQ(r, Rect(12, 9, 12, 9));
  EXPECT_TRUE(r.IsEmpty());
  FindContentRect(Filled(12, 9, clGreen), 0, clRed, r);
  EXPECT_EQ(r, Rect(0, 0, 12, 9));
  // The rectangle still holds (0, 0, 12, 9) from the call before, so this also shows that an empty
  // bitmap resets it.
  FindContentRect(TBitmap(), 0, clNone, r);
  EXPECT_EQ(r, TRect{});
}

TEST(FindContentRectTest, AgreesWithImageMagickTrimOnUniformBorders) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick not installed";
  const auto dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "content_rect";
  std::filesystem::create_directories(dir);
  // The fixed seed makes the six pictures the same in each run, so a failing case number can be
  // reproduced.
  SetRandSeed(12345);
  for (int k = 0; k < 6; ++k) {
    const int w = 20 + Random(40), h = 20 + Random(40);
    const TColor back = RGB(Random(256), Random(256), Random(256));
    TBitmap b = Filled(w, h, back);
    // With Random(n) below n, the block keeps at least one border pixel on each side: l is 1 or
    // more, and r is at most l + 1 + (w - l - 2) = w - 1. The middle pixel of each side is then
    // the border colour.
    const int l = 1 + Random(w / 2), t = 1 + Random(h / 2);
    const int r = l + 1 + Random(w - l - 1), bt = t + 1 + Random(h - t - 1);
    // Flipping the top bit moves each channel by 128, so the block differs from the border
    // whatever colour was drawn.
    for (int y = t; y < bt; ++y)
      for (int x = l; x < r; ++x) b.SetPixelColor(x, y, back ^ 0x808080);
    b.SetPixelColor(l, t, back ^ 0x404040);  // not a plain block either
    const auto file = dir / ("in" + std::to_string(k) + ".ppm");
    ASSERT_TRUE(WritePpm(file, b));
    const std::string cmd = "/usr/bin/convert '" + file.string() + "' -format %@ info:";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int gw = 0, gh = 0, gx = 0, gy = 0;
    // The tool prints the trimmed box as width x height + x + y, so the size is read before the
    // position, while Bounds below takes the position first.
    const int n = std::fscanf(pipe, "%dx%d+%d+%d", &gw, &gh, &gx, &gy);
    pclose(pipe);
    ASSERT_EQ(n, 4) << cmd;
    TRect found;
    FindContentRect(b, 0, clNone, found);
    EXPECT_EQ(found, Bounds(gx, gy, gw, gh)) << "case " << k;
  }
  // A failed ASSERT returns before this line, so the input picture of that case stays on disk.
  std::filesystem::remove_all(dir);
}

// ---- Image lists --------------------------------------------------------------

namespace {
// An 8 x 8 list with one picture: an opaque red block at (2, 2)-(6, 6) on
// full transparency.
TImageList32 RedBlockList() {
  TImageList32 list(8, 8);
  TBitmap pic(8, 8, TPixelFormat::pf32bit);
  for (int y = 0; y < 8; ++y) {
    // Pixels outside the block are zero in all four bytes; the builders must go by alpha to tell
    // them from black.
    uint8_t* p = pic.ScanLine(y);
    for (int x = 0; x < 8; ++x, p += 4) {
      const bool in = x >= 2 && x < 6 && y >= 2 && y < 6;
      p[0] = 0, p[1] = 0, p[2] = in ? 255 : 0, p[3] = in ? 255 : 0;
    }
  }
  list.Add(pic);
  return list;
}
// Reads the fourth byte of a 4-byte pixel, so the bitmap must be 32-bit.
uint8_t AlphaAt(const TBitmap& b, int x, int y) { return b.ScanLine(y)[4 * x + 3]; }
}  // namespace

TEST(ImageList32Test, AddAddMaskedAndDraw) {
  TImageList32 list(2, 1);
  EXPECT_THROW(list.Add(TBitmap(3, 1)), EInvalidArgument);
  TBitmap pic(2, 1);
  pic.SetPixelColor(0, 0, clLime);
  pic.SetPixelColor(1, 0, clRed);
  EXPECT_EQ(list.Add(pic), 0);
  // The same picture is added twice: plainly, where both pixels become opaque, and with red as the
  // key, where the red pixel gets alpha 0.
  EXPECT_EQ(list.AddMasked(pic, clRed), 1);
  EXPECT_EQ(AlphaAt(list.Image(0), 1, 0), 255);
  EXPECT_EQ(AlphaAt(list.Image(1), 0, 0), 255);
  EXPECT_EQ(AlphaAt(list.Image(1), 1, 0), 0);
  EXPECT_THROW(list.Image(2), EListError);

  TBitmap dst = Filled(3, 1, clBlue);
  list.Draw(dst, 1, 0, 1);  // cut at the right edge
  EXPECT_EQ(At(dst, 0, 0), clBlue);
  EXPECT_EQ(At(dst, 1, 0), clLime);
  // The picture covers columns 1 and 2; its keyed-out red pixel falls on column 2, so the blue
  // there survives.
  EXPECT_EQ(At(dst, 2, 0), clBlue);
}

TEST(ImageList32Test, BuildersOverAnEmptyListGiveEmptyLists) {
  const TImageList32 empty(16, 16);
  // An empty source must give a list without pictures but with the same picture size, not a null
  // pointer.
  std::unique_ptr<TImageList32> lists[] = {BuildTintedImageList(empty, clBlue, 50),
                                           BuildDisabledImageList(empty, clGray, 30, 50),
                                           BuildHotImageList(empty, 50, 30)};
  for (const auto& built : lists) {
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->Count(), 0);
    EXPECT_EQ(built->Width(), 16);
  }
}

TEST(ImageList32Test, TintedPictureIsGreyMovedTowardTheColour) {
  const auto built = BuildTintedImageList(RedBlockList(), clBlue, 50);
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(built->Count(), 1);
  const TBitmap& p = built->Image(0);
  // Red (B, G, R) = (0, 0, 255): grey 85, halfway to blue: (170, 43, 43).
  const uint8_t* c = p.ScanLine(3) + 4 * 3;
  // The steps are 255 / 3 = 85, then (85 + 255) / 2 = 170 for blue and 85 / 2 = 42.5, rounded up
  // to 43, for the others.
  EXPECT_EQ(c[0], 170); EXPECT_EQ(c[1], 43); EXPECT_EQ(c[2], 43); EXPECT_EQ(c[3], 255);
  EXPECT_EQ(AlphaAt(p, 0, 0), 0);  // the background became the colour, keyed out
}

TEST(ImageList32Test, DisabledAndHotPicturesKeepTheShape) {
  const TImageList32 list = RedBlockList();
  const auto disabled = BuildDisabledImageList(list, clGray, 30, 50);
  const auto hot = BuildHotImageList(list, 60, 30);
  ASSERT_NE(disabled, nullptr);
  ASSERT_NE(hot, nullptr);
  const TBitmap& d = disabled->Image(0);
  EXPECT_EQ(AlphaAt(d, 3, 3), 255);
  EXPECT_EQ(AlphaAt(d, 1, 1), 0);
  EXPECT_EQ(AlphaAt(d, 6, 6), 0);
  const uint8_t* g = d.ScanLine(3) + 4 * 3;
  EXPECT_TRUE(g[0] == g[1] && g[1] == g[2]) << "tinted toward grey stays grey";

  // The hot picture gains a soft shadow below and right of the shape only.
  const TBitmap& h = hot->Image(0);
  EXPECT_EQ(AlphaAt(h, 3, 3), 255);
  EXPECT_EQ(AlphaAt(h, 0, 0), 0);
  EXPECT_EQ(AlphaAt(h, 1, 1), 0);
  // (6, 6) lies just outside the block, which ends at 5, so a partial alpha there can only come
  // from the shadow.
  EXPECT_GT(AlphaAt(h, 6, 6), 0);
  EXPECT_LT(AlphaAt(h, 6, 6), 255);
}
