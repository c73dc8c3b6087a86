// The mask tool: its work as plain functions (checked against numpy
// references of the integer blends), and the dialog against a recording
// fake of the main window's services.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/SpecialEdit.h"
#include "controls/Spin2.h"
#include "dialogs/GreyFileImage.h"
#include "dialogs/filters/GV.h"
#include "document/tools/Pattern.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "shell/FakeImageFileUi.h"

namespace {

namespace fs = std::filesystem;

// One pixel in the byte order of a 24-bit scan line, blue first, so {0x33, 0x66, 0xCC} has red
// 0xCC. The channels are ints, so tests can build them from arithmetic without a narrowing error,
// and the defaulted comparison is what lets EXPECT_EQ take whole pixels.
struct TPx {
  int B, G, R;
  bool operator==(const TPx&) const = default;
};
TPx Px(const TBitmap& b, int x, int y) {
  // A pixel takes three bytes. Nothing checks x and y here, so callers must stay inside the
  // picture.
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}
void SetPx(TBitmap& b, int x, int y, TPx c) {
  uint8_t* p = b.ScanLine(y) + 3 * x;
  // The cast keeps only the low eight bits: a caller passing 256 would store 0, so values have to
  // be in 0..255 already.
  p[0] = uint8_t(c.B);
  p[1] = uint8_t(c.G);
  p[2] = uint8_t(c.R);
}
void Grey(TBitmap& b, int x, int y, int v) { SetPx(b, x, y, {v, v, v}); }
void Fill(TBitmap& b, TPx c) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) SetPx(b, x, y, c);
}
// Compares the pixel bytes only, 3 x width per row, so padding at the end of a scan line can't
// make equal pictures differ. The sizes are tested first because memcmp would otherwise run past
// the smaller picture. The transparent mark is not part of the comparison.
bool Same(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(3 * a.Width())) != 0) return false;
  return true;
}
// The same seed gives the same picture in each run, so a failure can be reproduced. The values are
// drawn inside braces, which fixes their order as blue, green, red; function arguments would leave
// that order open.
TBitmap Noise(int W, int H, unsigned Seed) {
  TBitmap b(W, H, TPixelFormat::pf24bit);
  std::mt19937 rng(Seed);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) SetPx(b, x, y, {int(rng() % 256), int(rng() % 256), int(rng() % 256)});
  return b;
}
// A grey mask whose values run over every byte.
TBitmap Ramp(int W, int H) {
  // 37 is odd and so shares no factor with 256: walking along a row gives 256 different values
  // before one returns. For example x = 6 gives 222 and x = 7 gives 259 % 256 = 3. The 101 shifts
  // the next row so that columns differ too.
  TBitmap b(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) Grey(b, x, y, (x * 37 + y * 101) % 256);
  return b;
}
// Black on the left half, white on the right.
TBitmap BlackWhite(int W, int H) {
  // The split is at W / 2 in whole numbers: a width of 20 gives black columns 0 to 9 and white
  // columns 10 to 19.
  TBitmap b(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) Grey(b, x, y, x < W / 2 ? 0 : 255);
  return b;
}

// Binary PPM stores red, green, blue without row padding, so the channels are swapped on the way
// out. The header is written as exactly three lines because the Python reader cuts the file at its
// first three newlines.
void WritePpm(const fs::path& Path, const TBitmap& B) {
  std::ofstream f(Path, std::ios::binary);
  f << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      const TPx p = Px(B, x, y);
      const char rgb[3] = {char(p.R), char(p.G), char(p.B)};
      f.write(rgb, 3);
    }
}
// Reads back what the Python script wrote. It returns false for another format, for a size that
// isn't positive or for a file that ends early; in the last case B has already been replaced and
// is only partly filled.
bool ReadPpm(const fs::path& Path, TBitmap& B) {
  std::ifstream f(Path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  f >> magic >> w >> h >> maxval;
  // The stream operator stops right behind the maximum value. This takes the one separator byte
  // after it; without it all the pixels would be shifted by one byte.
  f.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  B = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char rgb[3];
      if (!f.read(reinterpret_cast<char*>(rgb), 3)) return false;
      SetPx(B, x, y, {rgb[2], rgb[1], rgb[0]});
    }
  return true;
}
// Asks the same interpreter the script is run with later, so a numpy installed for another Python
// doesn't count. The exit status is 0 only if the import worked.
bool HaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// ---- The work as plain functions -------------------------------------------------

class GVWorkTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the files of one test can't be picked up by
  // the next. The folder is removed along with the fixture.
  QTemporaryDir dir;
  fs::path Out() const { return fs::path(dir.path().toStdString()); }
};

// The numpy reference of the mask tool's blends, written from the rules the
// tool follows: the colour painted at (255 - m) x P div 100 / 255 of the
// way; in grey mode the grey layer, the earlier pixels back through the
// inverted mask, then blended back at 100 - P percent; every division
// truncated toward zero. The mask covers the rectangle exactly (tiled from
// a file of the rectangle's size), the grey layer comes from our own
// conversion (only the blends are under test).
TEST_F(GVWorkTest, ColourAndGreyModesMatchTheNumpyBlends) {
  if (!HaveNumpy()) GTEST_SKIP() << "no numpy";
  // 32 x 20 pixels with a margin on all four sides of the 40 x 26 layer, so comparing whole
  // pictures also shows that nothing outside the rectangle was painted.
  const TRect R{3, 2, 35, 22};
  const TBitmap layer = Noise(40, 26, 5);
  const TBitmap mask = Ramp(R.Width(), R.Height());
  TBitmap grey(layer);
  GrayscaleRect24(grey, R);
  WritePpm(Out() / "layer.ppm", layer);
  WritePpm(Out() / "grey.ppm", grey);
  WritePpm(Out() / "mask.ppm", mask);
  const fs::path script = Out() / "gv.py";
  // The temporary stream closes at the end of this statement, so the script is complete before
  // Python starts. Numpy's // rounds down, -7 // 2 being -4, while C++ gives -3, hence tdiv. A
  // colour example: mask 100 at opacity 60 gives w = 155 x 60 // 100 = 93, and going from 50 to
  // 200 adds 93 x 150 // 255 = 54, so the pixel becomes 104.
  std::ofstream(script)
      << "import numpy as np, sys\n"
         "def rd(p):\n"
         "  d=open(p,'rb').read().split(b'\\n',3)\n"
         "  w,h=map(int,d[1].split()); return np.frombuffer(d[3],np.uint8).reshape(h,w,3).astype(np.int64)\n"
         "def wr(p,o):\n"
         "  h,w=o.shape[:2]; open(p,'wb').write(b'P6\\n%d %d\\n255\\n'%(w,h)+o.astype(np.uint8).tobytes())\n"
         "def tdiv(a,b): return np.sign(a)*(np.abs(a)//b)\n"
         "out=sys.argv[1]; l,t,r,b=[int(v) for v in sys.argv[2:6]]; mode=sys.argv[6]; P=int(sys.argv[7])\n"
         "a=rd(out+'/layer.ppm'); g=rd(out+'/grey.ppm'); m=rd(out+'/mask.ppm')[:,:,:1]\n"
         "o=a.copy(); d=a[t:b,l:r]\n"
         "if mode=='colour':\n"
         "  c=np.array([int(v) for v in sys.argv[8].split(',')])\n"
         "  w=(255-m)*P//100\n"
         "  res=d+tdiv(w*(c-d),255)\n"
         "  res=np.where((m==0)&(P>=100),c,res)\n"
         "else:\n"
         "  mi=255-m\n"
         "  gd=g[t:b,l:r]\n"
         "  res=np.where(mi==0,d,gd+tdiv((255-mi)*(d-gd),255))\n"
         "  q=100-P\n"
         "  if q>=100: res=d\n"
         "  elif q>0: res=res+tdiv(q*(d-res),100)\n"
         "o[t:b,l:r]=res\n"
         "wr(out+'/expected.ppm',o)\n";
  // The two colours have three different channels, so swapping red and blue would show. The grey
  // cases include 100, where nothing is blended back, and 10, where 90 percent of the earlier
  // pixels return.
  struct TCase {
    const char* Name;
    int Mode, Opacity;
    TColor Color;
  } cases[] = {{"colour at 100", gvColor, 100, 0x2080F0},
               {"colour at 60", gvColor, 60, 0x0A0B0C},
               {"grey at 50", gvGray, 50, 0},
               {"grey at 100", gvGray, 100, 0},
               {"grey at 10", gvGray, 10, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGVParams p;
    p.Mode = c.Mode;
    // The mask file is as large as the rectangle, so a single tile covers it and no scaling enters
    // the comparison.
    p.Stretch = false;
    p.Opacity = c.Opacity;
    p.Color = c.Color;
    TBitmap work(layer);
    // The untouched layer is passed beside the copy being painted because the blends read the
    // earlier pixels from it. The three null pointers are the alpha, the pattern and the pattern's
    // mask, which these modes do without.
    ASSERT_TRUE(GVApply(mask, p, R, work, layer, nullptr, nullptr, nullptr));
    // TColor is 0x00BBGGRR: numpy's channels are R, G, B.
    const std::string rgb = std::to_string(c.Color & 0xFF) + "," + std::to_string((c.Color >> 8) & 0xFF) + "," +
                            std::to_string((c.Color >> 16) & 0xFF);
    // The order of the arguments has to match sys.argv in the script: folder, left, top, right,
    // bottom, mode, opacity, colour. In grey mode the colour is passed too but the script doesn't
    // read it. The quotes keep paths with spaces in one piece.
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + Out().string() + "' " +
                            std::to_string(R.Left) + " " + std::to_string(R.Top) + " " + std::to_string(R.Right) +
                            " " + std::to_string(R.Bottom) + " " + (c.Mode == gvColor ? "colour" : "grey") + " " +
                            std::to_string(c.Opacity) + " " + rgb;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(Out() / "expected.ppm", expected));
    EXPECT_TRUE(Same(work, expected));
  }
}

TEST_F(GVWorkTest, ABlackAndWhiteMaskActsExactlyWhereTheFileIsBlack) {
  const TBitmap layer = Noise(20, 10, 9);
  const TBitmap file = BlackWhite(20, 10);
  const TRect R{0, 0, 20, 10};
  TGVParams p;
  // A TColor holds blue in its third byte, so this is blue 0x33, green 0x66, red 0xCC, the order
  // of the TPx expected below. Mode and opacity stay at their defaults, which the test relies on
  // being colour at 100.
  p.Color = 0x3366CC;
  // Colour at 100: the colour on the black half, the layer on the white.
  TBitmap work(layer);
  ASSERT_TRUE(GVApply(file, p, R, work, layer, nullptr, nullptr, nullptr));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(Px(work, x, y), (x < 10 ? TPx{0x33, 0x66, 0xCC} : Px(layer, x, y))) << x << "," << y;
  // Grey and blur at 100: grey (blurred) on the black half, untouched on
  // the white.
  for (int mode : {gvGray, gvBlur}) {
    SCOPED_TRACE(mode);
    p.Mode = mode;
    // Starts from the clean layer again; otherwise blur would work on top of the grey result.
    work = layer;
    ASSERT_TRUE(GVApply(file, p, R, work, layer, nullptr, nullptr, nullptr));
    TBitmap grey(layer);
    GrayscaleRect24(grey, R);
    for (int y = 0; y < 10; ++y)
      for (int x = 10; x < 20; ++x) ASSERT_EQ(Px(work, x, y), Px(layer, x, y));
    // Only grey mode has an exact reference for the black half. For blur the test checks just that
    // the white half stays as it was.
    if (mode == gvGray)
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(Px(work, x, y), Px(grey, x, y));
  }
}

TEST_F(GVWorkTest, StretchScalesTheFileOverTheRectangleAndTileRepeatsIt) {
  // A chequerboard of 10 x 10 cells: a cell whose column and row numbers add up to an even number
  // is 200, the others are 40.
  TBitmap file(100, 100, TPixelFormat::pf24bit);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) Grey(file, x, y, (x / 10 + y / 10) % 2 ? 40 : 200);
  TGVParams p;
  p.Stretch = true;
  // The file grows by 4 across and 2 down. So (20, 10) comes from file point (5, 5), value 200;
  // (60, 10) from (15, 5), value 40; and (20, 30) from (5, 15), value 40. Cell centres are used
  // because scaling may mix the values near the cell borders.
  const TBitmap stretched = GVBuildMask(file, 400, 200, p);
  ASSERT_EQ(stretched.Width(), 400);
  ASSERT_EQ(stretched.Height(), 200);
  // Cell centres land four times wider and twice as high.
  EXPECT_EQ(Px(stretched, 20, 10).B, 200);
  EXPECT_EQ(Px(stretched, 60, 10).B, 40);
  EXPECT_EQ(Px(stretched, 20, 30).B, 40);
  p.Stretch = false;
  const TBitmap tiled = GVBuildMask(file, 400, 200, p);
  ASSERT_EQ(tiled.Width(), 400);
  ASSERT_EQ(tiled.Height(), 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(Px(tiled, x, y), Px(file, x % 100, y % 100)) << x << "," << y;
  // Tiled from the rectangle's top-left, 4 x 2 times.
  TBitmap layer(420, 230, TPixelFormat::pf24bit);
  Fill(layer, {10, 20, 30});
  // One black pixel in a white file paints one pixel per copy, which makes the origin of the
  // tiling visible. The rectangle starts at (10, 20), not at the layer's corner, so tiles counted
  // from (0, 0) would fail the two remainders below.
  TBitmap blackDot(100, 100, TPixelFormat::pf24bit);
  Fill(blackDot, {255, 255, 255});
  Grey(blackDot, 0, 0, 0);
  p.Color = 0xFFFFFF;
  const TBitmap before(layer);
  ASSERT_TRUE(GVApply(blackDot, p, TRect{10, 20, 410, 220}, layer, before, nullptr, nullptr, nullptr));
  int painted = 0;
  for (int y = 0; y < layer.Height(); ++y)
    for (int x = 0; x < layer.Width(); ++x)
      if (Px(layer, x, y) == TPx{255, 255, 255}) {
        ++painted;
        EXPECT_EQ((x - 10) % 100, 0);
        EXPECT_EQ((y - 20) % 100, 0);
      }
  // 400 x 200 pixels hold 4 x 2 copies of the 100 x 100 file, and each leaves a single dot.
  EXPECT_EQ(painted, 8);
}

TEST_F(GVWorkTest, NearWhiteEdgesOfAStretchedMaskLeaveTheLayerUntouched) {
  // Within 12 of white becomes white; 13 away stays.
  TBitmap file(8, 4, TPixelFormat::pf24bit);
  // The two sides of the limit: 243 is 12 below white and is raised to 255, while 242 is 13 below
  // and keeps its value.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) Grey(file, x, y, x < 4 ? 243 : 242);
  TGVParams p;
  const TBitmap m = GVBuildMask(file, 32, 16, p);
  for (int y = 0; y < 16; ++y) {
    // Columns 2 and 30 lie far from the border between the two values, which falls at column 16
    // once the file is four times as wide.
    EXPECT_EQ(Px(m, 2, y).B, 255);
    EXPECT_EQ(Px(m, 30, y).B, 242);
  }
  const TBitmap layer = Noise(32, 16, 3);
  TBitmap work(layer);
  p.Color = 0x000000;
  ASSERT_TRUE(GVApply(file, p, TRect{0, 0, 32, 16}, work, layer, nullptr, nullptr, nullptr));
  // The check stops at column 12, short of the border at 16, where the scaled mask may already
  // hold a mixture of the two values.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(Px(work, x, y), Px(layer, x, y)) << x << "," << y;
  // At mask 242 the colour counts for 13 parts in 255: painting black over a channel of 200 takes
  // away 200 x 13 / 255 = 10. That is little, but enough for the pixel to differ.
  EXPECT_FALSE(Px(work, 30, 5) == Px(layer, 30, 5));
}

TEST_F(GVWorkTest, TransparencyOnABackgroundWithoutAlphaPaintsTheKeyThroughATwoToneMask) {
  const TBitmap layer = Noise(16, 8, 11);
  // Dark and light values well away from the two-tone level.
  TBitmap file(16, 8, TPixelFormat::pf24bit);
  // The dark values run from 30 to 45 and the light ones from 170 to 205, so none comes near the
  // level of 128 that the expectation uses.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) Grey(file, x, y, (x + y) % 3 == 0 ? 30 + x : 170 + 5 * y);
  TGVParams p;
  p.Mode = gvTransparent;
  p.Stretch = false;
  p.Opacity = 40;  // not used without alpha
  TBitmap work(layer);
  ASSERT_TRUE(GVApply(file, p, TRect{0, 0, 16, 8}, work, layer, nullptr, nullptr, nullptr));
  // Without an alpha channel the transparency is a key colour marked on the bitmap itself, so both
  // the mark and the painted pixels are checked.
  EXPECT_TRUE(work.Transparent());
  EXPECT_EQ(work.TransparentColor(), GVTransparentKey);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const int m = Px(file, x, y).B;
      // The mask is cut in two with no steps between: above 128 the layer's pixel stays, otherwise
      // the pixel takes the key colour, written here as blue, green, red. A soft blend would give
      // colours that no longer equal the key.
      EXPECT_EQ(Px(work, x, y), (m > 128 ? Px(layer, x, y) : TPx{0xDC, 0xED, 0xCE})) << x << "," << y;
    }
  // Another mode afterwards clears the background's key.
  p.Mode = gvColor;
  ASSERT_TRUE(GVApply(file, p, TRect{0, 0, 16, 8}, work, layer, nullptr, nullptr, nullptr));
  EXPECT_FALSE(work.Transparent());
}

TEST_F(GVWorkTest, OnlyTheBackgroundsKeyIsTouchedAndTransparencyNeedsAlphaAboveIt) {
  const TBitmap file = BlackWhite(10, 6);
  TBitmap layer = Noise(10, 6, 2);
  // The layer brings a mark of its own with an unrelated colour. If the tool cleared or replaced
  // it on a layer that isn't the background, the checks below would notice.
  layer.SetTransparent(true);
  layer.SetTransparentColor(0x123456);
  const TBitmap before(layer);
  TGVParams p;
  p.LayerIsBackground = false;
  // Another layer without alpha: transparency has nowhere to go.
  p.Mode = gvTransparent;
  // The false result tells the caller that no work was done; pixels and mark have to be as before.
  EXPECT_FALSE(GVApply(file, p, TRect{0, 0, 10, 6}, layer, before, nullptr, nullptr, nullptr));
  EXPECT_TRUE(Same(layer, before));
  EXPECT_TRUE(layer.Transparent());
  // Colour on it: the pixels change, the mark stays.
  p.Mode = gvColor;
  ASSERT_TRUE(GVApply(file, p, TRect{0, 0, 10, 6}, layer, before, nullptr, nullptr, nullptr));
  EXPECT_TRUE(layer.Transparent());
  EXPECT_EQ(layer.TransparentColor(), TColor(0x123456));
  // With alpha: white (transparent) painted into the alpha at the opacity.
  TBitmap alpha(10, 6, TPixelFormat::pf24bit);
  Fill(alpha, {0, 0, 0});
  layer = before;
  p.Mode = gvTransparent;
  p.LayerHasAlpha = true;
  p.Opacity = 50;
  ASSERT_TRUE(GVApply(file, p, TRect{0, 0, 10, 6}, layer, before, &alpha, nullptr, nullptr));
  // With an alpha channel only the alpha changes. The layer's own pixels have to stay identical.
  EXPECT_TRUE(Same(layer, before));
  // Worked from left to right in whole numbers: 255 x 50 / 100 = 127, and x 255 / 255 leaves 127.
  // The mask is black at (1, 1), so the full 50 percent arrives there; at (8, 1) it is white and
  // the alpha stays 0.
  EXPECT_EQ(Px(alpha, 1, 1).B, 255 * 50 / 100 * 255 / 255);
  EXPECT_EQ(Px(alpha, 8, 1).B, 0);
}

TEST_F(GVWorkTest, NothingHappensWithoutAMaskAndAPatternModeWithoutPatternPaintsNothing) {
  const TBitmap layer = Noise(12, 6, 4);
  TBitmap work(layer);
  TGVParams p;
  EXPECT_FALSE(GVApply(TBitmap(), p, TRect{0, 0, 12, 6}, work, layer, nullptr, nullptr, nullptr));
  EXPECT_TRUE(GVBuildMask(TBitmap(), 12, 6, p).Empty());
  // The rectangle lies wholly outside the 12 x 6 layer, so there is nothing to paint and the call
  // reports false.
  EXPECT_FALSE(GVApply(BlackWhite(4, 4), p, TRect{20, 20, 30, 30}, work, layer, nullptr, nullptr, nullptr));
  EXPECT_TRUE(Same(work, layer));
  p.Mode = gvPattern;
  const TBitmap empty;
  // The return value is left unchecked on purpose of the comparison below: what counts is that an
  // empty pattern changes no pixel.
  GVApply(BlackWhite(12, 6), p, TRect{0, 0, 12, 6}, work, layer, nullptr, &empty, nullptr);
  EXPECT_TRUE(Same(work, layer));
  // A pattern: tiled through the mask where it is black, its own
  // transparency kept (its mask white: untouched).
  TBitmap pattern(2, 2, TPixelFormat::pf24bit);
  Fill(pattern, {1, 2, 3});
  TBitmap patternMask(2, 2, TPixelFormat::pf24bit);
  Fill(patternMask, {0, 0, 0});
  // One of the four pattern pixels is a hole. Tiled from (0, 0), pixel (0, 0) takes the pattern,
  // (1, 1) falls on the hole and keeps the layer, and (9, 0) keeps it because the tool's mask is
  // white from column 6 on.
  Grey(patternMask, 1, 1, 255);
  p.Stretch = false;
  ASSERT_TRUE(GVApply(BlackWhite(12, 6), p, TRect{0, 0, 12, 6}, work, layer, nullptr, &pattern, &patternMask));
  EXPECT_EQ(Px(work, 0, 0), (TPx{1, 2, 3}));
  EXPECT_EQ(Px(work, 1, 1), Px(layer, 1, 1));
  EXPECT_EQ(Px(work, 9, 0), Px(layer, 9, 0));
}

// ---- The dialog --------------------------------------------------------------------

struct TFake : TMainFormServices {
  // One entry per call in the order of arrival, with the arguments in the text. Tests count whole
  // entries, so a changed wording here has to be followed in the expected strings.
  std::vector<std::string> Calls;
  // Mutable because the services' getters are const and still hand out pointers through which the
  // dialog paints.
  mutable TBitmap Layer{40, 20, TPixelFormat::pf24bit};
  mutable TBitmap Alpha;
  mutable TBitmap Before, BeforeAlpha;
  TRect OpRect{0, 0, 40, 20};
  bool HasAlpha = false, IsBackground = true;
  int Layers = 1;
  std::string MasksFolder;
  // Holds the callback the dialog registers at OK, so that a test can play Edit > Repeat by
  // calling it with RepeatTarget.
  std::function<void(QObject*, QObject*)> Repeat;
  QObject* RepeatTarget = nullptr;
  int Count(const std::string& Call) const { return int(std::count(Calls.begin(), Calls.end(), Call)); }

  void BeginProgress(const std::string&, bool) override { Calls.push_back("BeginProgress"); }
  void EndProgress() override { Calls.push_back("EndProgress"); }
  // Besides logging, this takes the copies that RestorePreview and the getters for the operation's
  // image serve later. It has to run before anything is painted, or the copy would already hold
  // the change.
  bool PushUndo(uint8_t Kind, const std::string& Caption) override {
    Calls.push_back("PushUndo " + std::to_string(Kind) + " " + Caption);
    AssignBitmap24(Layer, Before);
    if (!Alpha.Empty()) AssignBitmap24(Alpha, BeforeAlpha);
    return true;
  }
  void RestorePreview() override {
    Calls.push_back("RestorePreview");
    AssignBitmap24(Before, Layer);
    if (!Alpha.Empty() && !BeforeAlpha.Empty()) CopyBitmap24Whole(BeforeAlpha, Alpha);
  }
  bool ClipFails = false;  // the work's last step fails, the layer already changed
  // Runs after the layer has been painted, which makes it the place to play a failure in the
  // middle of the work: the exception leaves the layer changed.
  void ClipToSelection(int) override {
    Calls.push_back("ClipToSelection");
    if (ClipFails) throw std::runtime_error("plus de mémoire");
  }
  // The restore needs Before, so the copy is cleared only afterwards. A restoring cancel leaves
  // two entries in the log, its own and that of RestorePreview.
  void CancelOperation(bool RestoreImage) override {
    Calls.push_back(RestoreImage ? "CancelOperation restore" : "CancelOperation");
    if (RestoreImage) RestorePreview();
    Before.Clear();
  }
  void SetRepeatLast(const std::string& Caption, QObject*, std::function<void(QObject*, QObject*)> Callback,
                     QObject* Target, int WorkCode) override {
    Calls.push_back("SetRepeatLast " + Caption + " " + std::to_string(WorkCode));
    Repeat = std::move(Callback);
    RepeatTarget = Target;
  }
  void ClearRepeatLast() override { Calls.push_back("ClearRepeatLast"); }
  void EndOperation() override { Calls.push_back("EndOperation"); }
  TBitmap* ActiveLayerBitmap() const override { return &Layer; }
  TBitmap* ActiveLayerAlpha() const override { return &Alpha; }
  TBitmap* OperationImage() const override { return &Before; }
  TBitmap* OperationAlpha() const override { return &BeforeAlpha; }
  TRect GetOperationRect() const override { return OpRect; }
  bool LayerHasAlpha() const override { return HasAlpha; }
  bool ActiveLayerIsBackground() const override { return IsBackground; }
  int ActiveLayerCount() const override { return Layers; }
  std::string MasksDataFolder() const override { return MasksFolder; }
  std::string MenuItemCaption(const std::string& Name) const override {
    return Name == "MenuGorvane" ? "Gorvane" : std::string();
  }
  void ShowErrorMessage(const std::string& Text) override { Calls.push_back("Error " + Text); }
};

class GVDialogTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  TFake fake;
  TMainFormServices* previous = nullptr;
  TFakeImageFileUi files;
  TImageFileUi* previousUi = nullptr;
  std::vector<std::string> warnings;
  std::vector<std::string> patternAnswers;
  TBitmap original;
  void SetUp() override {
    // The setter returns the services in place until now, and TearDown puts them back so that
    // other tests in the same program are not affected.
    previous = SetMainFormServices(&fake);
    previousUi = SetImageFileUi(&files);
    // The settings file lies in the test's own folder: it starts out absent, yet two dialogs
    // opened within one test share it.
    SetDialogsIniFileName((dir.path() + QStringLiteral("/Brindlewick.ini")).toStdString());
    DialogParamsSwitch = true;
    TFilterNForm::WarningHook = [this](const std::string& T) { warnings.push_back(T); };
    // Stands in for the pattern's file dialog: the answers are handed out in order, and an empty
    // list acts like a cancelled dialog.
    SetPatternFileDialog([this](const std::string&) {
      if (patternAnswers.empty()) return std::string();
      std::string a = patternAnswers.front();
      patternAnswers.erase(patternAnswers.begin());
      return a;
    });
    fake.MasksFolder = dir.path().toStdString();
    fake.Layer = Noise(40, 20, 17);
    original = fake.Layer;
  }
  // The hooks set above hold a pointer to this fixture and must be cleared before it is destroyed.
  // Dialogs are locals of the test bodies, so they are already gone when the services are taken
  // away here.
  void TearDown() override {
    SetPatternFileDialog(nullptr);
    TFilterNForm::WarningHook = nullptr;
    DialogParamsSwitch = false;
    SetDialogsIniFileName("");
    SetImageFileUi(previousUi);
    SetMainFormServices(previous);
    ResetTextsForTesting();
  }
  fs::path Out() const { return fs::path(dir.path().toStdString()); }
  std::string Picture(const char* Name, const TBitmap& B) {
    const std::string file = (Out() / Name).string();
    B.SaveToFile(file);
    return file;
  }
  // Plays the menu command's part: the step is pushed before the dialog shows, so the earlier
  // pixels are there for previews and Cancel. The kind is 9 with an alpha channel and 7 without.
  void Open(TGVForm& Form) {
    fake.PushUndo(fake.HasAlpha ? 9 : 7, "Gorvane");
    Form.show();
  }
};

TEST_F(GVDialogTest, PreviewOkAndRepeatPaintThroughTheMaskFile) {
  const std::string mask = Picture("bw.bmp", BlackWhite(40, 20));
  TGVForm form;
  Open(form);
  EXPECT_FALSE(form.BOk->isEnabled()) << "no mask yet";
  EXPECT_FALSE(form.BApercu->isEnabled());
  // The outer list holds one entry per opening of the file dialog, the inner one the files chosen
  // in it.
  files.OpenAnswers = {{mask}};
  form.SBMasque->click();
  ASSERT_TRUE(form.Mask->Loaded());
  EXPECT_EQ(files.OpenFolders.back(), fake.MasksFolder);
  EXPECT_TRUE(form.BOk->isEnabled());
  form.ColorEdit->SetColor(0x00FF00);
  form.BApercu->click();
  EXPECT_TRUE(form.PreviewShown);
  EXPECT_EQ(Px(fake.Layer, 3, 3), (TPx{0, 255, 0}));
  EXPECT_EQ(Px(fake.Layer, 30, 3), Px(original, 30, 3));
  form.BOk->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Mask->Loaded()) << "freed after OK";
  EXPECT_EQ(fake.Count("SetRepeatLast Gorvane 0"), 1);
  // Edit > Repeat reads the mask again and pushes its own step (kind 9).
  ASSERT_TRUE(fake.Repeat);
  // Puts the first picture back so that the green pixel checked below can only come from the
  // repeat.
  fake.Layer = original;
  fake.Repeat(fake.RepeatTarget, nullptr);
  // Opening the dialog pushed kind 7, so this single entry of kind 9 belongs to the repeat.
  EXPECT_EQ(fake.Count("PushUndo 9 Gorvane"), 1);
  EXPECT_EQ(Px(fake.Layer, 3, 3), (TPx{0, 255, 0}));
  EXPECT_FALSE(form.Mask->Loaded());
  // The mask gone since: no step for nothing.
  fs::remove(mask);
  fake.Repeat(fake.RepeatTarget, nullptr);
  // The count stays at 1 only if the repeat reads the mask before it pushes its step.
  EXPECT_EQ(fake.Count("PushUndo 9 Gorvane"), 1);
}

TEST_F(GVDialogTest, CancelPutsThePreviewBackAndAnEmptyOpacityKeepsTheDialogOpen) {
  const std::string mask = Picture("bw.bmp", BlackWhite(40, 20));
  TGVForm form;
  Open(form);
  ASSERT_TRUE(form.LoadMask(mask, false));
  form.BApercu->click();
  EXPECT_FALSE(Same(fake.Layer, original));
  // An emptied number field has no value to work with: OK has to warn and stay open, and Cancel
  // must still restore the preview shown before.
  form.SEOpacite->setText(QString());
  form.BOk->click();
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Renseignez tous les champs avant de continuer !");
  form.BAnnuler->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(fake.Count("CancelOperation restore"), 1);
  EXPECT_TRUE(Same(fake.Layer, original));
  EXPECT_FALSE(form.Mask->Loaded());
}

TEST_F(GVDialogTest, AWorkFailingHalfWayIsStillPutBackByCancel) {
  const std::string mask = Picture("bw.bmp", BlackWhite(40, 20));
  TGVForm form;
  Open(form);
  ASSERT_TRUE(form.LoadMask(mask, false));
  fake.ClipFails = true;
  form.BApercu->click();
  EXPECT_EQ(fake.Count("Error plus de mémoire"), 1);
  EXPECT_FALSE(Same(fake.Layer, original)) << "the layer holds part of a result";
  // The flag has to be set although the work threw; it records that the layer no longer holds its
  // first pixels.
  EXPECT_TRUE(form.PreviewShown);
  form.BAnnuler->click();
  EXPECT_EQ(fake.Count("CancelOperation restore"), 1);
  EXPECT_TRUE(Same(fake.Layer, original));
}

TEST_F(GVDialogTest, ADamagedMaskFileKeepsTheMaskInUse) {
  const std::string good = Picture("bw.bmp", BlackWhite(40, 20));
  const std::string bad = (Out() / "broken.bmp").string();
  // The file begins with the letters of the BMP signature, so a glance at the first two bytes
  // isn't enough to turn it down; reading it has to fail.
  std::ofstream(bad) << "BM this is no bitmap at all";
  TGVForm form;
  Open(form);
  ASSERT_TRUE(form.LoadMask(good, false));
  // Comparing the shared pointers shows that the very same picture is kept, which an equal picture
  // loaded again would not satisfy.
  const std::shared_ptr<const TBitmap> inUse = form.Mask->Image;
  EXPECT_FALSE(form.LoadMask(bad, false));
  EXPECT_EQ(form.Mask->Image, inUse);
  EXPECT_EQ(form.EdiMasque->Text().toStdString(), good);
  form.close();
}

TEST_F(GVDialogTest, ModeControlsFollowTheModeAndTheLayer) {
  TGVForm form;
  Open(form);
  // The last four columns say which controls are usable. Transparency without alpha switches the
  // opacity off, as a key colour is either there or not; with alpha the opacity counts again.
  struct TCase {
    int Mode;
    bool Alpha;
    bool TwoTone, Opacity, Colour, Pattern;
  } cases[] = {{gvColor, false, true, true, true, false},
               {gvGray, false, true, true, false, false},
               {gvBlur, true, true, true, false, false},
               {gvTransparent, false, false, false, false, false},
               {gvTransparent, true, false, true, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    fake.HasAlpha = c.Alpha;
    form.LstFormat->SetItemIndex(c.Mode);
    form.UpdateModeControls();
    EXPECT_EQ(form.CBBichromie->isEnabled(), c.TwoTone);
    EXPECT_EQ(form.SEOpacite->isEnabled(), c.Opacity);
    EXPECT_EQ(form.ColorEdit->isEnabled(), c.Colour);
    // isVisibleTo asks whether the field would show along with the form, so the answer doesn't
    // depend on the form being on screen.
    EXPECT_EQ(form.EdiMotif->isVisibleTo(&form), c.Pattern);
  }
  // Pattern mode: the pattern dialog; cancelled, back to the colour.
  patternAnswers = {};
  form.SetMode(gvPattern);
  EXPECT_EQ(form.ModeIndex(), gvColor);
  const std::string pattern = Picture("p.bmp", BlackWhite(4, 4));
  patternAnswers = {pattern};
  form.SetMode(gvPattern);
  EXPECT_EQ(form.ModeIndex(), gvPattern);
  EXPECT_EQ(form.EdiMotif->Text().toStdString(), pattern);
  EXPECT_TRUE(form.EdiMotif->isVisibleTo(&form));
  // A picked colour goes to the colour field only in colour mode.
  const TColor before = form.ColorEdit->Color();
  form.ColorPicked(0x010203);
  EXPECT_EQ(form.ColorEdit->Color(), before);
  form.SetMode(gvColor);
  form.ColorPicked(0x010203);
  EXPECT_EQ(form.ColorEdit->Color(), TColor(0x010203));
  form.close();
}

TEST_F(GVDialogTest, TransparencyIsOfferedOnlyWhereUndoCoversIt) {
  // Without alpha, transparency is offered only if the layer is the background and the only one;
  // with alpha it is offered in both cases tried.
  struct TCase {
    bool Alpha, Background;
    int Layers;
    bool Offered;
  } cases[] = {{false, true, 1, true},  {false, true, 3, false}, {false, false, 3, false},
               {true, false, 3, true},  {true, true, 1, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Alpha) + std::to_string(c.Background) + std::to_string(c.Layers));
    fake.HasAlpha = c.Alpha;
    fake.IsBackground = c.Background;
    fake.Layers = c.Layers;
    if (c.Alpha) {
      fake.Alpha = TBitmap(40, 20, TPixelFormat::pf24bit);
      Fill(fake.Alpha, {0, 0, 0});
    } else {
      fake.Alpha.Clear();
    }
    TGVForm form;
    // Remembered from a time it was offered.
    form.LstFormat->SetItemIndex(gvTransparent);
    Open(form);
    EXPECT_EQ(form.PopTransparence->isEnabled(), c.Offered);
    EXPECT_EQ(form.ModeIndex(), c.Offered ? gvTransparent : gvColor);
    form.close();
  }
}

TEST_F(GVDialogTest, AMaskFromTheBrowserComesWithoutTheRememberedTransforms) {
  TBitmap asym(4, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) Grey(asym, x, y, x * 60 + y * 10);
  const std::string remembered = Picture("asym.bmp", asym);
  TBitmap other(asym);
  Rotate90(other, false);
  const std::string handed = Picture("other.bmp", other);
  {
    TGVForm form;
    Open(form);
    ASSERT_TRUE(form.LoadMask(remembered, false));
    form.BtnRotation->click();
    form.BtnNegatif->click();
    // OK stores the turn and the negative with the settings. The second dialog starts from them
    // and must drop them for the file it is handed.
    form.BOk->click();
  }
  TGVForm form;
  fake.PushUndo(7, "Gorvane");
  // The file is handed over before the dialog shows, so what opening reads from the settings must
  // not replace it.
  form.OpenWithMaskFile(handed);
  form.show();
  EXPECT_EQ(form.EdiMasque->Text().toStdString(), handed);
  ASSERT_TRUE(form.Mask->Loaded());
  EXPECT_EQ(form.Mask->Rotation, 0);
  EXPECT_FALSE(form.Mask->Negative);
  // The mask is held in grey, so the reference gets the same conversion. Its rectangle is 2 x 4
  // because the file was saved after the turn.
  TBitmap expected(other);
  GrayscaleRect24(expected, TRect{0, 0, 2, 4});
  EXPECT_TRUE(Same(*form.Mask->Image, expected));
  form.close();
}

}  // namespace
