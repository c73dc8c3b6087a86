// Resolution and comment routines of the image files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/FileRoutines.h"
#include "formats/GifImage.h"
#include "formats/JpegUtils.h"
#include "formats/PngTestSupport.h"
#include "formats/PngUtils.h"
#include "platform/core/Stream.h"

using namespace pngtest;
namespace fs = std::filesystem;

namespace {

// Assembles the four bytes from `at` lowest first, as BMP stores its numbers. Nothing checks the
// bounds, so the buffer must reach at least to at + 3.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

fs::path SmallBmp(const fs::path& dir, const std::string& name) {
  const fs::path f = dir / name;
  TBitmap(3, 2, TPixelFormat::pf24bit).SaveToFile(f);
  return f;
}

// Stores the low 16 bits of v, low byte first, and leaves the bytes after them alone. In a
// four-byte field only the lower half changes.
void Put16(Bytes& b, size_t at, unsigned v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

}  // namespace

// Case does not matter, but the whole extension has to match, dot included: "ico" without a dot is
// no icon name. A .scr name counts as PCX.
TEST(FileRoutines, ExtensionTests) {
  EXPECT_TRUE(IsBmpFileName("a/B.BMP"));
  EXPECT_FALSE(IsBmpFileName("a.bmpx"));
  EXPECT_TRUE(IsPcxFileName("x.scr"));
  EXPECT_TRUE(IsMetafileFileName("x.EMF"));
  EXPECT_FALSE(IsIcoFileName("ico"));
}

TEST(FileRoutines, BmpResolutionRoundTripsAtFullWidth) {
  const fs::path dir = OutputDir("FileRoutinesBmp");
  const fs::path f = SmallBmp(dir, "a.bmp");
  ASSERT_TRUE(WriteBmpDpi(f.string(), 300));
  const Bytes b = ReadFile(f);
  // The horizontal value sits at 38 (14-byte file header plus 24), the vertical one at 42. Both
  // are pixels per metre: 300 / 0.0254 = 11811.02, stored as 11811.
  EXPECT_EQ(U32(b, 38), 11811u);
  EXPECT_EQ(U32(b, 42), 11811u);
  for (double dpi : {72.0, 300.0, 2400.0}) {
    SCOPED_TRACE(dpi);
    ASSERT_TRUE(WriteBmpDpi(f.string(), dpi));
    // Whole pixels per metre lose a little: 72 dpi is stored as 2835 and reads as 72.009. Rounding
    // costs at most half a unit, about 0.013 dpi, hence the 0.02. 2400 dpi needs 94488, more than
    // 16 bits hold.
    EXPECT_NEAR(ReadBmpDpi(f.string()), dpi, 0.02);
    // ReadImageDpi has to give the exact figure, so the small error that ReadBmpDpi shows must be
    // rounded away there.
    EXPECT_DOUBLE_EQ(ReadImageDpi(f.string()), dpi);
  }
  EXPECT_FALSE(WriteBmpDpi((dir / "missing.bmp").string(), 300));
  EXPECT_EQ(ReadBmpDpi((dir / "missing.bmp").string()), 0);
}

TEST(FileRoutines, BmpResolutionOf3780ReadsAs96) {
  const fs::path dir = OutputDir("FileRoutines96");
  const fs::path f = SmallBmp(dir, "a.bmp");
  Bytes b = ReadFile(f);
  for (size_t at : {38u, 42u}) Put16(b, at, 3780);
  WriteFile(f, b);
  // 3780 * 0.0254 = 96.012: the direct reader keeps the fraction, the general one returns 96.
  EXPECT_NEAR(ReadBmpDpi(f.string()), 96.012, 1e-9);
  EXPECT_DOUBLE_EQ(ReadImageDpi(f.string()), 96.0);
}

TEST(FileRoutines, Os2CoreHeaderHasNoResolution) {
  const fs::path dir = OutputDir("FileRoutinesOs2");
  // 14 + 12-byte core header, 2-entry table, one 1-bit row; bytes that
  // would read as a resolution lie where a 40-byte header has it.
  Bytes b(14 + 12 + 6 + 4 + 16, 0xFF);
  b[0] = 'B', b[1] = 'M';
  // The header size 12, low byte first, is what marks the core header. Offsets 38 to 45 still hold
  // 0xFF and must not be taken for a resolution.
  b[14] = 12, b[15] = 0, b[16] = 0, b[17] = 0;
  WriteFile(dir / "os2.bmp", b);
  EXPECT_EQ(ReadBmpDpi((dir / "os2.bmp").string()), 0);
  // 72 is the general reader's answer when a file gives no resolution, while ReadBmpDpi answers 0.
  EXPECT_EQ(ReadImageDpi((dir / "os2.bmp").string()), 72);
  EXPECT_FALSE(WriteBmpDpi((dir / "os2.bmp").string(), 300));
}

TEST(FileRoutines, PcxPspPngAndUnknownFormats) {
  const fs::path dir = OutputDir("FileRoutinesOther");
  Bytes pcx(128, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
  // PCX keeps its horizontal and vertical resolution at 12 and 14 directly in dots per inch, so
  // the result is exact.
  Put16(pcx, 12, 150);
  Put16(pcx, 14, 150);
  WriteFile(dir / "a.pcx", pcx);
  EXPECT_EQ(ReadPcxDpi((dir / "a.pcx").string()), 150);
  EXPECT_EQ(ReadImageDpi((dir / "a.pcx").string()), 150);

  // A PSP file of version 5 with its image attributes in centimetres.
  Bytes psp(32, 0);
  const char sig[] = "Paint Shop Pro Image File\n\x1a";
  // Copies the 27 signature bytes without the terminating zero; the other five of the 32 stay
  // zero.
  std::memcpy(psp.data(), sig, sizeof sig - 1);
  psp.insert(psp.end(), {5, 0, 0, 0});                      // version 5.0
  psp.insert(psp.end(), {'~', 'B', 'K', 0, 0, 0, 46, 0, 0, 0});
  psp.insert(psp.end(), {46, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0});
  // 118.11 per centimetre * 2.54 = 299.9994 dpi, which explains the tolerance below and the exact
  // 300 after rounding.
  double perCm = 118.11;
  uint8_t d[8];
  std::memcpy(d, &perCm, 8);
  psp.insert(psp.end(), d, d + 8);
  psp.push_back(2);
  psp.resize(psp.size() + 30, 0);
  WriteFile(dir / "a.psp", psp);
  EXPECT_NEAR(ReadPspDpi((dir / "a.psp").string()), 300, 0.01);
  EXPECT_DOUBLE_EQ(ReadImageDpi((dir / "a.psp").string()), 300.0);
  // Forty bytes end inside the block header that starts at 36, well before the resolution at 58,
  // so the fallback applies.
  WriteFile(dir / "b.psp", Bytes(psp.begin(), psp.begin() + 40));
  EXPECT_EQ(ReadImageDpi((dir / "b.psp").string()), 72);

  // JPEG through its own reader.
  {
    TBitmap src(4, 4, TPixelFormat::pf24bit);
    TJpegImage2 jpeg;
    jpeg.Assign(src);
    jpeg.SaveToFile(dir / "a.jpg");
    ASSERT_TRUE(WriteJpegDpi(dir / "a.jpg", 300));
    EXPECT_DOUBLE_EQ(ReadImageDpi((dir / "a.jpg").string()), 300.0);
  }
  // PNG at 300 and without pHYs, and an unlisted format.
  TBitmap b(2, 2, TPixelFormat::pf24bit);
  TPngImage png;
  png.Assign(b);
  png.Dpi = 300;
  png.SaveToFile(dir / "a.png");
  EXPECT_DOUBLE_EQ(ReadImageDpi((dir / "a.png").string()), 300.0);
  png.Dpi = 0;
  png.SaveToFile(dir / "b.png");
  EXPECT_EQ(ReadImageDpi((dir / "b.png").string()), 72);
  WriteFile(dir / "a.xyz", Bytes(100, 1));
  EXPECT_EQ(ReadImageDpi((dir / "a.xyz").string()), 72);
  EXPECT_EQ(ReadImageDpi((dir / "none.bmp").string()), 72);
}

TEST(FileRoutines, GifCommentsOfTheLastFrame) {
  const fs::path dir = OutputDir("FileRoutinesGif");
  TBitmap b(4, 4, TPixelFormat::pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) b.SetPixelColor(x, y, x < 2 ? clRed : clBlue);
  TGIFImage gif;
  gif.Assign(b);
  // An empty text must leave no comment line behind: the file read back below holds only "one
  // frame".
  AddGifComment(gif, "");
  EXPECT_EQ(gif.Frames.Count(), 1);
  AddGifComment(gif, "one frame");
  EXPECT_EQ(gif.Frames.Count(), 1);
  gif.SaveToFile(dir / "a.gif");
  std::string comment;
  ReadImageComment((dir / "a.gif").string(), comment);
  EXPECT_EQ(comment, "one frame\r\n");

  TGIFImage three;
  for (int i = 0; i < 3; ++i) three.AddFrame(b);
  AddGifComment(three, "last");
  // With several frames the comment does not join an existing one: a fourth frame is appended to
  // carry it.
  EXPECT_EQ(three.Frames.Count(), 4);
  auto* c = dynamic_cast<TGIFCommentExtension*>(three.Frames[3]->ExtensionItems[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Lines, std::vector<std::string>{"last"});
  three.SaveToFile(dir / "b.gif");
  ReadGifComment((dir / "b.gif").string(), comment);
  EXPECT_EQ(comment, "last\r\n");

  // Several lines of one extension are joined with CR LF.
  c->Lines = {"a", "b"};
  // `c` points into the extension that `three` owns, so the lines just assigned are what this save
  // writes.
  three.SaveToFile(dir / "c.gif");
  ReadGifComment((dir / "c.gif").string(), comment);
  EXPECT_EQ(comment, "a\r\nb\r\n");

  WriteFile(dir / "bad.gif", Bytes(20, 7));
  // `comment` still holds the text of c.gif; an unreadable file has to clear it, without an
  // exception.
  ReadImageComment((dir / "bad.gif").string(), comment);
  EXPECT_EQ(comment, "");
}
