// A two-colour (1-bit) picture saved as GIF keeps its two colours: Pillow
// and ImageMagick read back what we hold, for black and white and for a
// coloured pair.
#include <gtest/gtest.h>

#include "formats/GifFormat.h"
#include "formats/GifImage.h"
#include "formats/TiffTestSupport.h"
#include "platform/graphics/Bitmap.h"

using namespace tifftest;

namespace {

TEST(GifTwoColour, SavedPaletteIsThePicturesOwn) {
  if (!HavePillow() || !HaveConvert()) GTEST_SKIP() << "Pillow or ImageMagick missing";
  const auto dir = OutputDir("GifTwoColour");
  const struct {
    const char* name;
    TRGBQuad c0, c1;
  } cases[] = {
      {"black_white", RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)},
      {"red_blue", RGBQuad(200, 10, 30), RGBQuad(5, 90, 250)},
      {"yellow_on_green", RGBQuad(250, 240, 0), RGBQuad(0, 120, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 29, h = 13;
    TBitmap b(w, h, TPixelFormat::pf1bit);
    b.SetPalette(TPalette(std::vector<TRGBQuad>{c.c0, c.c1}));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixelIndex(x, y, (x * 3 + y * 5 + x * y) % 2);
    TGIFImage gif;
    FillGifForSave(gif, b);
    const auto file = dir / (std::string(c.name) + ".gif");
    gif.SaveToFile(file);
    const Bytes ours = BitmapRgba(b);
    EXPECT_EQ(DiffCount(ours, PillowRgba(file, dir)), 0u) << "Pillow";
    EXPECT_EQ(DiffCount(ours, MagickRgba(file, dir)), 0u) << "ImageMagick";
  }
}

}  // namespace
