// Selection files as pictures: the shape fitted into the preview box (small
// shapes enlarged), its own size otherwise, stair smoothing for every kind
// but the rectangle, refusals, and the dispatcher's preview road.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "document/selection/selection.h"
#include "formats/BmpOE2.h"
#include "formats/ZrsImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace {

// Saves a selection whose box runs from (0, 0) to (W, H) into memory and takes the stream's bytes,
// so each test makes its own file. A failed save is recorded, but the function still returns what
// was written.
std::vector<uint8_t> SelectionFile(TMyShape Shape, int W, int H) {
  TShapeManager manager;
  TMemoryStream s;
  EXPECT_TRUE(manager.SaveToStream(s, Shape, TRect{0, 0, W, H}));
  return s.TakeBytes();
}

// Gathers the distinct byte values of all three channels. It reads Width x 3 bytes a row, so the
// bitmap must be 24-bit.
std::set<int> Values(const TBitmap& B) {
  std::set<int> v;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width() * 3; ++x) v.insert(B.ScanLine(y)[x]);
  return v;
}

// Saved is initialised before the constructor body clears the flag, so it holds the old setting.
// The destructor puts that back even when an ASSERT leaves the test early.
struct TErrorsOff {
  bool Saved = ShowFileErrors;
  TErrorsOff() { ShowFileErrors = false; }
  ~TErrorsOff() { ShowFileErrors = Saved; }
};

}  // namespace

TEST(ZrsImageTest, PreviewFitsTheBoxBothWays) {
  // The tighter side decides the scale: 50 x 20 grows by 4 to 200 x 80, 1000 x 400 shrinks by 5 to
  // 200 x 80, and 30 x 300 is bound by its height, giving 20 x 200.
  struct TCase {
    TMyShape Shape;
    int W, H, PW, PH;
  } cases[] = {{ssRect, 50, 20, 200, 80},       // enlarged
               {ssEllipse, 1000, 400, 200, 80}, // shrunk
               {ssTriangle1, 30, 300, 20, 200}};
  for (const TCase& c : cases) {
    TMemoryStream s(SelectionFile(c.Shape, c.W, c.H));
    TZrsImage image;
    image.ThumbnailMode = true;
    image.LoadFromStream(s);
    EXPECT_EQ(image.Width(), c.PW) << c.W << "x" << c.H;
    EXPECT_EQ(image.Height(), c.PH) << c.W << "x" << c.H;
    EXPECT_EQ(image.ShapeWidth, c.W);
    EXPECT_EQ(image.ShapeHeight, c.H);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    // Black on white, nothing between in preview mode (a rectangle fills
    // its whole box).
    EXPECT_EQ(Values(image), (c.Shape == ssRect ? std::set<int>{0} : std::set<int>{0, 255}));
  }
}

TEST(ZrsImageTest, FullSizeSmoothsAllButRectangles) {
  TMemoryStream rect(SelectionFile(ssRect, 60, 40));
  TZrsImage r;
  r.LoadFromStream(rect);
  EXPECT_EQ(r.Width(), 60);
  EXPECT_EQ(r.Height(), 40);
  EXPECT_EQ(Values(r), (std::set<int>{0}));  // the rectangle fills its whole box
  TMemoryStream ellipse(SelectionFile(ssEllipse, 60, 40));
  TZrsImage e;
  e.LoadFromStream(ellipse);
  EXPECT_EQ(e.Width(), 60);
  EXPECT_GT(Values(e).size(), 2u);  // ramps beside the stair steps
  // Byte 3 x 30 of row 20 belongs to pixel (30, 20), the centre of the 60 x 40 box. Pixel (0, 0)
  // is a corner the ellipse does not reach.
  EXPECT_EQ(e.ScanLine(20)[3 * 30], 0);
  EXPECT_EQ(e.ScanLine(0)[0], 255);
}

TEST(ZrsImageTest, RefusedFilesRaiseAndThePreviewRoadAnswersMinusOne) {
  TErrorsOff quiet;
  std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 'e', 'l'};
  TMemoryStream s(junk);
  TZrsImage image;
  EXPECT_THROW(image.LoadFromStream(s), EReadError);

  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("brw-zrs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TMemoryStream(SelectionFile(ssEllipse, 500, 100)).SaveToFile(dir / "ellipse.zrs");
  TMemoryStream(junk).SaveToFile(dir / "junk.zrs");
  TBitmap bitmap;
  std::string name = (dir / "ellipse.zrs").string();
  ASSERT_EQ(OpenImagePreview(name, bitmap), 1);
  // 500 x 100 is scaled by 0.4 to 200 x 40, while OptionsOE reports the size stored in the file.
  EXPECT_EQ(bitmap.Width(), 200);
  EXPECT_EQ(bitmap.Height(), 40);
  EXPECT_EQ(OptionsOE.LoadedWidth, 500);
  EXPECT_EQ(OptionsOE.LoadedHeight, 100);
  name = (dir / "junk.zrs").string();
  EXPECT_EQ(OpenImagePreview(name, bitmap), -1);
  fs::remove_all(dir);
}
