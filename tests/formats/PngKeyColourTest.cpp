// Palette and grey PNG files with a transparent colour open through the
// dispatcher with exactly the transparent pixels Pillow reads in them, and
// every other pixel in its own colour; the PNG object draws them alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include "PngKeyFixtures.h"
#include "PngTestSupport.h"
#include "formats/BmpOE2.h"
#include "formats/pngimage.h"
#include "platform/graphics/Canvas.h"

namespace fs = std::filesystem;

namespace {

class PngKeyColour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = pngtest::OutputDir("png-key-" + std::to_string(::getpid()));
    made_ = pngkey::HavePillow() && pngkey::MakeFiles(dir_);
  }
  void SetUp() override {
    if (!pngkey::HavePillow()) GTEST_SKIP() << "Pillow is not installed";
    ASSERT_TRUE(made_) << "Pillow could not write the files";
    ResetOptionsOE();
  }
  static inline fs::path dir_;
  static inline bool made_ = false;
};

TEST_F(PngKeyColour, TheOpenKeepsPillowsTransparentPixels) {
  for (const pngkey::TFile& f : pngkey::Files()) {
    SCOPED_TRACE(f.what);
    std::string name = (dir_ / f.name).string();
    TBitmap picture;
    ASSERT_EQ(OpenImageFile(name, picture, std::string()), 1);
    EXPECT_EQ(pngkey::DifferenceFromPillow(picture, name), "");
  }
}

// Drawing leaves the transparent pixels of the canvas as they were.
TEST_F(PngKeyColour, DrawingKeysOutPillowsTransparentPixels) {
  for (const pngkey::TFile& f : pngkey::Files()) {
    SCOPED_TRACE(f.what);
    TPNGObject png;
    png.LoadFromFile(dir_ / f.name);
    // A background no file has: the drawn picture's key is that colour.
    constexpr TColor background = RGB(1, 254, 3);
    TBitmap canvas(pngkey::W, pngkey::H, TPixelFormat::pf24bit);
    canvas.Canvas().Brush.Color = background;
    canvas.Canvas().FillRect(Rect(0, 0, pngkey::W, pngkey::H));
    png.Draw(canvas.Canvas(), Rect(0, 0, pngkey::W, pngkey::H));
    canvas.SetTransparentColor(background);
    canvas.SetTransparent(true);
    EXPECT_EQ(pngkey::DifferenceFromPillow(canvas, (dir_ / f.name).string()), "");
  }
}

}  // namespace
