// The TIFF class against independent tools: files that ImageMagick, Pillow
// and tiffcp write in many layouts and compressions decode to the pixels
// that tiff2rgba, ImageMagick and Pillow read; and the files we write read
// back in libtiff's tools, Pillow and ImageMagick as we hold them.
#include <gtest/gtest.h>

#include "formats/TiffTestSupport.h"
#include "formats/TiffUtils.h"

using namespace tifftest;
namespace fs = std::filesystem;

namespace {

// Sources and Pillow's own TIFF files.
const char* const kMakeFixtures = R"PY(
import random, sys
from PIL import Image
out = sys.argv[1]
random.seed(11)
w, h = 37, 23
def rnd(n): return [random.randrange(n) for _ in range(w * h)]
rgb = Image.new('RGB', (w, h)); rgb.putdata(list(zip(rnd(256), rnd(256), rnd(256)))); rgb.save(out + '/src_rgb.png')
g = Image.new('L', (w, h)); g.putdata(rnd(256)); g.save(out + '/src_g8.png')
b = Image.new('L', (w, h)); b.putdata([v * 255 for v in rnd(2)]); b.convert('1').save(out + '/src_g1.png')
p = Image.new('P', (w, h)); p.putpalette(sum([[random.randrange(256) for _ in range(3)] for _ in range(16)], [])); p.putdata(rnd(16)); p.save(out + '/src_p4.png')
a = Image.new('RGBA', (w, h)); a.putdata(list(zip(rnd(256), rnd(256), rnd(256), rnd(256)))); a.save(out + '/src_rgba.png')
rgb.save(out + '/pil_rgb_raw.tif')
rgb.save(out + '/pil_rgb_lzw.tif', compression='tiff_lzw')
rgb.save(out + '/pil_rgb_zip.tif', compression='tiff_adobe_deflate')
g.save(out + '/pil_g8_packbits.tif', compression='packbits')
b.convert('1').save(out + '/pil_g1_g4.tif', compression='group4')
p.save(out + '/pil_p8.tif')
a.save(out + '/pil_rgba_lzw.tif', compression='tiff_lzw')
rgb.convert('CMYK').save(out + '/pil_cmyk.tif')
)PY";

// One file to decode, how it comes about, and which tools count as a reference for it. A flag is
// off where a tool would give other pixels for a correct file, so turning one on needs a reason in
// the format.
struct TSource {
  const char* name;     // file made from it
  // Null marks a file that the Python script has already written. In a command, {d} stands for the
  // test's directory and {out} for the file to make.
  const char* command;  // how; {src} and {out} are replaced
  bool magick;          // ImageMagick is an exact reference for it
  bool tiff2rgba;       // tiff2rgba is an exact reference (no unassociated alpha)
  bool pillow = true;   // Pillow is (it converts CMYK and JPEG its own way)
};

// The order matters: the tiffcp rows convert im_rgb_none.tif, im_g8.tif or im_g1.tif, which rows
// above them must have made. The JPEG rows lose detail, but that does no harm, since the decoders
// are compared on the same finished file and not with the source picture.
const TSource kSources[] = {
    {"im_rgb_none.tif", "/usr/bin/convert {d}/src_rgb.png -compress None {out}", true, true},
    {"im_g8.tif", "/usr/bin/convert {d}/src_g8.png -compress None -type Grayscale {out}", true, true},
    {"im_p4.tif", "/usr/bin/convert {d}/src_p4.png -compress None -type Palette -depth 4 {out}", true, true},
    {"im_rgb16.tif", "/usr/bin/convert {d}/src_rgb.png -depth 16 -compress None {out}", true, true},
    {"im_g1.tif", "/usr/bin/convert {d}/src_g1.png -compress None -depth 1 -type Bilevel {out}", true, true},
    {"im_rgba.tif", "/usr/bin/convert {d}/src_rgba.png -compress None {out}", true, false},
    {"cp_lzw2.tif", "tiffcp -c lzw:2 {d}/im_rgb_none.tif {out}", true, true},
    {"cp_packbits.tif", "tiffcp -c packbits {d}/im_rgb_none.tif {out}", true, true},
    {"cp_zip.tif", "tiffcp -c zip {d}/im_rgb_none.tif {out}", true, true},
    {"cp_jpeg.tif", "tiffcp -c jpeg:90 {d}/im_rgb_none.tif {out}", false, true, false},
    {"cp_jpeg_ycbcr.tif", "tiffcp -c jpeg:r:90 {d}/im_rgb_none.tif {out}", false, true, false},
    {"cp_g4.tif", "tiffcp -c g4 {d}/im_g1.tif {out}", true, true},
    {"cp_tiles.tif", "tiffcp -t -w 16 -l 16 -c lzw {d}/im_rgb_none.tif {out}", true, true},
    {"cp_separate.tif", "tiffcp -p separate {d}/im_rgb_none.tif {out}", true, true},
    {"cp_strips.tif", "tiffcp -r 3 -c lzw:2 {d}/im_g8.tif {out}", true, true},
    {"pil_rgb_raw.tif", nullptr, true, true},
    {"pil_rgb_lzw.tif", nullptr, true, true},
    {"pil_rgb_zip.tif", nullptr, true, true},
    {"pil_g8_packbits.tif", nullptr, true, true},
    {"pil_g1_g4.tif", nullptr, true, true},
    // ImageMagick reads Pillow's colour map (values x 256) one step darker.
    {"pil_p8.tif", nullptr, false, true, true},
    {"pil_rgba_lzw.tif", nullptr, true, false},
    {"pil_cmyk.tif", nullptr, false, true, false},
};

// Replaces each key until none is left, so with a directory /t the text "{d}/a.png {out}" becomes
// "/t/a.png" followed by the output path. A value that contained its own key would keep the loop
// from ending.
std::string Expand(std::string s, const fs::path& dir, const fs::path& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{d}", dir.string()}, {"{out}", out.string()}})
    for (size_t p; (p = s.find(key)) != std::string::npos;) s.replace(p, key.size(), value);
  return s;
}

class TiffCrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests below can call these
    // four tools without asking again.
    if (!HavePillow() || !HaveConvert() || !HaveTool("tiffcp") || !HaveTool("tiff2rgba"))
      GTEST_SKIP() << "Pillow, ImageMagick or libtiff-tools missing";
  }
};

TEST_F(TiffCrossCheck, DecodeMatchesTheTools) {
  const auto dir = OutputDir("TiffCrossCheck.Decode");
  const auto script = dir / "make.py";
  // The length comes from strlen, so the closing zero of the literal does not get into the script.
  WriteFile(script, Bytes(kMakeFixtures, kMakeFixtures + std::strlen(kMakeFixtures)));
  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(script) + " " + Quote(dir)), 0);
  for (const auto& s : kSources) {
    SCOPED_TRACE(s.name);
    const auto file = dir / s.name;
    if (s.command) {
      // An assertion here ends the whole test and not just this row, as later rows may need the
      // file. The pixel comparisons use EXPECT, so one file can report several tools and the loop
      // goes on.
      ASSERT_EQ(RunQuiet(Expand(s.command, dir, file)), 0);
    }
    TTiffImage img;
    ASSERT_NO_THROW(img.LoadFromFile(file));
    // Both sides are brought to RGBA first, so one comparison serves bilevel, palette, grey and
    // colour files alike.
    const Bytes ours = BitmapRgba(img);
    // The reference decodes the same file anew. Where alpha is straight the flag is off, because
    // tiff2rgba multiplies the colours by it.
    if (s.tiff2rgba) {
      EXPECT_EQ(DiffCount(ours, Tiff2RgbaPixels(file, dir)), 0u) << "tiff2rgba";
    }
    if (s.magick) {
      EXPECT_EQ(DiffCount(ours, MagickRgba(file, dir)), 0u) << "ImageMagick";
    }
    if (s.pillow) {
      EXPECT_EQ(DiffCount(ours, PillowRgba(file, dir)), 0u) << "Pillow";
    }
  }
}

// Our files, read back by libtiff's tools, Pillow and ImageMagick.
TEST_F(TiffCrossCheck, WrittenFilesReadBackInTheTools) {
  const auto dir = OutputDir("TiffCrossCheck.Written");
  struct TCase {
    const char* name;
    TPixelFormat pf;
    std::vector<TRGBQuad> palette;
    uint8_t code;
    // Only the 32-bit case sets this to false. Its alpha is checked by Pillow and ImageMagick
    // alone.
    bool alphaFree;  // tiff2rgba would premultiply straight alpha
  };
  std::vector<TRGBQuad> p16, p256;
  for (int i = 0; i < 16; ++i) p16.push_back(RGBQuad(i * 17, 255 - i * 9, (i * 53) & 255));
  // Stops at 200 entries on purpose to give an 8-bit picture a palette shorter than 256, the
  // p8_short_lzw case.
  for (int i = 0; i < 200; ++i) p256.push_back(RGBQuad((i * 7) & 255, i, 255 - i));
  // The cases pair each pixel format with a compression. The bilevel ones include white before
  // black and two free colours, where a reader that took index 0 for black would show the wrong
  // picture.
  const TCase cases[] = {
      {"bw_packbits", TPixelFormat::pf1bit, {RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)}, tcPackBits, true},
      {"bw_g4", TPixelFormat::pf1bit, {RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)}, tcCCITTGroup4, true},
      {"wb_none", TPixelFormat::pf1bit, {RGBQuad(255, 255, 255), RGBQuad(0, 0, 0)}, tcNone, true},
      {"two_colours", TPixelFormat::pf1bit, {RGBQuad(200, 10, 30), RGBQuad(5, 90, 250)}, tcPackBits, true},
      // Group 4 asked for two colours that are not black and white.
      {"two_colours_g4", TPixelFormat::pf1bit, {RGBQuad(200, 10, 30), RGBQuad(5, 90, 250)}, tcCCITTGroup4, true},
      {"p4_lzw", TPixelFormat::pf4bit, p16, tcLZW, true},
      {"p8_short_lzw", TPixelFormat::pf8bit, p256, tcLZW, true},
      {"rgb_lzw", TPixelFormat::pf24bit, {}, tcLZW, true},
      {"rgb_none", TPixelFormat::pf24bit, {}, tcNone, true},
      {"rgba_lzw", TPixelFormat::pf32bit, {}, tcLZW, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 41, h = 19;
    TBitmap b(w, h, c.pf);
    if (!c.palette.empty()) b.SetPalette(TPalette(c.palette));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The remainder keeps the index inside the palette: at x = 40, y = 18 the sum is 930,
        // which gives 930 % 200 = 130 in the short palette and 0 in one of two colours.
        if (!c.palette.empty())
          b.SetPixelIndex(x, y, (x * 3 + y * 5 + x * y) % int(c.palette.size()));
        else if (c.pf == TPixelFormat::pf24bit)
          b.SetPixelColor(x, y, RGB((x * 6) & 255, (y * 13) & 255, (x * y) & 255));
        else {
          // Four bytes per pixel are written straight into the row, because the alpha in p[3] has
          // to vary as well. It runs through many values, so a writer that dropped or
          // premultiplied it would be noticed.
          uint8_t* p = b.ScanLine(y) + 4 * x;
          p[0] = uint8_t(x * 6), p[1] = uint8_t(y * 13), p[2] = uint8_t(x * y), p[3] = uint8_t((x * 5 + y * 7) & 255);
        }
      }
    TTiffImage img;
    img.Assign(b);
    // Automatic choice is turned off so that the case's own code applies.
    img.AutoCompression = false;
    img.Compression = c.code;
    const auto file = dir / (std::string(c.name) + ".tif");
    img.SaveToFile(file);
    // Taken from the source bitmap and not from img, so a loss in Assign would show up as well as
    // one in the file.
    const Bytes ours = BitmapRgba(b);
    const auto err = dir / (std::string(c.name) + ".err");
    // Uses std::system with its own redirection, because the error output has to be kept. tiffinfo
    // can warn and still return 0, so the file of messages must be empty too.
    EXPECT_EQ(std::system(("tiffinfo -D " + Quote(file) + " >/dev/null 2>" + Quote(err)).c_str()), 0);
    EXPECT_TRUE(ReadFile(err).empty()) << "tiffinfo complained";
    if (c.alphaFree) {
      EXPECT_EQ(DiffCount(ours, Tiff2RgbaPixels(file, dir)), 0u) << "tiff2rgba";
    }
    EXPECT_EQ(DiffCount(ours, PillowRgba(file, dir)), 0u) << "Pillow";
    EXPECT_EQ(DiffCount(ours, MagickRgba(file, dir)), 0u) << "ImageMagick";
  }
}

// tiffdump's view of the tags, independent of libtiff's reading API.
TEST_F(TiffCrossCheck, TiffdumpShowsTheTags) {
  // Asked for here because the fixture does not look for tiffdump; without it only this test is
  // skipped.
  if (!HaveTool("tiffdump")) GTEST_SKIP() << "tiffdump missing";
  const auto dir = OutputDir("TiffCrossCheck.Tiffdump");
  // One bit per pixel and no compression chosen, so the dump shows what the writer picks by
  // itself: 32773, which is PackBits.
  TBitmap b(16, 8, TPixelFormat::pf1bit);
  TTiffImage img;
  img.Assign(b);
  img.Dpi = 300;
  TiffSoftware = "Brindlewick 7";
  img.SaveToFile(dir / "bw.tif");
  // TiffSoftware is shared, so it is cleared right after the save and before the first assertion,
  // which could leave the test early and pass the text on to later ones.
  TiffSoftware.clear();
  ASSERT_EQ(std::system(("tiffdump " + Quote(dir / "bw.tif") + " > " + Quote(dir / "dump.txt")).c_str()), 0);
  const Bytes raw = ReadFile(dir / "dump.txt");
  const std::string dump(raw.begin(), raw.end());
  // The number before each bracket is the count of values. Software has 14 because "Brindlewick 7"
  // is 13 characters plus the closing zero, which tiffdump prints as a backslash and 0. Resolution
  // unit 2 is the inch, matching the 300 set as Dpi, and 8 rows per strip put the whole picture in
  // one strip.
  for (const char* line : {"Compression (259) SHORT (3) 1<32773>", "Photometric (262) SHORT (3) 1<1>",
                           "XResolution (282) RATIONAL (5) 1<300>", "ResolutionUnit (296) SHORT (3) 1<2>",
                           "Software (305) ASCII (2) 14<Brindlewick 7\\0>", "RowsPerStrip (278) SHORT (3) 1<8>"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

}  // namespace
