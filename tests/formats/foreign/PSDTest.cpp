// The Photoshop reader on files laid out here (each colour mode, raw and
// packed, extra channels, hostile headers) and on files ImageMagick writes,
// read as Pillow reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/foreign/ForeignFormats.h"
#include "formats/foreign/ForeignTestSupport.h"
#include "formats/foreign/PSDGraphic.h"

using namespace foreigntest;
namespace fs = std::filesystem;

namespace {

// PackBits: runs of three or more equal bytes, literals between.
Bytes PackBits(const Bytes& row) {
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    // A run costs two bytes whatever its length, so a pair gains nothing and stays among the
    // literals.
    if (run >= 3) {
      // The header is 1 - run as a signed byte: 3 gives 254 and 128 gives 129. The limit of 128
      // keeps the value 128, which PackBits treats as a no-op, from being written.
      out.push_back(uint8_t(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Literals stop just before three equal bytes. The run test above has failed at i, so n
    // reaches at least 1: the loop advances and n - 1 cannot wrap. For example, {5, 5, 6, 6, 6}
    // gives {1, 5, 5, 254, 6}.
    size_t n = 0;
    while (i + n < row.size() && n < 128 &&
           !(i + n + 2 < row.size() && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]))
      ++n;
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + n));
    i += n;
  }
  return out;
}

// The tests fill this by position, so a new field belongs at the end; one put in between would
// shift their values.
struct PsdSpec {
  int mode = 3;
  int depth = 8;
  int width = 2;
  int height = 1;
  std::vector<Bytes> channels;  // each width x height samples (row bytes for depth 1)
  Bytes modeData;
  bool packed = false;
  int version = 1;
};

// The header takes 26 bytes, with the channel count at offset 12, height at 14, width at 18, depth
// at 22, mode at 24 and the colour data length at 26. With empty modeData the compression word is
// at 54 and the samples or row counts start at 56. The hostile-file test patches these offsets, so
// a change of layout must be followed there.
Bytes Psd(const PsdSpec& s) {
  Bytes f;
  Append(f, std::string("8BPS"));
  Be16(f, s.version);
  f.resize(f.size() + 6, 0);
  Be16(f, int(s.channels.size()));
  Be32(f, uint32_t(s.height));
  Be32(f, uint32_t(s.width));
  Be16(f, s.depth);
  Be16(f, s.mode);
  Be32(f, uint32_t(s.modeData.size()));
  Append(f, s.modeData);
  Be32(f, 12);  // a resource block to skip
  // The explicit length of 12 is needed because the block contains zero bytes, at which a plain C
  // string would end.
  Append(f, std::string("8BIM\x03\xED\0\0\0\0\0\0", 12));
  // A section of 4 bytes holding one zero word, so the reader has to skip by the stored length to
  // reach the compression word.
  Be32(f, 4);
  Be32(f, 0);
  Be16(f, s.packed ? 1 : 0);
  // Taken from the data rather than from width and depth, so it also fits 16-bit samples and
  // packed bits. It relies on all channels having the size of the first.
  const size_t rowBytes = s.channels.empty() ? 0 : s.channels[0].size() / size_t(s.height);
  if (!s.packed) {
    for (const Bytes& c : s.channels) Append(f, c);
    return f;
  }
  // The byte counts for the rows of all channels come before any packed data, so the two are
  // collected apart and joined at the end.
  Bytes counts, data;
  for (const Bytes& c : s.channels)
    for (int r = 0; r < s.height; ++r) {
      const Bytes p = PackBits(Bytes(c.begin() + long(r * rowBytes), c.begin() + long((r + 1) * rowBytes)));
      Be16(counts, int(p.size()));
      Append(data, p);
    }
  Append(f, counts);
  Append(f, data);
  return f;
}

TEST(PSD, CmykInksAndRgbExtraChannels) {
  // All-255 CMYK planes carry no ink: white.
  for (bool packed : {false, true}) {
    TPSDGraphic g;
    Load(g, Psd({4, 8, 3, 2, {Bytes(6, 255), Bytes(6, 255), Bytes(6, 255), Bytes(6, 255)}, {}, packed}));
    ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(g.GetPixelColor(x, y), RGB(255, 255, 255));
  }
  // Four channels: the fourth is alpha; a fifth is read past and ignored.
  PsdSpec rgba{3, 8, 2, 1, {{10, 20}, {30, 40}, {50, 60}, {70, 80}, {1, 2}}, {}};
  for (bool packed : {false, true}) {
    rgba.packed = packed;
    TPSDGraphic g;
    Load(g, Psd(rgba));
    ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf32bit);
    // The planes are interleaved: pixel 0 takes the first sample of the first four channels, 10,
    // 30, 50, 70. The fifth channel's 1 and 2 must not appear.
    EXPECT_EQ(Rgba(g), (Bytes{10, 30, 50, 70, 20, 40, 60, 80}));
  }
}

TEST(PSD, IndexedPaletteFromThreePlanes) {
  Bytes map(768 + 40, 0xEE);  // bytes past 768 are skipped, not a palette
  // The map holds 256 reds, then 256 greens, then 256 blues. Each plane follows its own formula,
  // so mixing them up shows: entry 7 is (7, 248, 82).
  for (int i = 0; i < 256; ++i) {
    map[size_t(i)] = uint8_t(i);
    map[size_t(256 + i)] = uint8_t(255 - i);
    map[size_t(512 + i)] = uint8_t(i ^ 0x55);
  }
  TPSDGraphic g;
  // The second channel of 9s must not replace the indices in channel 0.
  Load(g, Psd({2, 8, 3, 1, {{0, 7, 255}, {9, 9, 9}}, map, true}));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(g.Palette().Count(), 256);
  for (int x : {0, 1, 2}) {
    const int i = g.ScanLine(0)[x];
    EXPECT_EQ(g.GetPixelColor(x, 0), RGB(i, 255 - i, i ^ 0x55));
  }
  EXPECT_EQ(g.ScanLine(0)[1], 7);
  // Short colour data: entries = length div 3.
  Load(g, Psd({2, 8, 1, 1, {{1}}, Bytes{1, 2, 3, 4, 5, 6}}));
  // Six bytes make two entries: reds 1, 2, greens 3, 4 and blues 5, 6. Index 1 is therefore (2, 4,
  // 6).
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(2, 4, 6));
}

TEST(PSD, GreyDuotoneAndBitmapModesTakeChannelZero) {
  // Grey with an alpha channel, duotone with colour data and a spot channel.
  for (int mode : {1, 8})
    for (bool packed : {false, true}) {
      TPSDGraphic g;
      // Duotone carries 524 bytes of colour data that must be skipped and not used as a palette,
      // since both modes are expected to show plain grey. The channel of 9s is ignored.
      Load(g, Psd({mode, 8, 3, 2, {{0, 50, 100, 150, 200, 250}, Bytes(6, 9)}, Bytes(mode == 8 ? 524 : 0, 3), packed}));
      ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf8bit) << mode;
      EXPECT_EQ(g.GetPixelColor(2, 1), RGB(250, 250, 250)) << mode;
      EXPECT_EQ(g.GetPixelColor(1, 0), RGB(50, 50, 50)) << mode;
    }
  // Bitmap mode, width 10: two bytes a row, a set bit is black.
  for (bool packed : {false, true}) {
    TPSDGraphic g;
    // Bits run from the high end of each byte. In row 0 the second byte, 0x40, leaves x = 8 clear
    // and sets x = 9, which checks that pixels past the first byte are found.
    Load(g, Psd({0, 1, 10, 2, {{0x80, 0x40, 0xFF, 0xC0}}, {}, packed}));
    ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(g.GetPixelColor(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(g.GetPixelColor(9, 0), RGB(0, 0, 0));
    EXPECT_EQ(g.GetPixelColor(8, 0), RGB(255, 255, 255));
    EXPECT_EQ(g.GetPixelColor(9, 1), RGB(0, 0, 0));
  }
}

TEST(PSD, SixteenBitSamplesAreSwappedAndReduced) {
  // 0x1234 -> 0x12 (x 255 / 65535, truncating); 0xFFFF -> 255.
  const Bytes a{0x12, 0x34, 0xFF, 0xFF}, b{0x80, 0x00, 0x00, 0x01}, c{0x00, 0xFF, 0x7F, 0xFF};
  for (bool packed : {false, true}) {
    TPSDGraphic g;
    Load(g, Psd({3, 16, 2, 1, {a, b, c}, {}, packed}));
    ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
    // Rounding would fail here: 0x8000 is 127.5 after scaling and must give 0x7F, and 0x00FF is
    // 0.99 and must give 0.
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(0x12, 0x7F, 0x00));
    EXPECT_EQ(g.GetPixelColor(1, 0), RGB(255, 0, 0x7F));
    // In grey mode the second channel, b, is extra, so only a reaches the picture.
    Load(g, Psd({1, 16, 2, 1, {a, b}, {}, packed}));
    ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(0x12, 0x12, 0x12));
    EXPECT_EQ(g.GetPixelColor(1, 0), RGB(255, 255, 255));
  }
}

TEST(PSD, LabExtremes) {
  // L at its top with neutral a and b is white, at 0 black.
  TPSDGraphic g;
  // The a and b samples are stored with an offset of 128, so 128 means no colour. The checks below
  // leave a few levels for rounding in the conversion.
  Load(g, Psd({9, 8, 2, 1, {{255, 0}, {128, 128}, {128, 128}}, {}}));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
  const TColor white = g.GetPixelColor(0, 0), black = g.GetPixelColor(1, 0);
  EXPECT_GE(GetRValue(white), 250);
  EXPECT_GE(GetGValue(white), 250);
  EXPECT_GE(GetBValue(white), 250);
  EXPECT_LE(GetRValue(black) + GetGValue(black) + GetBValue(black), 6);
}

TEST(PSD, RefusedAndHostileFiles) {
  const Bytes good = Psd({3, 8, 2, 2, {Bytes(4, 1), Bytes(4, 2), Bytes(4, 3)}, {}, true});
  // Takes its own copy of the file and also checks that a failed load leaves no half-built picture
  // behind. Any Exception passes, so the label names the intended cause but does not prove it.
  auto refused = [](Bytes f, const char* what) {
    TPSDGraphic g;
    EXPECT_THROW(Load(g, f), Exception) << what;
    EXPECT_TRUE(g.Empty()) << what;
  };
  Bytes f = good;
  f[0] = '9';
  refused(f, "signature");
  f = good;
  f[5] = 2;
  refused(f, "version 2");
  f = good;
  // Read as a signed 32-bit number, this height would be negative.
  PutBe32(f, 14, 0x80000000u);
  refused(f, "rows above the signed range");
  f = good;
  PutBe32(f, 18, 0);
  refused(f, "no columns");
  f = good;
  PutBe32(f, 14, 60000);
  PutBe32(f, 18, 60000);
  refused(f, "over the size cap");
  f = good;
  PutBe32(f, 14, 16000);
  PutBe32(f, 18, 16000);
  refused(f, "rows the file does not hold");
  f = good;
  PutBe16(f, 24, 5);
  refused(f, "unknown mode");
  f = good;
  PutBe16(f, 22, 32);
  refused(f, "32-bit samples");
  f = good;
  PutBe16(f, 12, 2);
  refused(f, "RGB with two channels");
  f = good;
  PutBe32(f, 26, 0xFFFFFFF0u);
  refused(f, "colour data past the end");
  // Byte counts that point past the data, or runs past the row, stay in bounds.
  f = good;
  // The offset adds up to 56: header 26, colour length 4, resource length and block 4 + 12, the
  // next section's length and content 4 + 4, compression word 2. There stands the byte count of
  // the first row of channel 0.
  PutBe16(f, 26 + 4 + 4 + 12 + 4 + 4 + 2, 0xFFFF);
  refused(f, "a count past the end");
  // Tries each shorter prefix, from the empty file to one missing just its last byte; none may
  // load.
  for (size_t cut = 0; cut < good.size(); ++cut) refused(Bytes(good.begin(), good.begin() + long(cut)), "cut");
  // Packed rows whose packets overrun the row are cut at its end.
  PsdSpec over{1, 8, 2, 1, {{0, 0}}, {}, false};
  Bytes o = Psd(over);
  // Sets the low byte of the compression word, turning the raw file into a packed one; the resize
  // then drops the raw samples.
  o[26 + 4 + 4 + 12 + 4 + 4 + 1] = 1;  // compression 1
  o.resize(26 + 4 + 4 + 12 + 4 + 4 + 2);
  // The row count is 3. 0x81 asks for 128 copies of 77 in a row of two pixels, so both become 77
  // and the remainder is dropped.
  Append(o, Bytes{0, 3, 0x81, 77, 0});
  TPSDGraphic g;
  Load(g, o);
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(77, 77, 77));
}

TEST(PSD, ProbeAndRegistration) {
  const Bytes f = Psd({3, 8, 2, 1, {{1, 2}, {3, 4}, {5, 6}}, {}});
  TBufferStream s(f.data(), int64_t(f.size()));
  EXPECT_TRUE(TPSDGraphic::CanReadStream(s));
  // Probing must put the stream back at the start, so that a load can follow on the same stream.
  EXPECT_EQ(s.Position(), 0);
  for (const char* ext : {"psd", "PDD"}) {
    auto reader = CreateForeignGraphic(ext);
    ASSERT_NE(reader, nullptr) << ext;
    EXPECT_NE(dynamic_cast<TPSDGraphic*>(reader.get()), nullptr) << ext;
  }
}

// ImageMagick writes grey, indexed and RGB files, raw and packed; Pillow
// reads the merged image we must match. CMYK and Lab files only have to be
// close to what ImageMagick shows (the conversions are our own formulas).
const char* const kMakePsd = R"PY(
import os, random, subprocess, sys
from PIL import Image
out = sys.argv[1]
random.seed(11)
w, h = 41, 19
rgb = Image.new('RGB', (w, h))
rgb.putdata([(200, 40, 90) if (x // 5 + y // 3) % 2 else (random.randrange(256), x * 6, y * 13) for y in range(h) for x in range(w)])
P = lambda n: os.path.join(out, n)
rgb.save(P('src.png')); rgb.convert('L').save(P('grey.png')); rgb.quantize(120).save(P('pal.png'))
exact, near = [], []
for comp in ('None', 'RLE'):
    for kind, src in (('Grayscale', 'grey.png'), ('Palette', 'pal.png'), ('TrueColor', 'src.png')):
        n = 'im_%s_%s.psd' % (kind, comp)
        subprocess.run('convert %s -type %s -compress %s %s' % (src, kind, comp, n), shell=True, check=True, cwd=out)
        exact.append(n)
    n = 'im_cmyk_%s.psd' % comp
    subprocess.run('convert src.png -colorspace CMYK -compress %s %s' % (comp, n), shell=True, check=True, cwd=out)
    near.append(n)
for n in exact:
    im = Image.open(P(n)); im.load()
    open(P(n) + '.ref', 'wb').write(im.convert('RGBA').tobytes())
for n in near:
    subprocess.run('convert %s[0] -colorspace sRGB -depth 8 RGBA:%s.ref' % (n, n), shell=True, check=True, cwd=out)
open(P('exact.txt'), 'w').write('\n'.join(exact) + '\n')
open(P('near.txt'), 'w').write('\n'.join(near) + '\n')
)PY";

TEST(PSD, FilesOfImageMagickDecodeAsPillowReadsThem) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow (/usr/bin/python3 with PIL) is not installed";
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  const fs::path dir = OutputDir("psd_crosscheck");
  WriteFile(dir / "make.py", Bytes(kMakePsd, kMakePsd + std::strlen(kMakePsd)));
  // The script runs each convert with check=True, so a failed conversion gives a nonzero status
  // and stops the test here instead of leaving gaps in the lists.
  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(dir / "make.py") + " " + Quote(dir)), 0);
  for (const char* listName : {"exact.txt", "near.txt"}) {
    std::ifstream list(dir / listName);
    std::string name;
    int checked = 0;
    while (std::getline(list, name)) {
      TPSDGraphic g;
      try {
        g.LoadFromFile(dir / name);
      } catch (const Exception& e) {
        ADD_FAILURE() << name << ": " << e.what();
        continue;
      }
      const Bytes ours = Rgba(g), ref = ReadFile(dir / (name + ".ref"));
      // This must stop the test, since the loop below indexes ref up to the size of ours. A
      // missing reference file reads as empty and is caught here too.
      ASSERT_EQ(ours.size(), ref.size()) << name;
      if (std::string(listName) == "exact.txt") {
        EXPECT_TRUE(ours == ref) << name;
      } else {
        int worst = 0;
        for (size_t k = 0; k < ours.size(); ++k) worst = std::max(worst, std::abs(int(ours[k]) - int(ref[k])));
        // The limit applies to the single worst byte of the picture, alpha included, not to an
        // average.
        EXPECT_LE(worst, 12) << name;
      }
      ++checked;
    }
    // Without this, a missing or empty list would run no comparison and still pass.
    EXPECT_GE(checked, 2) << listName;
  }
}

}  // namespace
