/*
 * Checks the bucket fill, the magic wand and the hand tool's stepping on small pictures built in
 * memory, reading single pixels back after each call. The bucket fill is compared with Pillow's,
 * through raw RGB files and a generated script, while the other tests use values worked out by
 * hand. Two conventions run through the asserts: a mask holds 0 where a pixel is selected and 255
 * where it is not, and a layer's alpha plane holds 0 for opaque and 255 for transparent.
 */
#include "document/paint/ClickTools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pixel/FloodFill.h"
#include "platform/graphics/Bitmap.h"

namespace fs = std::filesystem;

namespace {

// Sets all three channels of every pixel to v, which serves for grey pictures and for alpha planes
// alike. Rows are reached one by one through ScanLine, so nothing is assumed about padding or row
// order.
TBitmap Flat(int w, int h, uint8_t v) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) std::fill_n(b.ScanLine(y), size_t(w) * 3, v);
  return b;
}

// Right and Bottom are excluded: Rect(2, 2, 8, 8) paints columns and rows 2 to 7.
void FillBox(TBitmap& b, TRect r, TColor c) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) b.SetPixelColor(x, y, c);
}

// Tolerance 0: the same region as Pillow's flood fill with thresh=0
// (4-connected), on a picture of three colours in random blobs.
TEST(ClickTools, BucketFillMatchesPillow) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
  const int W = 37, H = 29;
  // A fixed seed gives the same picture on every run, as the output of mt19937 is set by the
  // standard.
  std::mt19937 rng(99);
  // The first and last colours differ by 1 in blue only, so a fill at tolerance 0 that let them
  // merge would spread too far.
  const TColor colours[] = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(10, 20, 31)};
  TBitmap image(W, H, TPixelFormat::pf24bit);
  // About one pixel in three takes colour 1; the others form a checkerboard of 4 by 5 blocks in
  // colours 0 and 2. At (8, 7), 8 / 4 + 7 / 5 = 3 is odd, which gives colour 2; at (6, 7) the sum
  // is 2, which gives colour 0.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) image.SetPixelColor(x, y, colours[rng() % 3 == 0 ? 1 : (x / 4 + y / 5) % 2 * 2]);
  // The process id keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("brw-fill-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // The enclosing block closes the stream, and so flushes it, before the script reads the file.
    std::ofstream raw(dir / "in.raw", std::ios::binary);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const TColor c = image.GetPixelColor(x, y);
        // Written in the red, green, blue order that Pillow's 'RGB' mode expects, with no row
        // padding, whatever the bitmap's own layout.
        const char rgb[3] = {char(GetRValue(c)), char(GetGValue(c)), char(GetBValue(c))};
        raw.write(rgb, 3);
      }
  }
  const TPoint seed{6, 7};
  const std::string script = "from PIL import Image, ImageDraw\n"
                             "im = Image.frombytes('RGB', (" + std::to_string(W) + ", " + std::to_string(H) +
                             "), open('" + (dir / "in.raw").string() + "', 'rb').read())\n"
                             "ImageDraw.floodfill(im, (" + std::to_string(seed.X) + ", " +
                             std::to_string(seed.Y) + "), (255, 0, 255), thresh=0)\n"
                             "open('" + (dir / "out.raw").string() + "', 'wb').write(im.tobytes())\n";
  std::ofstream(dir / "fill.py") << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "fill.py").string() + "'").c_str()), 0);
  std::vector<unsigned char> expected(size_t(W) * H * 3);
  std::ifstream(dir / "out.raw", std::ios::binary).read(reinterpret_cast<char*>(expected.data()), expected.size());
  fs::remove_all(dir);

  // The fill works on a copy, so the original remains for counting the changed pixels. The fill
  // colour is none of the three in the picture, so each filled pixel counts.
  TBitmap filled = image;
  EXPECT_EQ(FillLayerAt(filled, nullptr, false, seed, RGB(255, 0, 255), 0, 100, Rect(0, 0, W, H), nullptr, nullptr),
            FloodFillDone);
  int changed = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char* e = &expected[(size_t(y) * W + x) * 3];
      ASSERT_EQ(filled.GetPixelColor(x, y), RGB(e[0], e[1], e[2])) << x << ", " << y;
      changed += filled.GetPixelColor(x, y) != image.GetPixelColor(x, y);
    }
  // Guards against an empty agreement, where both fills leave the picture nearly untouched.
  EXPECT_GT(changed, 5);
}

TEST(ClickTools, MagicWandConnectedOrByColour) {
  // Two red squares apart on white.
  TBitmap image = Flat(30, 20, 255);
  FillBox(image, Rect(2, 2, 8, 8), clRed);
  FillBox(image, Rect(20, 10, 26, 16), clRed);
  TBitmap mask;
  ASSERT_TRUE(MagicWandMask(image, nullptr, {4, 4}, 0, false, mask));
  // The index is in bytes, three per pixel. (4, 4) lies in the clicked square, (22, 12) in the
  // other one and (0, 0) on the white ground.
  EXPECT_EQ(mask.ScanLine(4)[4 * 3], 0);
  EXPECT_EQ(mask.ScanLine(12)[22 * 3], 255);  // not connected
  EXPECT_EQ(mask.ScanLine(0)[0], 255);
  ASSERT_TRUE(MagicWandMask(image, nullptr, {4, 4}, 0, true, mask));
  EXPECT_EQ(mask.ScanLine(4)[4 * 3], 0);
  EXPECT_EQ(mask.ScanLine(12)[22 * 3], 0);  // the same colour anywhere
  EXPECT_EQ(mask.ScanLine(0)[0], 255);
  // Transparent pixels of the layer stay unselected.
  TBitmap alpha = Flat(30, 20, 0);
  // The transparent box covers the whole second square. The search is still by colour, so only the
  // alpha can turn (22, 12) from selected back to unselected.
  FillBox(alpha, Rect(20, 10, 30, 20), clWhite);
  ASSERT_TRUE(MagicWandMask(image, &alpha, {4, 4}, 0, true, mask));
  EXPECT_EQ(mask.ScanLine(12)[22 * 3], 255);
}

TEST(ClickTools, FillOnAlphaPaintsBothPlanes) {
  // A transparent hole in an opaque layer: clicking into it fills the
  // hole (found on the alpha) and makes it opaque.
  TBitmap image = Flat(20, 20, 90), alpha = Flat(20, 20, 0);
  // The image is 90 everywhere, so colour alone would let the fill run over the whole layer; the
  // hole's edge exists only in the alpha.
  FillBox(alpha, Rect(5, 5, 10, 10), clWhite);
  ASSERT_EQ(FillLayerAt(image, &alpha, true, {6, 6}, clBlue, 0, 100, Rect(0, 0, 20, 20), nullptr, nullptr),
            FloodFillDone);
  EXPECT_EQ(image.GetPixelColor(7, 7), clBlue);
  EXPECT_EQ(alpha.ScanLine(7)[7 * 3], 0);
  EXPECT_EQ(image.GetPixelColor(12, 12), RGB(90, 90, 90));
  // A fill clipped to a rectangle stays inside it.
  TBitmap plain = Flat(20, 20, 90);
  FillLayerAt(plain, nullptr, false, {2, 2}, clRed, 0, 100, Rect(0, 0, 10, 20), nullptr, nullptr);
  EXPECT_EQ(plain.GetPixelColor(9, 15), clRed);
  // The colour is the same on both sides of column 10, so only the rectangle stops the fill. Its
  // right side is excluded: column 9 is the last one painted.
  EXPECT_EQ(plain.GetPixelColor(10, 15), RGB(90, 90, 90));
}

TEST(ClickTools, HandStepping) {
  struct Case {
    int mode, x, scrolls;
  };
  // From (0, 0): "Saccadé" waits for more than 16 pixels, snapped to 16.
  for (const Case c : {Case{2, 16, 0}, Case{2, 31, 0}, Case{2, 32, 1}, Case{1, 8, 0}, Case{1, 16, 1},
                       Case{0, 5, 0}, Case{0, 6, 1}}) {
    // One step serves both the snapping and the threshold. In mode 2, x = 31 snaps to 16, which is
    // not more than 16, so nothing scrolls; x = 32 stays 32 and does.
    const int step = HandStep(c.mode);
    const TPoint p = SnapToStep({c.x, 0}, step);
    EXPECT_EQ(HandShouldScroll(p, {0, 0}, step), c.scrolls != 0) << c.mode << ", " << c.x;
  }
}

}  // namespace
