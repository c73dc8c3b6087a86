// GIF through the registry and the open and save dispatcher: round trips of
// plain and transparent pictures, the options of the save road, and the
// animated flag of the last open.
#include <gtest/gtest.h>
#include <unistd.h>

#include "formats/BmpOE2.h"
#include "formats/GifFormat.h"
#include "formats/GifTestSupport.h"

using namespace giftest;
namespace fs = std::filesystem;

namespace {

// OptionsOE is global and the tests change it, so it is reset before and after each one; otherwise
// a comment or interlace setting would leak into the next test.
class GifDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOptionsOE();
    // Process id and test name together give each test its own folder, so test processes running
    // side by side do not overwrite each other's files.
    dir_ = OutputDir("dispatch-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { ResetOptionsOE(); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Six colours in blocks: an optimised palette holds them exactly.
  static TBitmap Picture(int w, int h) {
    const TColor colors[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255),
                             RGB(250, 250, 10), RGB(3, 4, 5), RGB(200, 100, 50)};
    // Blocks are 3 pixels wide and 2 high: the pixel at x = 4, y = 2 gets colour (1 + 1) % 6 = 2,
    // the blue one.
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixelColor(x, y, colors[(x / 3 + y / 2) % 6]);
    return b;
  }

  fs::path dir_;
};

}  // namespace

TEST_F(GifDispatch, RegisteredForTheGifExtension) {
  // Compares addresses: the registry must hand back the very class object TGIFImageClass, not an
  // equal one.
  EXPECT_EQ(FileFormatList().GraphicClassOf("gif"), &TGIFImageClass);
  const int i = FileFormatList().FindExtension("gif");
  // Stops here on a negative index, which ExtensionAt below could not use.
  ASSERT_GE(i, 0);
  EXPECT_EQ(FileFormatList().ExtensionAt(i).FileTypes, 13);
  EXPECT_EQ(FileFormatList().ExtensionAt(i).ClassEntry->Description, "GIF");
}

TEST_F(GifDispatch, RoundTripThroughSaveAndOpen) {
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace);
    TBitmap image = Picture(23, 11);
    std::string name = Path(interlace ? "i.gif" : "a.gif");
    // The save call takes interlacing and comment from the global options, not from arguments, so
    // both are set before it.
    OptionsOE.GifInterlace = interlace;
    OptionsOE.Comment = "un commentaire";
    ASSERT_EQ(SaveImageFile(name, image, ""), 1);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit) << "the caller's picture stays as it was";

    TGIFImage written;
    // Reading with TGIFImage directly shows how the file is built; the dispatcher's bitmap below
    // shows only the resulting pixels.
    written.LoadFromFile(name);
    ASSERT_EQ(written.Frames.Count(), 1);
    EXPECT_EQ(written.Frames[0]->IsInterlaced(), interlace);
    EXPECT_EQ(written.Frames[0]->LocalColorMap.Count(), 0) << "the optimised palette is the global one";
    EXPECT_EQ(written.GlobalColorMap().Count(), 8) << "six colours, written as a table of 8";
    auto* c = dynamic_cast<TGIFCommentExtension*>(written.Frames[0]->ExtensionItems[0]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Lines, std::vector<std::string>{"un commentaire"});

    TBitmap back;
    ASSERT_EQ(OpenImageFile(name, back, ""), 1);
    EXPECT_FALSE(OptionsOE.MultiFrame) << "a still picture with a comment is one image";
    // The sizes are asserted first because the loop reads 23 x 11 pixels from both pictures. Six
    // colours fit the palette, so equality is exact.
    ASSERT_EQ(back.Width(), 23);
    ASSERT_EQ(back.Height(), 11);
    EXPECT_FALSE(back.Transparent());
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 23; ++x) ASSERT_EQ(back.GetPixelColor(x, y), image.GetPixelColor(x, y)) << x << "," << y;
  }
}

TEST_F(GifDispatch, TransparencyKeptBothWays) {
  TBitmap image = Picture(12, 6);
  // Magenta is not among Picture's colours, so row 2 alone becomes transparent.
  for (int x = 0; x < 12; ++x) image.SetPixelColor(x, 2, RGB(255, 0, 255));
  image.SetTransparent(true);
  image.SetTransparentColor(RGB(255, 0, 255));
  std::string name = Path("t.gif");
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);

  TGIFImage written;
  written.LoadFromFile(name);
  TGIFSubImage& f = *written.Frames[0];
  ASSERT_TRUE(f.IsTransparent);
  // The transparent entry keeps the key colour in the table. That is how the reopened bitmap can
  // report magenta as its transparent colour again.
  EXPECT_EQ(f.EffectiveColorMap().ColorAt(f.TransparentIndex()), RGB(255, 0, 255));
  for (int x = 0; x < 12; ++x) EXPECT_EQ(f.PixelAt(x, 2), f.TransparentIndex());

  TBitmap back;
  ASSERT_EQ(OpenImageFile(name, back, ""), 1);
  EXPECT_TRUE(back.Transparent());
  EXPECT_EQ(back.TransparentColor(), RGB(255, 0, 255));
  EXPECT_EQ(back.GetPixelColor(4, 2), RGB(255, 0, 255));
  EXPECT_EQ(back.GetPixelColor(0, 0), image.GetPixelColor(0, 0));

  // A 32-bit picture: alpha up to 128 becomes the transparent entry.
  TBitmap alpha(4, 1, TPixelFormat::pf32bit);
  for (int x = 0; x < 4; ++x) {
    // Bytes lie in the order blue, green, red, alpha. Red rises by 60 per pixel, so the four
    // colours differ; only x = 1 has alpha 128, the highest value that still turns transparent.
    uint8_t* p = alpha.ScanLine(0) + 4 * x;
    p[0] = 10, p[1] = 20, p[2] = uint8_t(60 * x), p[3] = x == 1 ? 128 : 255;
  }
  std::string alphaName = Path("alpha.gif");
  ASSERT_EQ(SaveImageFile(alphaName, alpha, ""), 1);
  TGIFImage a;
  a.LoadFromFile(alphaName);
  ASSERT_TRUE(a.Frames[0]->IsTransparent);
  EXPECT_EQ(a.Frames[0]->PixelAt(1, 0), a.Frames[0]->TransparentIndex());
  // Pixel 2 is opaque and must not share the transparent entry.
  EXPECT_NE(a.Frames[0]->PixelAt(2, 0), a.Frames[0]->TransparentIndex());
}

TEST_F(GifDispatch, AnimatedFlagCountsImagesWithPixels) {
  TGIFImage anim;
  TBitmap b(2, 2, TPixelFormat::pf8bit);
  b.SetPalette(TPalette({RGBQuad(1, 1, 1), RGBQuad(2, 2, 2)}));
  // Sets every pixel to index 1, so the opened picture must show RGB(2, 2, 2), the second palette
  // entry.
  for (int y = 0; y < 2; ++y) std::memset(b.ScanLine(y), 1, 2);
  anim.AddFrame(b);
  anim.AddFrame(b);
  const std::string name = Path("anim.gif");
  anim.SaveToFile(name);
  std::string open = name;
  TBitmap back;
  ASSERT_EQ(OpenImageFile(open, back, ""), 1);
  EXPECT_TRUE(OptionsOE.MultiFrame);
  EXPECT_EQ(back.GetPixelColor(1, 1), RGB(2, 2, 2));

  // Misnamed: the content decides.
  const std::string misnamed = Path("anim.png");
  // copy_file throws if the target exists, so this relies on the test's own folder having no
  // anim.png yet.
  fs::copy_file(name, misnamed);
  std::string m = misnamed;
  TBitmap viaContent;
  ASSERT_EQ(OpenImageFile(m, viaContent, ""), 1);
  EXPECT_TRUE(OptionsOE.MultiFrame);
  EXPECT_EQ(viaContent.GetPixelColor(1, 1), RGB(2, 2, 2));

  // A broken file answers -1.
  WriteFile(dir_ / "bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1});
  // The file ends after the signature and one byte of the seven-byte screen descriptor.
  std::string bad = Path("bad.gif");
  OptionsOE.Silent = true;
  EXPECT_EQ(OpenImageFile(bad, back, ""), -1);
  // A file of blocks without any image is no picture either.
  WriteFile(dir_ / "empty.gif", TGifBuilder().Header(4, 4, 4).Comment({"only this"}).Trailer().Get());
  // Unlike the cut file, this one is well formed from header to trailer. It fails because there
  // are no pixels to show.
  std::string empty = Path("empty.gif");
  OptionsOE.Silent = true;
  EXPECT_EQ(OpenImageFile(empty, back, ""), -1);
}
