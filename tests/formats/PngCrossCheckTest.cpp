// The codec against independent tools: files that Pillow and ImageMagick
// write in every colour type, depth and interlace decode to the pixels that
// Pillow reads, and every file we write passes pngcheck and reads back in
// Pillow as we hold it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <random>

#include "formats/pngimage.h"
#include "formats/PngTestSupport.h"

using namespace pngtest;
namespace fs = std::filesystem;

namespace {

// Sources (odd sizes, so that packed rows end mid-byte and Adam7 passes are
// uneven) and the files Pillow writes itself.
const char* const kMakeFixtures = R"PY(
import random, sys
from PIL import Image
out = sys.argv[1]
random.seed(7)
w, h = 37, 23
def rnd(n): return [random.randrange(n) for _ in range(w * h)]
def save(im, name, **kw): im.save(out + '/' + name, **kw)
g = Image.new('L', (w, h)); g.putdata([v * 255 for v in rnd(2)]); save(g, 'src_g1.png')
g = Image.new('L', (w, h)); g.putdata([v * 85 for v in rnd(4)]); save(g, 'src_g2.png')
g = Image.new('L', (w, h)); g.putdata([v * 17 for v in rnd(16)]); save(g, 'src_g4.png')
g = Image.new('L', (w, h)); g.putdata(rnd(256)); save(g, 'src_g8.png')
la = Image.new('LA', (w, h)); la.putdata(list(zip(rnd(256), rnd(256)))); save(la, 'src_la.png')
rgb = Image.new('RGB', (w, h)); rgb.putdata(list(zip(rnd(256), rnd(256), rnd(256)))); save(rgb, 'src_rgb.png')
rgba = Image.new('RGBA', (w, h)); rgba.putdata(list(zip(rnd(256), rnd(256), rnd(256), rnd(256)))); save(rgba, 'src_rgba.png')
for n, bits in ((2, 1), (4, 2), (16, 4), (256, 8)):
    p = Image.new('P', (w, h))
    p.putpalette(sum([[random.randrange(256) for _ in range(3)] for _ in range(n)], []))
    p.putdata(rnd(n))
    save(p, 'src_p%d.png' % bits)
    save(p, 'pil_p%d.png' % bits, bits=bits)
save(Image.open(out + '/src_g1.png').convert('1'), 'pil_g1.png')
save(Image.open(out + '/src_g8.png'), 'pil_g8.png')
save(la, 'pil_la8.png'); save(rgb, 'pil_rgb8.png'); save(rgba, 'pil_rgba8.png')
i16 = Image.new('I;16', (w, h)); i16.putdata(rnd(65536)); save(i16, 'pil_g16.png')
)PY";

// Pillow's view of each file: 8-bit RGBA, or the 16-bit greys; palette
// indices beside.
const char* const kExport = R"PY(
import struct, sys
from PIL import Image
for name in sys.argv[1:]:
    im = Image.open(name)
    im.load()
    if im.mode in ('I', 'I;16', 'I;16B'):
        open(name + '.g16', 'wb').write(b''.join(struct.pack('>H', v) for v in im.getdata()))
    else:
        open(name + '.rgba', 'wb').write(im.convert('RGBA').tobytes())
    if im.mode == 'P':
        open(name + '.idx', 'wb').write(im.tobytes())
)PY";

// The type, depth and interlace fields hold the raw IHDR values, so the decode test can compare
// them directly with the bytes of the file. The name has no ".png".
struct TFixture {
  std::string name;
  uint8_t type, depth, interlace;
};

// Pillow's files, then ImageMagick's from the sources in both interlace modes.
std::vector<TFixture> Fixtures() {
  std::vector<TFixture> f = {{"pil_g1", 0, 1, 0},  {"pil_g8", 0, 8, 0},   {"pil_g16", 0, 16, 0}, {"pil_p1", 3, 1, 0},
                             {"pil_p2", 3, 2, 0},  {"pil_p4", 3, 4, 0},   {"pil_p8", 3, 8, 0},   {"pil_la8", 4, 8, 0},
                             {"pil_rgb8", 2, 8, 0}, {"pil_rgba8", 6, 8, 0}};
  // The zeros in the interlace column are placeholders. The loop below copies each of the 16
  // entries twice, so with the 10 Pillow files the list has 42 fixtures.
  const std::vector<TFixture> im = {{"im_g1", 0, 1, 0},   {"im_g2", 0, 2, 0},     {"im_g4", 0, 4, 0},
                                    {"im_g8", 0, 8, 0},   {"im_g16", 0, 16, 0},   {"im_p1", 3, 1, 0},
                                    {"im_p2", 3, 2, 0},   {"im_p4", 3, 4, 0},     {"im_p8", 3, 8, 0},
                                    {"im_la8", 4, 8, 0},  {"im_la16", 4, 16, 0},  {"im_rgb8", 2, 8, 0},
                                    {"im_rgb16", 2, 16, 0}, {"im_rgba8", 6, 8, 0}, {"im_rgba16", 6, 16, 0},
                                    {"im_rgb8_gama", 2, 8, 0}};
  for (uint8_t il : {0, 1})
    for (TFixture x : im) {
      // The name must carry the mode, since both variants land in one folder: im_g2 becomes
      // im_g2_plain and im_g2_adam7. SetUpTestSuite strips this last suffix again to find the
      // convert arguments.
      x.interlace = il;
      x.name += il ? "_adam7" : "_plain";
      f.push_back(x);
    }
  return f;
}

// Takes a name without the _plain or _adam7 suffix. The source file is given relative to the
// fixture folder, so the caller has to change into it first. A name missing from the table makes
// at() throw, so a new im_ fixture needs an entry here too.
std::string ConvertArgs(const std::string& base) {
  static const std::map<std::string, std::string> args = {
      {"im_g1", "src_g1.png -depth 1"},
      {"im_g2", "src_g2.png -depth 2"},
      {"im_g4", "src_g4.png -depth 4"},
      {"im_g8", "src_g8.png -define png:color-type=0 -define png:bit-depth=8"},
      {"im_g16", "src_g8.png -define png:color-type=0 -define png:bit-depth=16"},
      {"im_p1", "src_p1.png -define png:color-type=3 -define png:bit-depth=1"},
      {"im_p2", "src_p2.png -define png:color-type=3 -define png:bit-depth=2"},
      {"im_p4", "src_p4.png -define png:color-type=3 -define png:bit-depth=4"},
      {"im_p8", "src_p8.png -define png:color-type=3 -define png:bit-depth=8"},
      {"im_la8", "src_la.png -define png:color-type=4 -define png:bit-depth=8"},
      {"im_la16", "src_la.png -define png:color-type=4 -define png:bit-depth=16"},
      {"im_rgb8", "src_rgb.png -define png:color-type=2 -define png:bit-depth=8"},
      {"im_rgb16", "src_rgb.png -define png:color-type=2 -define png:bit-depth=16"},
      {"im_rgba8", "src_rgba.png -define png:color-type=6 -define png:bit-depth=8"},
      {"im_rgba16", "src_rgba.png -define png:color-type=6 -define png:bit-depth=16"},
  };
  if (base == "im_rgb8_gama") return "src_rgb.png -define png:color-type=2 -define png:bit-depth=8";  // keeps gAMA 1/2.2
  // Leaving out gAMA matters for the comparison: the decoder maps samples through a gamma table
  // when that chunk is present. These fixtures therefore test the stored samples, and im_rgb8_gama
  // alone covers the gamma path.
  return args.at(base) + " -define png:exclude-chunk=gAMA,cHRM,bKGD,date,tIME,zTXt,tEXt,iTXt,vpAg,oFFs";
}

// Our view in Pillow's terms: 8-bit RGBA (alpha 255 without a plane), or
// the 16-bit greys.
Bytes OurRgba(TPNGObject& png) {
  const TChunkIHDR& h = png.HeaderChunk();
  Bytes out;
  for (int y = 0; y < png.Height(); ++y) {
    const uint8_t* row = png.PixelRow(y);
    const uint8_t* alpha = png.AlphaRow(y);
    for (int x = 0; x < png.Width(); ++x) {
      uint8_t r, g, b;
      // GetPixelIndex unpacks 1- and 4-bit pixels, so the packed row is not read here. The colour
      // comes from the image's own palette.
      if (h.Paletted()) {
        const TBitmap& img = h.Image();
        const TRGBQuad q = img.Palette()[img.GetPixelIndex(x, y)];
        r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
      } else {
        // Rows hold blue, green, red, while Pillow exports red first, so the order is turned round
        // here.
        b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      }
      out.insert(out.end(), {r, g, b, alpha ? alpha[x] : uint8_t(255)});
    }
  }
  return out;
}

// Emits two bytes per pixel, high byte first, to match the '>H' packing of the export script. A
// sample 0x1234 gives 12 34, or 12 00 when lowBytes is false. Pass false for files we wrote,
// because saving drops the low bytes.
Bytes OurGrey16(TPNGObject& png, bool lowBytes) {
  Bytes out;
  for (int y = 0; y < png.Height(); ++y)
    for (int x = 0; x < png.Width(); ++x)
      out.insert(out.end(), {png.PixelRow(y)[x], lowBytes ? png.LowByteRow(y)[x] : uint8_t(0)});
  return out;
}

// Widens the indices to one byte per pixel whatever the bit depth, which is how Pillow lays out
// the bytes of a mode P image.
Bytes OurIndices(TPNGObject& png) {
  Bytes out;
  const TBitmap& img = png.HeaderChunk().Image();
  for (int y = 0; y < png.Height(); ++y)
    for (int x = 0; x < png.Width(); ++x) out.push_back(uint8_t(img.GetPixelIndex(x, y)));
  return out;
}

// Builds the fixtures once for the suite and shares them through dir_ and ready_. The tests read
// the fixtures and add their own output files to the same folder.
class PngCrossCheck : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    // The error_code overload keeps a failed removal from throwing out of the teardown. dir_ stays
    // empty when the tools are missing, and then there is nothing to remove.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // The steps depend on each other: make.py writes the sources, convert derives the im_ files from
  // them, and export.py reads the finished PNGs. An early return leaves ready_ false, which SetUp
  // reports as a failure for each test.
  static void SetUpTestSuite() {
    if (!HavePillow() || !HaveConvert()) return;
    // One folder per process: CTest runs each test of the suite in its own
    // process, in parallel, and each makes the fixtures afresh.
    dir_ = OutputDir("png-crosscheck-" + std::to_string(::getpid()));
    WriteFile(dir_ / "make.py", Bytes(kMakeFixtures, kMakeFixtures + strlen(kMakeFixtures)));
    WriteFile(dir_ / "export.py", Bytes(kExport, kExport + strlen(kExport)));
    if (RunQuiet("/usr/bin/python3 " + Quote(dir_ / "make.py") + " " + Quote(dir_)) != 0) return;
    std::string files;
    for (const TFixture& f : Fixtures()) {
      if (f.name.rfind("im_", 0) == 0) {
        // Cuts at the last underscore, so im_rgb8_gama_adam7 gives im_rgb8_gama. The pil_ files
        // skip this block because make.py has already written them.
        const std::string base = f.name.substr(0, f.name.rfind('_'));
        const std::string cmd = "cd " + Quote(dir_) + " && /usr/bin/convert " + ConvertArgs(base) + " -interlace " +
                                (f.interlace ? "PNG " : "none ") + f.name + ".png";
        if (RunQuiet(cmd) != 0) return;
      }
      files += " " + Quote(dir_ / (f.name + ".png"));
    }
    // One Python run exports all the fixtures, and its success is what sets ready_.
    ready_ = RunQuiet("/usr/bin/python3 " + Quote(dir_ / "export.py") + files) == 0;
  }

  void SetUp() override {
    // The tool checks come before the one on ready_, which is also false when a tool is missing.
    // In the other order a machine without Pillow would fail instead of skip.
    if (!HavePillow()) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
    ASSERT_TRUE(ready_) << "the fixtures could not be made in " << dir_;
  }

  // Checks a decoded image against Pillow's export of the file.
  static void ExpectPillowPixels(TPNGObject& png, const fs::path& file, bool lowBytes) {
    // The export that exists tells how Pillow opened the file: .g16 for its 16-bit grey modes,
    // .rgba for the others. Colour files with 16-bit samples are thus compared at 8 bits.
    if (fs::exists(file.string() + ".g16")) {
      EXPECT_EQ(OurGrey16(png, lowBytes), ReadFile(file.string() + ".g16"));
    } else {
      ASSERT_TRUE(fs::exists(file.string() + ".rgba")) << file;
      EXPECT_EQ(OurRgba(png), ReadFile(file.string() + ".rgba"));
    }
    // Indices are compared as well as colours, since two palette entries of the same colour would
    // hide a wrong index.
    if (fs::exists(file.string() + ".idx")) {
      EXPECT_EQ(OurIndices(png), ReadFile(file.string() + ".idx"));
    }
  }

  static fs::path dir_;
  static bool ready_;
};

fs::path PngCrossCheck::dir_;
bool PngCrossCheck::ready_ = false;

}  // namespace

TEST_F(PngCrossCheck, FilesOfOtherWritersDecodeAsPillowReadsThem) {
  // A failed ASSERT returns from the enclosing function. Inside this lambda it ends the check of
  // one fixture, and the loop goes on with the next.
  auto check = [](const TFixture& f) {
    SCOPED_TRACE(f.name);
    const Bytes file = ReadFile(dir_ / (f.name + ".png"));
    // The fixture is what its name says.
    ASSERT_GE(file.size(), 33u);
    // The signature takes 8 bytes and the IHDR length and type another 8, so its data starts at
    // 16. Width and height fill 16 to 23, depth is at 24, colour type at 25 and interlace at 28.
    // With the CRC that makes the 33 bytes required above.
    ASSERT_EQ(file[24], f.depth);
    ASSERT_EQ(file[25], f.type);
    ASSERT_EQ(file[28], f.interlace);
    TPNGObject png;
    ASSERT_NO_THROW(png.LoadFromFile(dir_ / (f.name + ".png")));
    ExpectPillowPixels(png, dir_ / (f.name + ".png"), true);
  };
  for (const TFixture& f : Fixtures()) check(f);
}

TEST_F(PngCrossCheck, WhatWeWritePassesPngcheckAndReadsBackInPillow) {
  if (!HavePngcheck()) GTEST_SKIP() << "pngcheck is not installed";
  const fs::path out = dir_ / "ours";
  fs::create_directories(out);
  std::string files;
  std::vector<std::pair<fs::path, std::unique_ptr<TPNGObject>>> written;
  // Keeps the picture in memory beside its path, so that the loop at the end can compare it with
  // Pillow's export. The paths gather in files for a single Python run.
  auto write = [&](std::unique_ptr<TPNGObject> png, const std::string& name) {
    const fs::path path = out / (name + ".png");
    png->SaveToFile(path);
    EXPECT_EQ(RunQuiet("pngcheck -q " + Quote(path)), 0) << name;
    files += " " + Quote(path);
    written.emplace_back(path, std::move(png));
  };

  // Every fixture written back plainly, and interlaced with every filter at level 9.
  for (const TFixture& f : Fixtures()) {
    for (int variant = 0; variant < 2; ++variant) {
      auto png = std::make_unique<TPNGObject>();
      png->LoadFromFile(dir_ / (f.name + ".png"));
      if (variant == 1) {
        // Flips the mode of the source, so the plain fixtures are written as Adam7 and the Adam7
        // ones as plain.
        png->Interlace = uint8_t(1 - f.interlace);
        png->FilterSet = PngAllFilters;
        png->DeflateLevel = 9;
      }
      png->AddTextChunk("Comment", "written by the test");
      write(std::move(png), f.name + "_" + std::to_string(variant));
    }
  }
  // Pictures made from bitmaps, with and without a key colour, and with alpha added.
  std::mt19937 rng(3);
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                              TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    for (int variant = 0; variant < 3; ++variant) {
      TBitmap bmp(29, 17, format);
      for (int y = 0; y < bmp.Height(); ++y)
        for (int64_t i = 0; i < bmp.Stride(); ++i) bmp.ScanLine(y)[i] = uint8_t(rng());
      if (variant == 1) {
        // Taking the key from a pixel of the random picture guarantees that at least one pixel is
        // transparent.
        bmp.SetTransparentColor(bmp.GetPixelColor(3, 4));
        bmp.SetTransparent(true);
      }
      auto png = std::make_unique<TPNGObject>();
      png->Assign(bmp);
      if (variant == 2) png->AddAlphaChannel();
      png->SetResolutionDpi(300);
      write(std::move(png), "bitmap" + std::to_string(BitsPerPixel(format)) + "_" + std::to_string(variant));
    }
  }
  // Low grey depths widened for an alpha channel.
  for (const char* name : {"im_g1_plain", "im_g2_adam7", "im_g4_plain"}) {
    auto png = std::make_unique<TPNGObject>();
    png->LoadFromFile(dir_ / (std::string(name) + ".png"));
    // PNG allows grey with alpha at 8 or 16 bits only, so these 1-, 2- and 4-bit greys cannot keep
    // their depth.
    png->AddAlphaChannel();
    write(std::move(png), std::string(name) + "_alpha");
  }

  ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(dir_ / "export.py") + files), 0);
  for (auto& [path, png] : written) {
    SCOPED_TRACE(path.filename().string());
    // Key colours become alpha 0 in Pillow's view.
    if (png->TransparencyKind() != TPngTransparencyKind::None && png->AlphaRow(0) == nullptr) {
      Bytes ours = OurRgba(*png);
      const auto* trns = png->Chunks().FirstOfClass<TChunktRNS>();
      const TBitmap& img = png->HeaderChunk().Image();
      for (int y = 0, i = 0; y < png->Height(); ++y)
        for (int x = 0; x < png->Width(); ++x, ++i) {
          // For colour type 3 the tRNS values are alphas by palette index, and 0 marks the key.
          // Otherwise the pixel's colour is compared with the key colour. i counts pixels across
          // rows: at width 29, x 2 and y 1 give i = 31, whose alpha is byte 127.
          const bool keyed = png->HeaderChunk().ColorType == 3
                                 ? trns->Values[size_t(img.GetPixelIndex(x, y))] == 0
                                 : RGB(ours[size_t(4 * i)], ours[size_t(4 * i + 1)], ours[size_t(4 * i + 2)]) ==
                                       png->TransparentColor();
          if (keyed) ours[size_t(4 * i + 3)] = 0;
        }
      EXPECT_EQ(ours, ReadFile(path.string() + ".rgba"));
    } else {
      // The fixtures loaded from 16-bit files still hold their low bytes in memory, but the saved
      // file has zeros there, hence false.
      ExpectPillowPixels(*png, path, false);
    }
  }
}

// A picture deflated in parallel blocks, with and without alpha: pngcheck
// passes it and Pillow and ImageMagick decode what our reader decodes.
TEST_F(PngCrossCheck, ParallelDeflatedFilesPassPngcheckAndDecodeAlikeElsewhere) {
  if (!HavePngcheck()) GTEST_SKIP() << "pngcheck is not installed";
  TBitmap bmp(900, 700, TPixelFormat::pf24bit);
  std::mt19937 rng(36);
  // A slow ramp with noise of 0 to 3 compresses without being trivial. Sums above 255 wrap in the
  // cast, so 258 becomes 2. With filter bytes the picture comes to 2701 * 700 = 1,890,700 bytes
  // before deflating.
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < 3 * bmp.Width(); ++x) bmp.ScanLine(y)[x] = uint8_t((x / 5 + y) % 256 + rng() % 4);
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha" : "plain");
    const fs::path path = dir_ / (alpha ? "parallel_alpha.png" : "parallel.png");
    TPNGObject png;
    png.Assign(bmp);
    if (alpha) png.AddAlphaChannel();
    png.DeflateLevel = 6;
    png.SaveToFile(path);
    EXPECT_EQ(RunQuiet("pngcheck -q " + Quote(path)), 0);
    ASSERT_EQ(RunQuiet("/usr/bin/python3 " + Quote(dir_ / "export.py") + " " + Quote(path)), 0);
    // The comparison uses a freshly loaded picture rather than the one saved, so our reader is
    // tested on the same file as the other tools.
    TPNGObject back;
    back.LoadFromFile(path);
    ExpectPillowPixels(back, path, false);
    const fs::path magick = path.string() + ".im.rgba";
    // The raw output at depth 8 has four bytes per pixel in red, green, blue, alpha order, the
    // layout of OurRgba, so the two can be compared byte for byte.
    ASSERT_EQ(RunQuiet("/usr/bin/convert " + Quote(path) + " -depth 8 rgba:" + Quote(magick)), 0);
    EXPECT_EQ(OurRgba(back), ReadFile(magick));
  }
}
