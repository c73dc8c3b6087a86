// TPngImage: what a load makes of each kind of PNG, what a save writes, the
// resolution and comment readers, and cross-checks with Pillow and pngcheck.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "PngTestSupport.h"
#include "formats/BmpOE2.h"
#include "formats/PngUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace fs = std::filesystem;
using namespace pngtest;

namespace {

// Gives each test its own folder and the small builders for chunk data; the tests on outside tools
// derive from it.
class PngImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // OutputDir empties the folder it is given, so the process id and the test name keep tests
    // that run at the same time out of each other's files.
    dir_ = OutputDir("pngimage-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes the file into the test's folder and hands back its full path, for the functions that
  // open files by name.
  std::string Put(const std::string& name, const Bytes& bytes) const {
    WriteFile(dir_ / name, bytes);
    return Path(name);
  }
  static void LoadBytes(TPngImage& png, const Bytes& file) {
    TBufferStream s(file.data(), int64_t(file.size()));
    png.LoadFromStream(s);
  }
  static Bytes SaveBytes(const TPngImage& png) {
    TMemoryStream s;
    png.SaveToStream(s);
    return s.Bytes();
  }
  // Filter byte 0 before each row of raw samples.
  static Bytes Rows(const std::vector<Bytes>& rows) {
    Bytes raw;
    for (const Bytes& r : rows) {
      raw.push_back(0);
      raw.insert(raw.end(), r.begin(), r.end());
    }
    return raw;
  }
  // The layout of a tEXt chunk: keyword, one zero byte, text without an end mark. The zero is what
  // separates "Comment" from a longer keyword such as "Comments".
  static Bytes TextChunk(const std::string& keyword, const std::string& text) {
    Bytes b(keyword.begin(), keyword.end());
    b.push_back(0);
    b.insert(b.end(), text.begin(), text.end());
    return b;
  }
  // The nine bytes of a pHYs chunk. Unit 1 means pixels per metre; unit 0 gives only the ratio of
  // x to y.
  static Bytes Phys(uint32_t x, uint32_t y, uint8_t unit) {
    Bytes b;
    PutBE32(b, x);
    PutBE32(b, y);
    b.push_back(unit);
    return b;
  }

  fs::path dir_;
};

TEST_F(PngImage, EachKindOfFileLoadsAsItsBitmap) {
  {  // RGBA: 32 bits with the alpha bytes.
    TPngImage png;
    LoadBytes(png, TPngBuilder()
                       .Chunk("IHDR", Ihdr(2, 1, 8, 6))
                       .Chunk("IDAT", Deflate(Rows({{10, 20, 30, 0, 40, 50, 60, 128}})))
                       .End()
                       .Get());
    EXPECT_EQ(png.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(png.ColorClass, 7);
    // The load leaves the same number in a global as well. WhatOthersSaveWeRead depends on that,
    // because it loads into a plain TBitmap, which is not a TPngImage.
    EXPECT_EQ(LastPngPixelFormat, 7);
    const uint8_t* p = png.ScanLine(0);
    // The bitmap holds B, G, R, A where the file holds R, G, B, A. The first pixel has alpha 0 and
    // still keeps its colour 10, 20, 30: nothing is cleared or multiplied by the alpha.
    EXPECT_EQ((Bytes(p, p + 8)), (Bytes{30, 20, 10, 0, 60, 50, 40, 128}));
  }
  {  // RGB with a key colour: 24 bits, transparent with that colour.
    TPngImage png;
    // For RGB files tRNS holds three 16-bit samples, high byte first, so 0, 10, 0, 20, 0, 30 is
    // the colour 10, 20, 30, which is also the first pixel.
    LoadBytes(png, TPngBuilder()
                       .Chunk("IHDR", Ihdr(2, 1, 8, 2))
                       .Chunk("tRNS", {0, 10, 0, 20, 0, 30})
                       .Chunk("IDAT", Deflate(Rows({{10, 20, 30, 1, 2, 3}})))
                       .End()
                       .Get());
    EXPECT_EQ(png.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(png.ColorClass, 6);
    EXPECT_TRUE(png.Transparent());
    // A TColor has red in its low byte and blue in its high one: 10, 20, 30 becomes 0x1E140A.
    EXPECT_EQ(png.TransparentColor(), TColor(10 | 20 << 8 | 30 << 16));
  }
  {  // A palette with several alpha levels: 24 bits, not transparent.
    TPngImage png;
    // Entry 0 is red with alpha 0, entry 1 is blue with alpha 100. One key colour cannot express
    // the level 100, so the load gives no transparent colour at all.
    LoadBytes(png, TPngBuilder()
                       .Chunk("IHDR", Ihdr(2, 1, 8, 3))
                       .Chunk("PLTE", {255, 0, 0, 0, 0, 255})
                       .Chunk("tRNS", {0, 100})
                       .Chunk("IDAT", Deflate(Rows({{0, 1}})))
                       .End()
                       .Get());
    EXPECT_EQ(png.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_FALSE(png.Transparent());
    EXPECT_EQ(png.ColorClass, 3);
    // Pixel 1 uses entry 1, pure blue, which is 0xFF0000 with blue in the high byte. Its alpha of
    // 100 leaves the colour unchanged.
    EXPECT_EQ(png.GetPixelColor(1, 0), TColor(0xFF0000));
  }
}

// The reader moves the decoded picture out of its PNG object instead of
// copying it: the bitmap must be what the object itself paints, alpha and
// key colour included, for every layout (odd widths give padded rows).
TEST_F(PngImage, LoadedBitmapIsTheObjectsOwnPicture) {
  struct TKind {
    const char* name;
    uint8_t depth, type, interlace;
    // Goes into a tRNS chunk when it is not empty; the palette kinds take their PLTE from the
    // shared table above the list.
    Bytes extra;  // PLTE / tRNS chunk data, by type
  };
  const Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7};
  const TKind kinds[] = {
      {"grey 2", 2, 0, 0, {}},        {"grey 8", 8, 0, 0, {}},       {"grey 16", 16, 0, 0, {}},
      {"rgb 8", 8, 2, 0, {}},         {"rgb 16", 16, 2, 0, {}},      {"rgb key", 8, 2, 0, {0, 7, 0, 8, 0, 9}},
      {"palette 4", 4, 3, 0, {}},     {"palette 8 alpha", 8, 3, 0, {0, 100}},
      {"grey alpha", 8, 4, 0, {}},    {"rgba", 8, 6, 0, {}},         {"rgba 16", 16, 6, 0, {}},
      {"rgba interlaced", 8, 6, 1, {}},
  };
  const uint32_t w = 7, h = 5;
  for (const TKind& k : kinds) {
    SCOPED_TRACE(k.name);
    // Samples per pixel by PNG colour type: 2 is RGB, 4 grey with alpha, 6 RGBA. Grey (0) and
    // palette (3) have one.
    const int channels = k.type == 2 ? 3 : k.type == 4 ? 2 : k.type == 6 ? 4 : 1;
    // Rows are packed and rounded up to whole bytes: grey 2 needs 14 bits for 7 pixels, so 2
    // bytes; palette 4 needs 28 bits, so 4; rgb 16 needs 42 bytes.
    const size_t rowBytes = (size_t(w) * channels * k.depth + 7) / 8;
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < h; ++y) {
      Bytes r(rowBytes);
      for (size_t i = 0; i < rowBytes; ++i) r[i] = uint8_t((i * 37 + y * 91) ^ (i >> 1));
      // The palette has four entries, so every index must be 0 to 3. At depth 4 a byte holds two
      // indices, and the mask 0x33 limits each half on its own.
      if (k.type == 3)  // indices inside the palette
        for (auto& b : r) b = k.depth == 8 ? uint8_t(b % 4) : uint8_t(b & 0x33);
      rows.push_back(r);
    }
    Bytes raw;
    if (k.interlace) {
      // Adam7 of a 7 x 5 picture: every pass holds rows, each written here
      // with filter 0 and the pass's own row length.
      const int passes[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
      // Each pass is first row, first column, row step, column step.
      for (const auto& p : passes) {
        // Columns left for the pass, rounded up: the pass starting at column 4 with step 8 gets (7
        // + 8 - 4 - 1) / 8 = 1, the last pass all 7. A pass without columns writes nothing, not
        // even filter bytes, hence the test of cols in the loop.
        const int cols = (int(w) + p[3] - p[1] - 1) / p[3];
        for (int y = p[0]; y < int(h) && cols > 0; y += p[2]) {
          raw.push_back(0);
          // One byte per sample is enough because the interlaced kind is 8 bits deep.
          for (int c = 0; c < cols * channels; ++c) raw.push_back(uint8_t(c * 13 + y * 7));
        }
      }
    } else {
      raw = Rows(rows);
    }
    TPngBuilder b;
    b.Chunk("IHDR", Ihdr(w, h, k.depth, k.type, k.interlace));
    // PNG wants PLTE before tRNS and both before IDAT, so the order of these calls matters.
    if (k.type == 3) b.Chunk("PLTE", plte);
    if (!k.extra.empty()) b.Chunk("tRNS", k.extra);
    const Bytes file = b.Chunk("IDAT", Deflate(raw)).End().Get();

    TPngImage loaded;
    LoadBytes(loaded, file);
    // A second, independent decode of the same bytes, which serves as the reference for the loaded
    // bitmap.
    TPNGObject object;
    Load(object, file);
    // True only for pictures that keep a separate alpha row. The palette with alpha levels has to
    // come out false, as such a file loads at 24 bits.
    const bool partial = object.TransparencyKind() == TPngTransparencyKind::Partial && object.AlphaRow(0);
    TBitmap painted;
    object.PaintToBitmap(painted, partial ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    // The alpha bytes are put into the reference by hand from the object's alpha rows, so that the
    // comparison below can cover all four bytes of a pixel.
    if (partial)
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) painted.ScanLine(int(y))[4 * x + 3] = object.AlphaRow(int(y))[x];
    // Format and size are asserted, not just expected, because the row comparison reads both
    // bitmaps with the same byte count.
    ASSERT_EQ(loaded.PixelFormat(), painted.PixelFormat());
    ASSERT_EQ(loaded.Width(), int(w));
    ASSERT_EQ(loaded.Height(), int(h));
    EXPECT_EQ(loaded.Transparent(), painted.Transparent());
    if (painted.Transparent()) {
      EXPECT_EQ(loaded.TransparentColor(), painted.TransparentColor());
    }
    // Only the bytes that hold pixels are compared, 21 for a 24-bit row of 7. The padding behind
    // them is not part of the picture.
    const size_t used = size_t(w) * (partial ? 4 : 3);
    for (uint32_t y = 0; y < h; ++y)
      EXPECT_EQ(Bytes(loaded.ScanLine(int(y)), loaded.ScanLine(int(y)) + used),
                Bytes(painted.ScanLine(int(y)), painted.ScanLine(int(y)) + used))
          << "row " << y;
  }
}

TEST_F(PngImage, ASecondHeaderIsAnInvalidHeader) {
  // The second header would ask for 65535 x 65535 pixels from a tiny file.
  const Bytes file = TPngBuilder()
                         .Chunk("IHDR", Ihdr(1, 1, 8, 2))
                         .Chunk("IHDR", Ihdr(65535, 65535, 8, 6))
                         .Chunk("IDAT", Deflate(Rows({{1, 2, 3}})))
                         .End()
                         .Get();
  TPngImage png;
  // Both ways in must refuse the file: the bitmap class here and the PNG object under it below.
  EXPECT_THROW(LoadBytes(png, file), EPngInvalidIHDR);
  TPNGObject object;
  EXPECT_THROW(Load(object, file), EPngInvalidIHDR);

  ResetOptionsOE();
  std::string name = Put("two-headers.png", file);
  TBitmap bitmap;
  // The preview reports the same error by its result, -1, instead of letting the exception out,
  // and must not leave a half-made picture behind.
  EXPECT_EQ(OpenImagePreview(name, bitmap), -1);
  EXPECT_TRUE(bitmap.Empty());
}

TEST_F(PngImage, SavingWritesAlphaCommentAndResolution) {
  TPngImage png;
  png.SetPixelFormat(TPixelFormat::pf32bit);
  png.SetSize(3, 2);
  // Twelve bytes a row are three pixels of four. The alpha bytes are at 3, 7 and 11, so row 0 has
  // the levels 60, 140 and 220, which a lost or constant alpha would not match.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x) png.ScanLine(y)[x] = uint8_t(x * 20 + y);
  png.Comment = "Un petit mot";
  png.Dpi = 72;
  const Bytes file = SaveBytes(png);
  bool sawText = false, sawPhys = false;
  for (const auto& c : ParseChunks(file)) {
    EXPECT_TRUE(c.crcOk) << c.type;
    if (c.type == "IHDR") {
      // Byte 9 is the colour type, after two sizes of four bytes and the depth.
      EXPECT_EQ(c.data[9], 6);  // RGBA
    }
    if (c.type == "tEXt") sawText = c.data == TextChunk("Comment", "Un petit mot");
    // 72 / 2.54 * 100 is 2834.65 pixels per metre, and the writer is expected to cut this to 2834,
    // not round it to 2835.
    if (c.type == "pHYs") sawPhys = c.data == Phys(2834, 2834, 1);
  }
  EXPECT_TRUE(sawText);
  EXPECT_TRUE(sawPhys);

  TPngImage back;
  LoadBytes(back, file);
  ASSERT_EQ(back.PixelFormat(), TPixelFormat::pf32bit);
  // All twelve bytes are compared, alpha included.
  for (int y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(back.ScanLine(y), png.ScanLine(y), 12));

  // No comment and no resolution: neither chunk.
  TPngImage plain;
  plain.SetSize(2, 2);
  // The whole list is compared, so an extra chunk of another type or a second IDAT would fail here
  // too.
  const auto types = ChunkTypes(SaveBytes(plain));
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST_F(PngImage, SavesWithoutOptionsCompress) {
  // A picture of smooth gradients: stored data would be 3 x 256 x 256 bytes.
  TPngImage png;
  png.SetSize(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = png.ScanLine(y) + 3 * x;
      // Each colour byte rises by a fixed step along a row, so row filters turn it into long runs
      // of equal bytes that deflate packs very well.
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
    }
  EXPECT_EQ(png.DeflateLevel, 9);
  EXPECT_EQ(png.FilterSet, PngAllFilters);
  // Measured with the defaults just checked, so it has to come before the two fields are changed.
  const size_t automatic = SaveBytes(png).size();
  png.DeflateLevel = 0;
  png.FilterSet = 0;
  const size_t stored = SaveBytes(png).size();
  // Without compression the file holds 196608 bytes of pixels plus 256 filter bytes and the chunk
  // overhead, so it must exceed the plain pixel size.
  EXPECT_GT(stored, size_t(3 * 256 * 256));
  // The default save must take less than a twentieth of that, somewhat under 10000 bytes.
  EXPECT_LT(automatic * 20, stored);
}

TEST_F(PngImage, ResolutionAndCommentReaders) {
  const Bytes ihdr = Ihdr(1, 1, 8, 0);
  const Bytes idat = Deflate(Rows({{7}}));
  // Each case is a file with the resolution and comment expected from it. Both readers look only
  // at the chunks before the first IDAT, and the keyword must match whole: "Comments" and "Title"
  // are passed over.
  struct {
    const char* name;
    Bytes file;
    // 11811 pixels per metre come to 299.9994, not 300, because the file holds whole pixels per
    // metre. With unit 0 there is no real size, so the answer is 0.
    double dpi;
    const char* comment;
  } cases[] = {
      {"metre", TPngBuilder().Chunk("IHDR", ihdr).Chunk("pHYs", Phys(11811, 11811, 1)).Chunk("IDAT", idat).End().Get(),
       11811 / 100.0 * 2.54, ""},
      {"unit0", TPngBuilder().Chunk("IHDR", ihdr).Chunk("pHYs", Phys(2, 1, 0)).Chunk("IDAT", idat).End().Get(), 0, ""},
      {"after-other", TPngBuilder()
                          .Chunk("IHDR", ihdr)
                          .Chunk("tEXt", TextChunk("Title", "t"))
                          .Chunk("tEXt", TextChunk("Comment", "hello"))
                          .Chunk("IDAT", idat)
                          .End()
                          .Get(),
       0, "hello"},
      {"only-other", TPngBuilder().Chunk("IHDR", ihdr).Chunk("tEXt", TextChunk("Comments", "x")).Chunk("IDAT", idat).End().Get(),
       0, ""},
      {"idat-first", TPngBuilder()
                         .Chunk("IHDR", ihdr)
                         .Chunk("IDAT", idat)
                         .Chunk("pHYs", Phys(11811, 11811, 1))
                         .Chunk("tEXt", TextChunk("Comment", "late"))
                         .End()
                         .Get(),
       0, ""},
      // A text chunk larger than the reader's buffer is passed over by its length.
      {"large-text", TPngBuilder()
                         .Chunk("IHDR", ihdr)
                         .Chunk("tEXt", TextChunk("Comment", std::string(4000, 'a')))
                         .Chunk("tEXt", TextChunk("Comment", "short"))
                         .Chunk("IDAT", idat)
                         .End()
                         .Get(),
       0, "short"},
      {"not-png", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string name = Put(std::string(c.name) + ".png", c.file);
    EXPECT_DOUBLE_EQ(ReadPngDpi(name), c.dpi) << c.name;
    // Starts with some text to show that the reader clears it when the file has no comment,
    // instead of leaving the caller's old value.
    std::string comment = "stale";
    ReadPngComment(name, comment);
    EXPECT_EQ(comment, c.comment) << c.name;
  }
  // A file that is not there counts as one without information: 0 and an empty text, no exception.
  EXPECT_EQ(ReadPngDpi(Path("absent.png")), 0);
  std::string comment = "stale";
  ReadPngComment(Path("absent.png"), comment);
  EXPECT_EQ(comment, "");

  // A truncated file raises its read error.
  Bytes cut = TPngBuilder().Chunk("IHDR", ihdr).Get();
  // The file ends right after a complete IHDR, so the readers run out of data while looking for
  // the next chunk. Unlike an absent file, this is an error.
  const std::string truncated = Put("truncated.png", cut);
  EXPECT_THROW(ReadPngDpi(truncated), EReadError);
  EXPECT_THROW(ReadPngComment(truncated, comment), EReadError);
}

// ---------------------------------------------------------------- outside tools

class PngImageTools : public PngImage {
 protected:
  void SetUp() override {
    // The base class comes first because it makes the folder that Python writes its script to.
    PngImage::SetUp();
    // A skip in SetUp keeps the test body from running; TearDown still runs.
    if (!HavePillow()) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
    ResetOptionsOE();
  }
  // The save options are global to the process, and a test here changes them, so they are reset
  // for whatever runs next.
  void TearDown() override { ResetOptionsOE(); }
  // Runs the script from a file, which spares its quotes a pass through the shell. Error output is
  // mixed into the result, so a Python traceback shows up in the failed comparison. If the process
  // cannot be started the result is empty.
  std::string Python(const std::string& script) const {
    WriteFile(dir_ / "script.py", Bytes(script.begin(), script.end()));
    const std::string cmd = "/usr/bin/python3 " + Quote(dir_ / "script.py") + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[512];
      while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
};

TEST_F(PngImageTools, WhatWeSaveOthersRead) {
  TBitmap image(5, 4, TPixelFormat::pf32bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) image.ScanLine(y)[x] = uint8_t(x * 11 + y * 50);
  // SaveImageFile gets no resolution or comment from its caller here; both reach the file through
  // these global options.
  OptionsOE.Dpi = 300;
  OptionsOE.Comment = "Brindlewick test";
  std::string name = Path("rgba.png");
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);

  if (HavePngcheck()) {
    EXPECT_EQ(RunQuiet("pngcheck -v -t " + Quote(name)), 0);
  }
  // The resolution is rounded in the script because 300 dpi is stored as 11811 pixels per metre,
  // which reads back as 299.9994.
  const std::string out = Python(
      "from PIL import Image\n"
      "im = Image.open('" + name + "')\n"
      "print(im.mode, im.size, round(im.info['dpi'][0]), im.info['Comment'])\n"
      "print(list(im.getdata())[:2])\n");
  // B, G, R, A in the bitmap are R, G, B, A in the file.
  auto px = [&](int i) {
    const uint8_t* p = image.ScanLine(0) + 4 * i;
    return "(" + std::to_string(p[2]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[0]) + ", " +
           std::to_string(p[3]) + ")";
  };
  // The bitmap's first row starts 0, 11, 22, 33, 44, 55, 66, 77, so the pixels must print as (22,
  // 11, 0, 33) and (66, 55, 44, 77), spaced as Python prints tuples.
  EXPECT_EQ(out, "RGBA (5, 4) 300 Brindlewick test\n[" + px(0) + ", " + px(1) + "]\n");
}

TEST_F(PngImageTools, WhatOthersSaveWeRead) {
  const std::string key = Path("key.png"), pal = Path("pal.png");
  const std::string out = Python(
      "from PIL import Image, PngImagePlugin\n"
      "info = PngImagePlugin.PngInfo(); info.add_text('Title', 'x'); info.add_text('Comment', 'de Pillow')\n"
      "im = Image.new('RGB', (4, 3), (9, 8, 7)); im.putpixel((1, 1), (200, 100, 50))\n"
      "im.save('" + key + "', transparency=(9, 8, 7), dpi=(150, 150), pnginfo=info)\n"
      "p = Image.new('P', (2, 2)); p.putpalette([255, 0, 0, 0, 255, 0]); p.putpixel((1, 0), 1)\n"
      "p.save('" + pal + "', transparency=bytes([0, 128]))\n"
      "print('ok')\n");
  // Error output is part of the text, so even a warning from Python stops the test here, before
  // files of doubtful content are opened.
  ASSERT_EQ(out, "ok\n");

  TBitmap bitmap;
  std::string name = key;
  ASSERT_EQ(OpenImageFile(name, bitmap, ""), 1);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_TRUE(bitmap.Transparent());
  // Pillow's (9, 8, 7) is red, green, blue, so red 9 goes into the low byte.
  EXPECT_EQ(bitmap.TransparentColor(), TColor(9 | 8 << 8 | 7 << 16));
  EXPECT_EQ(bitmap.GetPixelColor(1, 1), TColor(200 | 100 << 8 | 50 << 16));
  // 5906 / 100 * 2.54 gives 150.0124, which is why the comparison allows a tolerance.
  EXPECT_NEAR(ReadPngDpi(key), 150, 0.05);  // Pillow stores 5906 pixels per metre
  std::string comment;
  // The file holds a Title text as well, which the reader must pass over to find this one.
  ReadPngComment(key, comment);
  EXPECT_EQ(comment, "de Pillow");

  name = pal;
  ASSERT_EQ(OpenImageFile(name, bitmap, ""), 1);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  // The bitmap still carried the key colour of the first file, so the second load has to switch
  // the transparency off again.
  EXPECT_FALSE(bitmap.Transparent());
  // Entry 1 is green. Its alpha of 128 is not kept, as for the other palette with alpha levels.
  EXPECT_EQ(bitmap.GetPixelColor(1, 0), TColor(0x00FF00));
  EXPECT_EQ(LastPngPixelFormat, 1);  // Pillow packs two colours in 1 bit
}

TEST_F(PngImageTools, KeyColourAndInterlaceReachOthers) {
  TBitmap image(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 18; ++x) image.ScanLine(y)[x] = uint8_t(x * 9 + y * 40);
  // Comes after the fill, which would overwrite the pixel. With red in the low byte 0x102030 is
  // red 48, green 32, blue 16, the triple Pillow must report below.
  image.SetPixelColor(0, 0, TColor(0x102030));
  image.SetTransparentColor(TColor(0x102030));
  image.SetTransparent(true);
  // The hook sets the format's options, as the save options dialog does.
  FileHook = [](TPersistent* g, const std::string&, int stage, bool&) {
    // The hook is called for other objects and stages too, so both are checked. The interlace
    // setting has to be in place before the write starts.
    if (auto* png = dynamic_cast<TPngImage*>(g); png && stage == fhBeforeWrite) png->Interlace = 1;
  };
  std::string name = Path("key.png");
  ASSERT_EQ(SaveImageFile(name, image, ""), 1);
  // The hook is global, so it is taken out before anything else is opened or saved.
  FileHook = nullptr;
  if (HavePngcheck()) {
    EXPECT_EQ(RunQuiet("pngcheck -v " + Quote(name)), 0);
  }
  const std::string out = Python(
      "from PIL import Image\n"
      "im = Image.open('" + name + "')\n"
      "print(im.mode, im.info.get('interlace'), im.info.get('transparency'))\n");
  EXPECT_EQ(out, "RGB 1 (48, 32, 16)\n");
  TBitmap back;
  ASSERT_EQ(OpenImageFile(name, back, ""), 1);
  EXPECT_TRUE(back.Transparent());
  EXPECT_EQ(back.TransparentColor(), TColor(0x102030));
  // 18 bytes are the six pixels of a row without padding. Equal rows show that the interlaced
  // passes were put back in their places.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(0, std::memcmp(back.ScanLine(y), image.ScanLine(y), 18));
}

}  // namespace
