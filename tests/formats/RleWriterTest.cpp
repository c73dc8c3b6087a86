// The RLE8 writer: the file layout, the encoder's edges decoded by our own
// BMP reader, and the pixels as ImageMagick and Pillow decode them.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "formats/BmpOE2.h"
#include "formats/FormatServices.h"
#include "formats/PngTestSupport.h"
#include "formats/RleWriter.h"
#include "platform/core/Stream.h"

using namespace pngtest;
namespace fs = std::filesystem;

namespace {

// Reads four bytes, lowest first, as BMP headers store them: 76 00 00 00 in hex is 118. Each byte
// is widened before its shift, so a high top byte cannot run into the sign bit of an int.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Fills the picture row by row from the pixel list, starting over when it runs out, so the list
// must not be empty. The green value 255 - i differs for each index, so two indexes never share a
// colour and a comparison by colour also catches a wrong index.
TBitmap Indexed(int w, int h, int colors, const std::vector<uint8_t>& pixels) {
  TBitmap b(w, h, TPixelFormat::pf8bit);
  TPalette pal;
  pal.SetCount(colors);
  for (int i = 0; i < colors; ++i) pal.SetEntry(i, ColorToQuad(RGB(i * 13 & 255, 255 - i, i * 7 & 255)));
  b.SetPalette(pal);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = pixels[size_t(y * w + x) % pixels.size()];
  return b;
}

// Takes the bitmap by value because WriteRleBitmap may convert the one it is given, as
// ReducesWidensAndWritesOpaque shows.
Bytes Written(TBitmap b) {
  TMemoryStream s;
  WriteRleBitmap(b, s);
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

// Compares palette indexes, not colours. The sizes are asserted first so that the loops stay
// inside both pictures.
void ExpectDecodesTo(const Bytes& file, const TBitmap& source) {
  TMemoryStream s(file);
  TBitmap back;
  back.LoadFromStream(s);
  ASSERT_EQ(back.Width(), source.Width());
  ASSERT_EQ(back.Height(), source.Height());
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x) ASSERT_EQ(back.GetPixelIndex(x, y), source.GetPixelIndex(x, y)) << x << "," << y;
}

}  // namespace

TEST(RleWriter, FileLayoutOfASixteenColourPalette) {
  const TBitmap src = Indexed(9, 3, 16, {0, 0, 0, 1, 2, 3, 4, 4, 15});
  const Bytes f = Written(src);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  // The file header takes 14 bytes and the info header 40. The size at 2 covers the whole file,
  // the one at 34 only the runs after the palette, and 46 holds the number of palette entries.
  EXPECT_EQ(U32(f, 2), f.size());
  EXPECT_EQ(U32(f, 10), 118u);  // 54 + 16 x 4
  EXPECT_EQ(U32(f, 14), 40u);
  EXPECT_EQ(f[28], 8);
  EXPECT_EQ(U32(f, 30), 1u);  // RLE8
  EXPECT_EQ(U32(f, 34), f.size() - 118);
  EXPECT_EQ(U32(f, 46), 16u);
  EXPECT_EQ(U32(f, 50), 0u);
  EXPECT_EQ(f[f.size() - 2], 0);  // end of bitmap
  EXPECT_EQ(f[f.size() - 1], 1);
  ExpectDecodesTo(f, src);
}

TEST(RleWriter, EncoderEdges) {
  // Runs of 1, 2, 3, 255 and 256; odd and even absolute runs; width 1.
  std::vector<std::vector<uint8_t>> rows = {
      {5},
      {1, 2},
      {1, 1},
      {1, 2, 3},
      {1, 2, 3, 4},
      {7, 7, 7},
      {1, 2, 3, 3, 4, 5, 6, 6, 6},
  };
  // A run code counts in one byte, so 255 pixels just fit and 256 need a second code. In mixed no
  // two neighbours are equal, and its 600 pixels are more than one absolute code can hold.
  std::vector<uint8_t> long255(255, 9), long256(256, 9), mixed(600);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = uint8_t(i % 7 == 0 ? 3 : i);
  rows.insert(rows.end(), {long255, long256, mixed});
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const int w = int(rows[i].size());
    // Two rows of the same pixels, so the encoder also has to cross a line end.
    ExpectDecodesTo(Written(Indexed(w, 2, 256, rows[i])), Indexed(w, 2, 256, rows[i]));
    const std::vector<uint8_t> runs = EncodeRle8(Indexed(w, 1, 256, rows[i]));
    // The codes: runs, absolute runs of 3 or more padded to a word, one
    // end-of-bitmap at the very end and no delta.
    size_t p = 0;
    bool ended = false;
    while (p + 1 < runs.size() && !ended) {
      // A nonzero first byte is a count followed by its value, two bytes in all. After a zero, the
      // second byte decides: 0 ends the line, 1 ends the bitmap, 2 is a delta, and a larger one
      // starts an absolute run.
      if (runs[p] != 0) {
        p += 2;
      } else if (runs[p + 1] == 1) {
        ended = true;
        p += 2;
      } else {
        ASSERT_NE(runs[p + 1], 2);
        // An absolute run is padded to an even length: 3 pixels take 2 + 3 + 1 = 6 bytes, and 4
        // pixels take 2 + 4 + 0 = 6 as well.
        p += runs[p + 1] == 0 ? 2 : 2 + runs[p + 1] + (runs[p + 1] & 1);
      }
    }
    EXPECT_TRUE(ended);
    // Fails if bytes follow the end marker.
    EXPECT_EQ(p, runs.size());
  }
}

TEST(RleWriter, ReducesWidensAndWritesOpaque) {
  InstallImageFormatServices();
  TBitmap rich(64, 64, TPixelFormat::pf24bit);
  // Gives 64 x 64 = 4096 different colours, far more than a palette of 256 can hold, so the writer
  // has to reduce them.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) rich.SetPixelColor(x, y, RGB(x * 4, y * 4, (x ^ y) * 4));
  rich.SetTransparentColor(clBlack);
  rich.SetTransparent(true);
  TMemoryStream s;
  // Called directly and not through Written, since the change to the bitmap itself is checked. The
  // file is then compared with the reduced picture.
  WriteRleBitmap(rich, s);
  EXPECT_EQ(rich.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_FALSE(rich.Transparent());
  ExpectDecodesTo(Bytes(s.Memory(), s.Memory() + s.Size()), rich);

  TBitmap four(5, 2, TPixelFormat::pf4bit);
  four.SetPalette(SystemPalette16());
  for (int x = 0; x < 5; ++x) four.SetPixelIndex(x, 0, x + 3);
  const Bytes f = Written(four);
  EXPECT_EQ(U32(f, 46), 16u);  // widened, not reduced
  TMemoryStream t(f);
  TBitmap back;
  back.LoadFromStream(t);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(back.GetPixelIndex(x, 0), x + 3);
}

TEST(RleWriter, DispatcherSavesRleAndLeavesThePictureAlone) {
  const fs::path dir = OutputDir("RleDispatch");
  // The extension in the name selects the RLE writer. The copy taken before the save is what the
  // file is compared with.
  std::string name = (dir / "out.rle").string();
  TBitmap src = Indexed(20, 5, 256, {1, 1, 1, 2, 3});
  const TBitmap before(src);
  ASSERT_EQ(SaveImageFile(name, src, ""), 1);
  EXPECT_EQ(src.PixelFormat(), before.PixelFormat());
  ExpectDecodesTo(ReadFile(name), before);
}

TEST(RleWriter, AFailedSaveGivesMinusOneAndKeepsTheOldFile) {
  const fs::path dir = OutputDir("RleFailure");
  const Bytes old = {'o', 'l', 'd'};
  WriteFile(dir / "out.rle", old);
  std::string name = (dir / "out.rle").string();
  TBitmap empty;
  OptionsOE.Silent = true;
  EXPECT_EQ(SaveImageFile(name, empty, ""), -1);
  EXPECT_EQ(ReadFile(dir / "out.rle"), old);
  // A single directory entry means that the failed save left no temporary file beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

TEST(RleCrossCheck, ImageMagickAndPillowDecodeOurRuns) {
  const bool pil = HavePillow(), im = HaveConvert();
  if (!pil && !im) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
  const fs::path dir = OutputDir("RleCrossCheck");
  std::mt19937 rng(5);
  std::vector<uint8_t> pixels(37 * 23);
  // About a quarter of the pixels are random and the rest repeat in groups of five, which mixes
  // runs with literal stretches. The fixed seed keeps the picture the same each time.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(rng() % 4 == 0 ? rng() % 256 : (i / 5) % 256);
  const TBitmap src = Indexed(37, 23, 256, pixels);
  const fs::path file = dir / "ours.bmp";
  WriteFile(file, Written(src));
  if (pil) {
    const fs::path py = dir / "idx.py";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python starts. tobytes gives one index per pixel without row padding, hence y * 37 +
    // x below.
    std::ofstream(py) << "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                         "assert im.mode == 'P'\nopen(sys.argv[2], 'wb').write(im.tobytes())\n";
    ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(py) + " " + Quote(file) + " " + Quote(dir / "pil.idx")), 0);
    const Bytes idx = ReadFile(dir / "pil.idx");
    ASSERT_EQ(idx.size(), pixels.size());
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(idx[size_t(y * 37 + x)], src.GetPixelIndex(x, y));
  }
  if (im) {
    ASSERT_EQ(RunQuiet("/usr/bin/convert " + Quote(file) + " -depth 8 rgb:" + Quote(dir / "im.rgb")), 0);
    const Bytes rgb = ReadFile(dir / "im.rgb");
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        // ImageMagick gives colours and not indexes, so this also checks the palette in the file.
        const uint8_t* p = &rgb[size_t(y * 37 + x) * 3];
        ASSERT_EQ(RGB(p[0], p[1], p[2]), src.GetPixelColor(x, y));
      }
  }
}
