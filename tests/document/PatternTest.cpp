/*
 * Fills small bitmaps with patterns and loads patterns from files, checking single pixels whose
 * values reveal their source position. The Pattern32 tests work in memory on tiling, clipping,
 * masks and clearing. The PatternFile tests go through a temporary folder that stands in for the
 * patterns folder, and a scripted function replaces the file dialog. Masks and layer alpha are
 * inverted throughout: 0 is opaque and 255 is transparent. The folder, the dialog, the clear
 * callback and the global pattern are shared by the whole process, so tests that change them must
 * put them back.
 */
#include "document/tools/Pattern.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// True only if the command exits with status 0. Its output is discarded, so a failing probe leaves
// no noise in the test log.
bool RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Pattern pixel (x, y) = (x, y, x + y): every position tells where it came from.
TBitmap CoordPicture(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    // The pointer is fetched anew for each row, because rows of a 24 bit bitmap may be padded and
    // need not follow each other directly.
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x + y);
    }
  }
  return b;
}

TBitmap Flat(int w, int h, uint8_t v) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) std::fill_n(b.ScanLine(y), w * 3, v);
  return b;
}

// Points at the blue byte; green is at index 1 and red at index 2. The pointer is good only as
// long as the bitmap keeps its pixels.
const uint8_t* Px(const TBitmap& b, int x, int y) { return b.ScanLine(y) + x * 3; }

class PatternFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep parallel runs apart. A folder left by an earlier run
    // that had the same id is removed before use.
    dir_ = fs::temp_directory_path() /
           ("brw_pattern_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Patterns");
    SetPatternsFolderForTesting(dir_ / "Patterns");
    SetPatternFileDialog(nullptr);
  }
  void TearDown() override {
    SetPatternsFolderForTesting({});
    // A test's dialog function may capture its local variables by reference, so it must not
    // outlive the test, even one that stops early at a failed ASSERT.
    SetPatternFileDialog(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

}  // namespace

TEST(Pattern32, TilesFromTheTargetsOriginNotFromTheRectangle) {
  TPattern32 pattern;
  pattern.Image = CoordPicture(16, 16);
  TBitmap target = Flat(64, 64, 200);
  pattern.FillRect(target, TRect{10, 10, 40, 40});
  // Pixel (20, 20) must show pattern pixel (4, 4). Tiling from the rectangle's corner (10, 10)
  // would give (10, 10) there instead.
  for (auto [x, y] : {std::pair{10, 10}, {20, 20}, {39, 39}, {16, 33}}) {
    const uint8_t* p = Px(target, x, y);
    EXPECT_EQ(p[0], x % 16) << x << "," << y;
    EXPECT_EQ(p[1], y % 16) << x << "," << y;
  }
  // The next three pixels lie just outside the left, right and bottom edges; right and bottom are
  // exclusive.
  EXPECT_EQ(Px(target, 9, 10)[0], 200);
  EXPECT_EQ(Px(target, 40, 39)[0], 200);
  EXPECT_EQ(Px(target, 10, 40)[0], 200);
}

TEST(Pattern32, MaskLeavesOutAndBlendsAndEmptyPatternDoesNothing) {
  TPattern32 pattern;
  TBitmap target = Flat(8, 8, 100);
  pattern.FillRect(target, TRect{0, 0, 8, 8});  // empty pattern
  EXPECT_EQ(Px(target, 3, 3)[0], 100);
  pattern.Image = Flat(2, 1, 0);
  pattern.Mask = Flat(2, 1, 0);
  // Bytes 3 to 5 are the second mask pixel. The pattern thus has one painted column and one left
  // out.
  pattern.Mask.ScanLine(0)[3] = pattern.Mask.ScanLine(0)[4] = pattern.Mask.ScanLine(0)[5] = 255;
  EXPECT_FALSE(pattern.IsMaskEmpty());
  // Starting at -5 does not shift the tiling: even target columns still take pattern column 0 and
  // are painted, odd ones are left out.
  pattern.FillRect(target, TRect{-5, -5, 100, 100});  // clipped to the target
  EXPECT_EQ(Px(target, 0, 0)[0], 0);    // mask 0: painted
  EXPECT_EQ(Px(target, 1, 0)[0], 100);  // mask 255: left out
  EXPECT_EQ(Px(target, 6, 7)[0], 0);
  EXPECT_EQ(Px(target, 7, 7)[0], 100);
}

TEST(Pattern32, MaskedFillPaintsIntoTheLayerAlpha) {
  TPattern32 pattern;
  pattern.Image = Flat(4, 4, 30);
  TBitmap layer = Flat(8, 8, 100);
  TBitmap alpha = Flat(8, 8, 255);  // fully transparent layer
  // The rectangle covers pixels 2 and 3 on both axes. Painting there must also make the layer
  // opaque, or the new colour would stay invisible.
  pattern.FillRectMasked(layer, &alpha, TRect{2, 2, 4, 4});
  EXPECT_EQ(Px(layer, 2, 2)[0], 30);
  EXPECT_EQ(Px(alpha, 3, 3)[0], 0);
  EXPECT_EQ(Px(alpha, 4, 4)[0], 255);
  EXPECT_EQ(Px(alpha, 1, 1)[0], 255);
  TBitmap none;  // no alpha: a plain fill
  TBitmap plain = Flat(8, 8, 100);
  pattern.FillRectMasked(plain, &none, TRect{0, 0, 1, 1});
  EXPECT_EQ(Px(plain, 0, 0)[0], 30);
  EXPECT_EQ(Px(plain, 1, 0)[0], 100);
}

TEST(Pattern32, ClearEmptiesAndTellsThePalette) {
  TPattern32 pattern;
  pattern.Image = Flat(2, 2, 1);
  pattern.Mask = Flat(2, 2, 1);
  int told = 0;
  // The callback is global and captures a local counter, so it is reset as soon as Clear has run.
  // One call is expected although both image and mask are emptied.
  OnPatternCleared = [&] { ++told; };
  pattern.Clear();
  OnPatternCleared = nullptr;
  EXPECT_TRUE(pattern.IsEmpty());
  EXPECT_TRUE(pattern.IsMaskEmpty());
  EXPECT_EQ(told, 1);
}

TEST_F(PatternFile, RelativeNamesAreTakenAgainstThePatternsFolder) {
  CoordPicture(5, 3).SaveToFile(dir_ / "Patterns" / "tile.bmp");
  TBitmap image, mask;
  ASSERT_TRUE(LoadPatternImage("tile.bmp", image, mask));
  EXPECT_EQ(image.Width(), 5);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_TRUE(mask.Empty());
  EXPECT_EQ(Px(image, 4, 2)[0], 4);
  EXPECT_EQ(ResolvePatternFile("tile.bmp"), (dir_ / "Patterns" / "tile.bmp").string());
}

TEST_F(PatternFile, RefusedOrMissingFilesLeaveThePatternAsItWas) {
  ::mkfifo((dir_ / "fifo.bmp").c_str(), 0600);
  fs::create_directories(dir_ / "folder.bmp");
  {
    // Seeking to the limit and writing one byte makes a file one byte too large, without writing
    // everything before it.
    std::ofstream big(dir_ / "big.bmp", std::ios::binary);
    big.seekp(std::streamoff(MaxPatternFileSize));
    big.put('\0');
  }
  std::ofstream(dir_ / "junk.bmp") << "not a picture";
  TPattern32 pattern;
  pattern.Image = Flat(3, 3, 7);
  pattern.Mask = Flat(3, 3, 9);
  // The kinds of failure differ: no file, a pipe, a folder, too many bytes, and content that is no
  // picture. A plain blocking open of the pipe would wait forever for a writer, so the loader has
  // to turn it away first. Image and mask must both survive each attempt.
  for (const char* name : {"missing.bmp", "fifo.bmp", "folder.bmp", "big.bmp", "junk.bmp"}) {
    const std::string path = (dir_ / name).string();
    EXPECT_FALSE(pattern.LoadFromFile(path)) << name;
    EXPECT_EQ(pattern.Image.Width(), 3) << name;
    EXPECT_EQ(Px(pattern.Image, 0, 0)[0], 7) << name;
    EXPECT_EQ(Px(pattern.Mask, 0, 0)[0], 9) << name;
  }
  TBitmap target = Flat(4, 4, 50);
  // The fill helpers return quietly when the file cannot be loaded, and the target keeps its
  // pixels.
  FillRectWithPatternFile((dir_ / "missing.bmp").string(), target, TRect{0, 0, 4, 4});
  FillRectWithPatternFileMasked((dir_ / "fifo.bmp").string(), target, nullptr, TRect{0, 0, 4, 4});
  EXPECT_EQ(Px(target, 2, 2)[0], 50);
}

TEST_F(PatternFile, AnEmptyNameAsksTheDialogInThePatternsFolder) {
  CoordPicture(4, 4).SaveToFile(dir_ / "Patterns" / "asked.bmp");
  std::string seenDir;
  // The answer is a relative name, so it also has to be resolved against the patterns folder.
  SetPatternFileDialog([&](const std::string& initialDir) {
    seenDir = initialDir;
    return std::string("asked.bmp");
  });
  ASSERT_TRUE(LoadGlobalPattern(""));
  EXPECT_EQ(seenDir, (dir_ / "Patterns").string());
  EXPECT_EQ(GlobalPattern().Image.Width(), 4);
  TBitmap target = Flat(8, 8, 0);
  FillRectWithPatternFile("asked.bmp", target, TRect{0, 0, 8, 8});
  // Row 6 of the target takes row 6 % 4 = 2 of the pattern, whose green byte holds the row number.
  EXPECT_EQ(Px(target, 5, 6)[1], 2);
  // The global pattern outlives the test and would otherwise carry over into later ones.
  GlobalPattern().Clear();

  SetPatternFileDialog([](const std::string&) { return std::string(); });  // cancelled
  TBitmap image = Flat(1, 1, 3), mask;
  EXPECT_FALSE(LoadPatternImage("", image, mask));
  EXPECT_EQ(image.Width(), 1);
}

TEST_F(PatternFile, RgbaPngGivesTheInvertedAlphaAndZeroAlphaCountsAsOpaque) {
  if (!RunQuiet("/usr/bin/python3 -c 'import PIL'"))
    GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed (python3-pil)";
  // Alpha is 40 * x + y, so it runs from 0 at (0, 0) to 203 at (5, 3), and the mask from 255 down
  // to 52. The second picture has alpha 0 everywhere.
  const std::string script =
      "/usr/bin/python3 -c 'import sys; from PIL import Image\n"
      "a = Image.new(\"RGBA\", (6, 4))\n"
      "a.putdata([(10 * x, 20 * y, 7, 40 * x + y) for y in range(4) for x in range(6)])\n"
      "a.save(sys.argv[1])\n"
      "Image.new(\"RGBA\", (6, 4), (90, 80, 70, 0)).save(sys.argv[2])' ";
  const fs::path alpha = dir_ / "alpha.png", clear = dir_ / "clear.png";
  ASSERT_TRUE(RunQuiet(script + alpha.string() + " " + clear.string()));
  TBitmap image, mask;
  ASSERT_TRUE(LoadPatternImage(alpha.string(), image, mask));
  ASSERT_EQ(mask.Width(), 6);
  ASSERT_EQ(mask.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(Px(mask, x, y)[0], 255 - (40 * x + y)) << x << "," << y;
      EXPECT_EQ(Px(image, x, y)[2], 10 * x) << x << "," << y;  // red byte
    }
  // The mask still holds the first picture's alpha here, so the load has to empty it. An alpha of
  // 0 in every pixel is taken as no transparency at all, unlike the single 0 in the first picture.
  ASSERT_TRUE(LoadPatternImage(clear.string(), image, mask));
  EXPECT_TRUE(mask.Empty());
  EXPECT_EQ(Px(image, 0, 0)[2], 90);
}
