// The PCX reader on files laid out here byte by byte (planes, bit depths,
// palettes, hostile headers) and on files Pillow and ImageMagick write.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/BmpOE2.h"
#include "formats/foreign/ForeignFormats.h"
#include "formats/foreign/ForeignTestSupport.h"
#include "formats/foreign/PCXGraphic.h"

using namespace foreigntest;
namespace fs = std::filesystem;

namespace {

Bytes PcxHeader(int bits, int planes, int w, int h, int bytesPerLine, int encoding = 0, int version = 5,
                int paletteType = 1) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = uint8_t(version);
  b[2] = uint8_t(encoding);
  b[3] = uint8_t(bits);
  b[8] = uint8_t(w - 1);
  b[9] = uint8_t((w - 1) >> 8);
  b[10] = uint8_t(h - 1);
  b[11] = uint8_t((h - 1) >> 8);
  b[12] = 72;
  b[14] = 150;
  b[65] = uint8_t(planes);
  b[66] = uint8_t(bytesPerLine);
  b[67] = uint8_t(bytesPerLine >> 8);
  b[68] = uint8_t(paletteType);
  return b;
}

TEST(PCX, FourOneBitPlanesMergeIntoFourBitPixels) {
  // Width 3, 2 bytes per plane line. Pixel 0: planes 0 and 3 set (index 9);
  // pixel 1: plane 1 (2); pixel 2: all planes (15).
  Bytes f = PcxHeader(1, 4, 3, 1, 2);
  for (int k = 0; k < 16; ++k) {
    f[16 + 3 * k] = uint8_t(k * 16);
    f[17 + 3 * k] = uint8_t(k);
    f[18 + 3 * k] = uint8_t(255 - k);
  }
  Append(f, Bytes{0xA0, 0, 0x60, 0, 0x20, 0, 0xA0, 0});
  TPCXGraphic g;
  Load(g, f);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(g.Width(), 3);
  EXPECT_EQ(g.ScanLine(0)[0], 0x92);
  EXPECT_EQ(g.ScanLine(0)[1], 0xF0);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(144, 9, 246));
  EXPECT_EQ(g.Info.DpiX, 72);
  EXPECT_EQ(g.Info.DpiY, 150);
}

TEST(PCX, TwoBitIndicesSpreadOverFourBits) {
  // 0, 1, 2, 3 packed in one byte; palette entries 0..3 re-indexed to 0, 5, 10, 15.
  Bytes f = PcxHeader(2, 1, 4, 1, 2);
  for (int k = 0; k < 4; ++k) f[16 + 3 * k] = uint8_t(10 + k);
  Append(f, Bytes{0x1B, 0});
  TPCXGraphic g;
  Load(g, f);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(g.ScanLine(0)[0], 0x05);
  EXPECT_EQ(g.ScanLine(0)[1], 0xAF);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(GetRValue(g.GetPixelColor(x, 0)), 10 + x);
}

TEST(PCX, EightBitTrailerPaletteIsNotPixelData) {
  // Packed 2 x 2: a run of three 7s and a literal 200 (escaped), then the trailer.
  Bytes f = PcxHeader(8, 1, 2, 2, 2, 1);
  Append(f, Bytes{0xC3, 7, 0xC1, 200});
  f.push_back(12);
  for (int k = 0; k < 256; ++k) Append(f, Bytes{uint8_t(k), uint8_t(255 - k), 3});
  TPCXGraphic g;
  Load(g, f);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(g.ScanLine(0)[0], 7);
  EXPECT_EQ(g.ScanLine(1)[0], 7);
  EXPECT_EQ(g.ScanLine(1)[1], 200);
  EXPECT_EQ(g.GetPixelColor(1, 1), RGB(200, 55, 3));
}

TEST(PCX, PaletteChoices) {
  // 8-bit without the trailer keeps the bitmap's default palette, or takes
  // a grey ramp with palette type 2.
  Bytes plain = PcxHeader(8, 1, 1, 1, 2);
  plain.resize(128 + 769 + 2, 0);
  plain[128] = 77;
  TPCXGraphic g;
  Load(g, plain);
  EXPECT_TRUE(g.Palette() == DefaultPaletteFor(TPixelFormat::pf8bit));
  Bytes grey = plain;
  grey[68] = 2;
  Load(g, grey);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(77, 77, 77));
  // Version 3 with 4 bits: the system palette whatever the header holds.
  Bytes v3 = PcxHeader(4, 1, 2, 1, 2, 0, 3);
  std::memset(v3.data() + 16, 0x55, 48);
  Append(v3, Bytes{0x0C, 0});
  Load(g, v3);
  EXPECT_TRUE(g.Palette() == SystemPalette16());
  // One bit: black and white.
  Bytes mono = PcxHeader(1, 1, 8, 1, 2);
  Append(mono, Bytes{0x0F, 0});
  Load(g, mono);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(g.GetPixelColor(7, 0), RGB(255, 255, 255));
}

TEST(PCX, TrueColourPlanesAndTheScrSignature) {
  Bytes f = PcxHeader(8, 3, 2, 1, 2);
  f[0] = 205;
  Append(f, Bytes{1, 2, 3, 4, 5, 6});
  TPCXGraphic g;
  Load(g, f);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(1, 3, 5));
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(2, 4, 6));
}

TEST(PCX, HostileHeaders) {
  TPCXGraphic g;
  // Not a PCX manufacturer byte: an empty picture, quietly.
  Bytes other = PcxHeader(8, 1, 2, 2, 2);
  other[0] = 11;
  other.resize(300, 0);
  Load(g, other);
  EXPECT_TRUE(g.Empty());
  // X max below X min.
  Bytes inverted = PcxHeader(8, 1, 2, 2, 2);
  inverted[4] = 9;
  inverted.resize(300, 0);
  EXPECT_THROW(Load(g, inverted), EInvalidGraphic);
  // Combinations without a pixel format.
  for (auto [bits, planes] : {std::pair{8, 2}, {1, 3}, {4, 4}, {16, 1}, {8, 4}, {0, 1}}) {
    Bytes f = PcxHeader(bits, planes, 2, 2, 2);
    f.resize(300, 0);
    try {
      Load(g, f);
      ADD_FAILURE() << bits << " x " << planes << " loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Invalid color format in PCX file.");
    }
  }
  // No bytes per line; a huge picture; a header cut short.
  Bytes noLine = PcxHeader(8, 1, 2, 2, 0);
  noLine.resize(300, 0);
  EXPECT_THROW(Load(g, noLine), EInvalidGraphic);
  Bytes huge = PcxHeader(8, 1, 65535, 65535, 65535, 1);
  huge.resize(300, 0xC1);
  EXPECT_THROW(Load(g, huge), EInvalidGraphic);
  const Bytes header = PcxHeader(8, 1, 2, 2, 2);
  EXPECT_THROW(Load(g, Bytes(header.begin(), header.begin() + 60)), Exception);
}

TEST(PCX, ShortAndSkimpyDataStaysInBounds) {
  // Lines shorter than their pixels, verbatim data that stops early and
  // runs that overshoot the picture: the rows left show zeros.
  TPCXGraphic g;
  Bytes skimpy = PcxHeader(8, 3, 40, 3, 1);
  Append(skimpy, Bytes{9, 9, 9});
  Load(g, skimpy);
  EXPECT_EQ(g.Width(), 40);
  EXPECT_EQ(g.GetPixelColor(39, 2), RGB(0, 0, 0));
  Bytes runs = PcxHeader(1, 4, 13, 2, 2, 1);
  Append(runs, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Load(g, runs);
  EXPECT_EQ(g.ScanLine(1)[0], 0xFF);
  Bytes cut = PcxHeader(8, 1, 4, 4, 4);
  Append(cut, Bytes{1, 2, 3, 4, 5});
  Load(g, cut);
  EXPECT_EQ(g.ScanLine(1)[0], 5);
  EXPECT_EQ(g.ScanLine(3)[3], 0);
}

// A file whose rows, or whose 256-colour palette after them, were cut off
// is reported incomplete; runs that overshoot the picture and a whole
// trailer are not.
TEST(PCX, CutFilesAreReportedIncomplete) {
  const fs::path dir = OutputDir("PCX.Cut");
  Bytes trailer{12};
  for (int k = 0; k < 256; ++k) Append(trailer, Bytes{uint8_t(k), uint8_t(k), uint8_t(k)});
  Bytes packed = PcxHeader(8, 1, 2, 2, 2, 1);
  Append(packed, Bytes{0xC3, 7, 0xC1, 200});
  Bytes whole = packed;
  Append(whole, trailer);
  Bytes plain = PcxHeader(8, 3, 4, 2, 4);
  Append(plain, Bytes(24, 9));
  Bytes overshoot = PcxHeader(1, 4, 13, 2, 2, 1);
  Append(overshoot, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  struct TCase {
    const char* what;
    Bytes file;
    bool incomplete;
  } cases[] = {
      {"whole, with its palette", whole, false},
      {"runs cut", Bytes(packed.begin(), packed.end() - 1), true},
      {"palette cut", Bytes(whole.begin(), whole.end() - 100), true},
      {"three planes whole", plain, false},
      {"three planes cut", Bytes(plain.begin(), plain.end() - 5), true},
      {"runs past the picture", overshoot, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "f.pcx";
    WriteFile(file, c.file);
    TBitmap b;
    ASSERT_EQ(ReadImageFileQuietly(file.string(), b), 1);
    EXPECT_EQ(!LoadWarning().empty(), c.incomplete);
  }
}

TEST(PCX, ProbeAndRegistration) {
  Bytes f = PcxHeader(8, 1, 2, 2, 2, 1);
  f.resize(200, 0);
  TBufferStream s(f.data(), int64_t(f.size()));
  EXPECT_TRUE(TPCXGraphic::CanReadStream(s));
  EXPECT_EQ(s.Position(), 0);
  f[2] = 2;
  TBufferStream s2(f.data(), int64_t(f.size()));
  EXPECT_FALSE(TPCXGraphic::CanReadStream(s2));
  for (const char* ext : {"pcx", "pcc", ".SCR"}) {
    auto reader = CreateForeignGraphic(ext);
    ASSERT_NE(reader, nullptr) << ext;
    EXPECT_NE(dynamic_cast<TPCXGraphic*>(reader.get()), nullptr) << ext;
  }
}

// Pillow and ImageMagick write packed PCX files of each kind; we must read
// them exactly as Pillow does.
const char* const kMakePcx = R"PY(
import os, random, subprocess, sys
from PIL import Image
out = sys.argv[1]; have_im = sys.argv[2] == '1'
random.seed(7)
w, h = 37, 23
rgb = Image.new('RGB', (w, h))
rgb.putdata([(200, 40, 90) if (x // 6 + y // 4) % 2 else (random.randrange(256), x * 6, y * 11) for y in range(h) for x in range(w)])
P = lambda n: os.path.join(out, n)
files = []
for mode, im in (('1', rgb.convert('1')), ('L', rgb.convert('L')), ('P', rgb.quantize(200)), ('RGB', rgb)):
    n = 'pil_%s.pcx' % mode; im.save(P(n)); files.append(n)
if have_im:
    rgb.save(P('src.png')); rgb.quantize(16).save(P('src16.png')); rgb.convert('1').save(P('src1.png'))
    for n, cmd in (('im_rgb.pcx', 'src.png -type TrueColor'), ('im_pal.pcx', 'src.png -type Palette'),
                   ('im_16.pcx', 'src16.png -type Palette -colors 16'), ('im_1.pcx', 'src1.png -type Bilevel')):
        subprocess.run('convert %s %s' % (cmd, n), shell=True, check=True, cwd=out); files.append(n)
with open(P('list.txt'), 'w') as f:
    for n in files:
        im = Image.open(P(n)); im.load()
        open(P(n) + '.ref', 'wb').write(im.convert('RGBA').tobytes())
        f.write(n + '\n')
)PY";

TEST(PCX, FilesOfOtherWritersDecodeAsPillowReadsThem) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow (/usr/bin/python3 with PIL) is not installed";
  const fs::path dir = OutputDir("pcx_crosscheck");
  WriteFile(dir / "make.py", Bytes(kMakePcx, kMakePcx + std::strlen(kMakePcx)));
  if (!HaveConvert()) std::cout << "ImageMagick missing: its files are not checked\n";
  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(dir / "make.py") + " " + Quote(dir) + " " +
                     (HaveConvert() ? "1" : "0")),
            0);
  std::ifstream list(dir / "list.txt");
  std::string name;
  int checked = 0;
  while (std::getline(list, name)) {
    TPCXGraphic g;
    try {
      g.LoadFromFile(dir / name);
    } catch (const Exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
      continue;
    }
    EXPECT_TRUE(Rgba(g) == ReadFile(dir / (name + ".ref"))) << name;
    ++checked;
  }
  EXPECT_GE(checked, 4);
}

}  // namespace
