// The foreign formats through the open and save dispatcher: each opens by
// its extension, the content-recognised ones also under a wrong name, and
// Targa saves follow the RLE option.
#include <gtest/gtest.h>

#include "formats/BmpOE2.h"
#include "formats/foreign/ForeignTestSupport.h"
#include "formats/foreign/TargaGraphic.h"

using namespace foreigntest;
namespace fs = std::filesystem;

namespace {

class ForeignDispatcher : public ::testing::Test {
 protected:
  void SetUp() override { ResetOptionsOE(); }
  void TearDown() override { ResetOptionsOE(); }
};

Bytes SmallTarga() {
  TTargaGraphic t;
  TBitmap b(3, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixelColor(x, y, RGB(10 * x, 20 * y, 7));
  t.Assign(b);
  TMemoryStream s;
  t.WriteTarga(s, true);
  return s.Bytes();
}

TEST_F(ForeignDispatcher, OpensEveryFormatByItsExtension) {
  const auto dir = OutputDir("dispatch_open");
  Bytes sgi(512, 0);
  PutBe16(sgi, 0, 474);
  sgi[3] = 1;
  PutBe16(sgi, 4, 2);
  PutBe16(sgi, 6, 1);
  PutBe16(sgi, 8, 1);
  PutBe16(sgi, 10, 1);
  sgi.push_back(99);
  Bytes cel;
  Le16(cel, 0x9119);
  Le16(cel, 1);
  Le16(cel, 1);
  cel.resize(32, 0);
  cel[10] = 8;
  cel.resize(32 + 768, 63);
  cel.push_back(0);
  Bytes cut;
  Le16(cut, 2);
  Le16(cut, 1);
  Le16(cut, 0);
  Append(cut, Bytes{3, 0, 0x82, 40, 0});
  const std::string ppm = "P6 1 1 255\n\x01\x02\x03";
  struct TCase {
    std::string name;
    Bytes data;
    int width;
    TColor topLeft;
  } cases[] = {{"a.tga", SmallTarga(), 3, RGB(0, 0, 7)},
               {"a.sgi", sgi, 1, RGB(99, 99, 99)},
               {"a.bw", sgi, 1, RGB(99, 99, 99)},
               {"a.ppm", Bytes(ppm.begin(), ppm.end()), 1, RGB(1, 2, 3)},
               {"a.cel", cel, 1, RGB(252, 252, 252)},
               {"a.cut", cut, 2, RGB(40, 40, 40)},
               // Content first: a portable map and an SGI file under other names.
               {"misnamed.tga", Bytes(ppm.begin(), ppm.end()), 1, RGB(1, 2, 3)},
               {"misnamed.pcx", sgi, 1, RGB(99, 99, 99)}};
  for (const auto& c : cases) {
    WriteFile(dir / c.name, c.data);
    std::string name = (dir / c.name).string();
    TBitmap bitmap;
    ASSERT_EQ(OpenImageFile(name, bitmap, ""), 1) << c.name;
    EXPECT_EQ(bitmap.Width(), c.width) << c.name;
    EXPECT_EQ(bitmap.GetPixelColor(0, 0), c.topLeft) << c.name;
  }
  // A broken file is an error, not an empty picture.
  WriteFile(dir / "bad.ppm", Bytes{'P', '6', ' ', '9'});
  std::string bad = (dir / "bad.ppm").string();
  TBitmap bitmap;
  OptionsOE.Silent = true;
  EXPECT_EQ(OpenImageFile(bad, bitmap, ""), -1);
}

TEST_F(ForeignDispatcher, SavesTargaWithTheRleOption) {
  const auto dir = OutputDir("dispatch_save");
  TBitmap image(40, 3, TPixelFormat::pf24bit);  // one colour: packs into a few bytes
  for (bool rle : {true, false}) {
    OptionsOE.TargaRle = rle;
    std::string name = (dir / (rle ? "rle.tga" : "raw.tga")).string();
    ASSERT_EQ(SaveImageFile(name, image, ""), 1);
    const Bytes file = ReadFile(name);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(file[2], rle ? 10 : 2);
    if (!rle) {
      EXPECT_EQ(file.size(), 18u + 40 * 3 * 3);
    }
    TBitmap back;
    ASSERT_EQ(OpenImageFile(name, back, ""), 1);
    EXPECT_EQ(Rgba(back), Rgba(image));
  }
}

}  // namespace
