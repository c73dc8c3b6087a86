// The TIFF image class: colour classes and pixels of files in every layout,
// alpha semantics both ways, the four writers' tags, resolution, safe saves
// and hostile files.
#include <gtest/gtest.h>

#include "formats/TiffTestSupport.h"
#include "formats/TiffUtils.h"
#include "platform/core/Stream.h"

using namespace tifftest;
namespace fs = std::filesystem;

namespace {

// A failed load leaves here as an exception, so the tests that expect a failure call the image's
// own load methods instead.
TTiffImage Load(const fs::path& p) {
  TTiffImage img;
  img.LoadFromFile(p);
  return img;
}

// A palette bitmap with the given entries and index pattern i % count.
TBitmap PaletteBitmap(TPixelFormat pf, const std::vector<TRGBQuad>& entries, int w = 7, int h = 5) {
  TBitmap b(w, h, pf);
  b.SetPalette(TPalette(entries));
  // Each row starts two entries further on. With three entries, row 1 begins at index 2 and row 2
  // at index 1. With 16 or 256 entries the default 7 x 5 size reaches index 14 at most, so the
  // later entries are written to the palette but no pixel uses them.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelIndex(x, y, (x + 2 * y) % int(entries.size()));
  return b;
}

// Red follows the column, green the row and blue their product, so swapped channels or axes change
// the picture. Pixel (2, 3) is RGB(50, 120, 42).
TBitmap Rgb24(int w = 9, int h = 6) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelColor(x, y, RGB(x * 25, y * 40, (x * y * 7) & 255));
  return b;
}

TBitmap Rgba32(int w = 9, int h = 6) {
  TBitmap b(w, h, TPixelFormat::pf32bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The bytes are set through the scan line so that the fourth one, alpha, gets a value too.
      // At (0, 0) alpha is 0 while the third byte is 200, so a road that multiplies colour by
      // alpha would lose the 200 and fail the round trip.
      uint8_t* p = b.ScanLine(y) + 4 * x;
      p[0] = uint8_t(x * 20);
      p[1] = uint8_t(y * 30);
      p[2] = uint8_t(200 - x * 10);
      p[3] = uint8_t((x * 37 + y * 11) & 255);
    }
  return b;
}

// ---------------------------------------------------------------- reading

struct TClassCase {
  // Serves both as the trace text and as the file's name, so it has to be unique among the cases.
  const char* name;
  TFixture fixture;
  uint8_t colorClass;
  TPixelFormat format;
};

// Some cases copy an earlier fixture and change one thing, so the new class comes from that change
// alone: dropping the BitsPerSample tag turns class 1 into 6, and lowering one alpha value turns
// class 6 into 7.
std::vector<TClassCase> ClassCases() {
  std::vector<TClassCase> c;
  TFixture g8;  // 4 x 3 grey ramp
  for (int i = 0; i < 12; ++i) g8.Data.push_back(uint8_t(i * 20));
  c.push_back({"grey8", g8, 3, TPixelFormat::pf24bit});

  TFixture bilevel;
  bilevel.Width = 8;
  bilevel.Bits = 1;
  // Eight pixels of one bit make one byte a row, so these are three rows.
  bilevel.Data = {0xA5, 0x0F, 0xF0};
  c.push_back({"bilevel", bilevel, 1, TPixelFormat::pf24bit});

  TFixture noBits = bilevel;  // libtiff reads the default of 1 bit
  noBits.WriteBitsPerSample = false;
  c.push_back({"no BitsPerSample", noBits, 6, TPixelFormat::pf24bit});

  TFixture p4;
  p4.Bits = 4;
  p4.Photometric = PHOTOMETRIC_PALETTE;
  // A TIFF colour map holds all reds, then all greens, then all blues: 3 x 16 values here. The
  // loop fills the reds only, so the palette runs from black to full red.
  p4.ColorMap.assign(48, 0);
  // Map values have 16 bits. Multiplying by 257 widens an 8-bit value exactly, so entry 15 is 255
  // * 257 = 65535.
  for (int i = 0; i < 16; ++i) p4.ColorMap[size_t(i)] = uint16_t(i * 17 * 257);
  p4.Data = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
  c.push_back({"palette4", p4, 2, TPixelFormat::pf24bit});

  TFixture g16;
  g16.Bits = 16;
  for (int i = 0; i < 12; ++i) g16.Data.insert(g16.Data.end(), {uint8_t(i), uint8_t(i * 20)});
  c.push_back({"grey16", g16, 6, TPixelFormat::pf24bit});

  TFixture rgba;
  rgba.Samples = 4;
  rgba.Photometric = PHOTOMETRIC_RGB;
  rgba.ExtraSamples = {EXTRASAMPLE_UNASSALPHA};
  for (int i = 0; i < 12; ++i) rgba.Data.insert(rgba.Data.end(), {uint8_t(i * 10), 50, 200, 255});
  c.push_back({"rgba opaque", rgba, 6, TPixelFormat::pf24bit});

  TFixture rgba254 = rgba;
  // Byte 31 is the alpha of pixel 7. A single value below 255 is enough to make the whole picture
  // open with 32 bits.
  rgba254.Data[4 * 7 + 3] = 254;
  c.push_back({"rgba one 254", rgba254, 7, TPixelFormat::pf32bit});
  return c;
}

TEST(TiffRead, ColourClassesAndPixelFormats) {
  const auto dir = OutputDir("TiffRead.Classes");
  for (const auto& c : ClassCases()) {
    SCOPED_TRACE(c.name);
    const auto file = dir / (std::string(c.name) + ".tif");
    WriteFixture(file, c.fixture);
    TTiffImage img = Load(file);
    EXPECT_EQ(img.ColorClass, c.colorClass);
    // The global holds the class of the latest load, so it must be compared before anything else
    // is loaded.
    EXPECT_EQ(LastTiffColorClass, c.colorClass);
    EXPECT_EQ(img.PixelFormat(), c.format);
    EXPECT_EQ(img.Width(), int(c.fixture.Width));
    EXPECT_EQ(img.Height(), int(c.fixture.Height));
    EXPECT_EQ(img.Orientation, 1);
  }
}

TEST(TiffRead, GreyAndRgbPixelsAreExact) {
  const auto dir = OutputDir("TiffRead.Pixels");
  TFixture g8;
  for (int i = 0; i < 12; ++i) g8.Data.push_back(uint8_t(i * 20));
  WriteFixture(dir / "g8.tif", g8);
  TTiffImage img = Load(dir / "g8.tif");
  EXPECT_EQ(img.GetPixelColor(0, 0), RGB(0, 0, 0));
  // Column 3 of row 2 is sample 2 * 4 + 3 = 11, and 11 * 20 = 220.
  EXPECT_EQ(img.GetPixelColor(3, 2), RGB(220, 220, 220));

  TFixture rgb;
  rgb.Samples = 3;
  rgb.Photometric = PHOTOMETRIC_RGB;
  for (int i = 0; i < 12; ++i) rgb.Data.insert(rgb.Data.end(), {uint8_t(i * 20), uint8_t(7), uint8_t(250 - i)});
  WriteFixture(dir / "rgb.tif", rgb);
  // The same object is loaded again, so the second picture has to replace the first one
  // completely.
  img = Load(dir / "rgb.tif");
  const uint8_t* row = img.ScanLine(1);  // pixel 4: B, G, R in memory
  EXPECT_EQ(row[0], 250 - 4);
  EXPECT_EQ(row[1], 7);
  EXPECT_EQ(row[2], 80);
}

// A coloured 1-bit palette: red and blue must not be swapped.
TEST(TiffRead, OneBitColourPaletteKeepsRedAndBlue) {
  const auto dir = OutputDir("TiffRead.Palette1");
  TFixture p1;
  p1.Width = 8;
  p1.Height = 1;
  p1.Bits = 1;
  p1.Photometric = PHOTOMETRIC_PALETTE;
  // Two entries give two reds, two greens and two blues, in that order.
  p1.ColorMap = {65535, 0, /* green */ 0, 0, /* blue */ 0, 65535};  // entry 0 red, entry 1 blue
  // The highest bit is the leftmost pixel: pixels 0 to 3 take entry 0 and pixels 4 to 7 take entry
  // 1.
  p1.Data = {0x0F};
  WriteFixture(dir / "p1.tif", p1);
  TTiffImage img = Load(dir / "p1.tif");
  // One bit a sample decides the class even with a palette; the 4-bit palette file above gets
  // class 2.
  EXPECT_EQ(img.ColorClass, 1);
  EXPECT_EQ(img.GetPixelColor(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(img.GetPixelColor(7, 0), RGB(0, 0, 255));
}

// Unassociated alpha opens with its stored straight values; associated
// alpha keeps what libtiff delivers (its stored values as well).
TEST(TiffRead, AlphaSemantics) {
  const auto dir = OutputDir("TiffRead.Alpha");
  for (uint16_t kind : {uint16_t(EXTRASAMPLE_UNASSALPHA), uint16_t(EXTRASAMPLE_ASSOCALPHA)}) {
    SCOPED_TRACE(kind);
    TFixture f;
    f.Width = 2;
    f.Height = 1;
    f.Samples = 4;
    f.Photometric = PHOTOMETRIC_RGB;
    f.ExtraSamples = {kind};
    // Both pixels show up any multiplying by alpha: 200 at alpha 128 would become about 100, and
    // the colours at alpha 0 would all become 0.
    f.Data = {200, 100, 50, 128, 10, 20, 30, 0};
    const auto file = dir / ("a" + std::to_string(kind) + ".tif");
    WriteFixture(file, f);
    TTiffImage img = Load(file);
    ASSERT_EQ(img.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(img.ColorClass, 7);
    EXPECT_EQ(BitmapRgba(img), (Bytes{200, 100, 50, 128, 10, 20, 30, 0}));
  }
}

TEST(TiffRead, OrientationIsReportedAndLibtiffFlipsRows) {
  const auto dir = OutputDir("TiffRead.Orientation");
  TFixture f;
  f.Width = 2;
  f.Height = 2;
  // Stored row 0 is 10, 20 and stored row 1 is 30, 40. With the bottom-left orientation row 0
  // belongs at the bottom, so 30 comes out at the top left.
  f.Data = {10, 20, 30, 40};
  f.Orientation = ORIENTATION_BOTLEFT;
  WriteFixture(dir / "o4.tif", f);
  TTiffImage img = Load(dir / "o4.tif");
  // The tag's value is kept although the rows are already turned. Code that flips by this number
  // again would put the picture upside down.
  EXPECT_EQ(img.Orientation, 4);
  EXPECT_EQ(img.GetPixelColor(0, 0), RGB(30, 30, 30));  // stored bottom row first
  EXPECT_EQ(img.GetPixelColor(1, 1), RGB(20, 20, 20));
}

TEST(TiffRead, ResolutionInInchesAndCentimetres) {
  const auto dir = OutputDir("TiffRead.Resolution");
  // An empty optional leaves its tag out of the file. Centimetre values are multiplied by 2.54, so
  // 118.11 gives 299.9994, which is why the comparison has a tolerance. Without a unit tag the
  // values count as inches, and without any resolution the result is 0.
  struct {
    const char* name;
    std::optional<float> x, y;
    std::optional<uint16_t> unit;
    double expectX, expectY;
  } cases[] = {
      {"cm", 118.11f, 118.11f, RESUNIT_CENTIMETER, 300.0, 300.0},
      {"inch", 72.0f, 96.0f, RESUNIT_INCH, 72.0, 96.0},
      {"no unit tag", 150.0f, 150.0f, std::nullopt, 150.0, 150.0},
      {"none", std::nullopt, std::nullopt, std::nullopt, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f;
    f.Data.assign(12, 0);
    f.XRes = c.x;
    f.YRes = c.y;
    f.ResUnit = c.unit;
    const auto file = dir / (std::string(c.name) + ".tif");
    WriteFixture(file, f);
    // Starting at -1 tells an output that was never written from one that was set to 0.
    double x = -1, y = -1;
    ReadTiffResolution(file, x, y);
    EXPECT_NEAR(x, c.expectX, 0.01);
    EXPECT_NEAR(y, c.expectY, 0.01);
    // The single value is the horizontal resolution; the inch case, 72 by 96, tells the two apart.
    EXPECT_NEAR(TiffDpi(file), c.expectX, 0.01);
  }
  double x = -1, y = -1;
  // A file that cannot be opened gives zeros here and raises nothing, unlike loading the picture.
  ReadTiffResolution(dir / "missing.tif", x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(TiffRead, FileNames) {
  // Letter case and a leading path make no difference.
  for (const char* n : {"a.tif", "B.TIFF", "c.Fax", "/x/y.tif"}) EXPECT_TRUE(IsTiffFileName(n)) << n;
  // The endings tf8 and btf are refused here although the format registry does map them to the
  // TIFF class. A bare name without a dot does not count as an extension.
  for (const char* n : {"a.tf8", "a.btf", "a.tiffx", "tif", "a.png", ""}) EXPECT_FALSE(IsTiffFileName(n)) << n;
}

// ---------------------------------------------------------------- hostile files

TEST(TiffRead, HostileFilesRaiseAndLeaveTheBitmapEmpty) {
  const auto dir = OutputDir("TiffRead.Hostile");
  // A valid LZW RGB file, then every truncation of it.
  TTiffImage src;
  src.Assign(Rgb24(31, 17));
  src.SaveToFile(dir / "good.tif");
  const Bytes good = ReadFile(dir / "good.tif");
  // Lengths go up in steps of seven from 0, so the empty stream is tried and the complete file is
  // not.
  for (size_t n = 0; n < good.size(); n += 7) {
    Bytes cut(good.begin(), good.begin() + long(n));
    TBufferStream s(cut.data(), int64_t(cut.size()));
    TTiffImage img;
    // The object starts with a 2 x 2 picture, so being empty after a failure proves that the load
    // dropped the old content as well.
    img.Assign(Rgb24(2, 2));
    try {
      img.LoadFromStream(s);
      // Both outcomes are allowed: a load that returns must have the full declared width, and one
      // that raises must leave nothing behind.
      EXPECT_EQ(img.Width(), 31);  // libtiff may read what is there
    } catch (const Exception&) {
      EXPECT_TRUE(img.Empty()) << n;
    }
  }
  // Not a TIFF at all.
  const Bytes junk = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  // The first four bytes are a proper little-endian TIFF signature; the directory offset after
  // them, 0x7FFFFFFF, points far past the 11 bytes of the stream.
  TBufferStream js(junk.data(), int64_t(junk.size()));
  TTiffImage img;
  EXPECT_THROW(img.LoadFromStream(js), ETiffError);
  EXPECT_THROW(img.LoadFromFile(dir / "missing.tif"), ETiffError);
}

// A damaged strip gives what libtiff's RGBA reader makes of the file, also
// for the layouts that are read row by row.
TEST(TiffRead, DamagedStripsAsLibtiffReadsThem) {
  const auto dir = OutputDir("TiffRead.Damaged");
  for (uint16_t samples : {uint16_t(1), uint16_t(3)}) {
    SCOPED_TRACE(samples);
    const fs::path file = dir / ("d" + std::to_string(samples) + ".tif");
    TIFF* t = TIFFOpen(file.c_str(), "w");
    const uint32_t w = 40, h = 32;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // 32 rows in strips of 8 make four strips, so there are whole strips before and after the
    // damaged one.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    Bytes row(w * samples);
    for (uint32_t y = 0; y < h; ++y) {
      for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t(x * 3 + y * 5);
      TIFFWriteScanline(t, row.data(), y, 0);
    }
    // Closing writes out the last strip and the directory, so the file can be read back only after
    // this.
    TIFFClose(t);
    // Garble the second strip's LZW data.
    Bytes b = ReadFile(file);
    t = TIFFOpen(file.c_str(), "r");
    uint64_t* offsets = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets);
    // The offset array belongs to the open TIFF handle, so the value is copied out before the
    // close.
    const size_t at = size_t(offsets[1]);
    TIFFClose(t);
    // The strip's first two bytes stay, because they hold the 9-bit clear code that an LZW strip
    // starts with. Subtracting from 0xFF inverts every bit, so each of the bytes touched is sure
    // to change.
    for (size_t i = at + 2; i < at + 30 && i < b.size(); ++i) b[i] = uint8_t(0xFF - b[i]);
    WriteFile(file, b);

    // libtiff's own reading, as the reference.
    TIFFSetErrorHandler(nullptr);
    t = TIFFOpen(file.c_str(), "r");
    std::vector<uint32_t> raster(w * h);
    // The last argument, 0, tells libtiff to carry on after a decoding error. The top-left
    // orientation puts the top row first, the order in which the bitmap's pixels are compared.
    const int ok = TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(t);
    TTiffImage img;
    // When libtiff gives up on the file, the image class has to fail as well; otherwise the pixels
    // must agree, those of the damaged strip included.
    if (!ok) {
      EXPECT_THROW(img.LoadFromFile(file), ETiffError);
      continue;
    }
    ASSERT_NO_THROW(img.LoadFromFile(file));
    Bytes expect;
    // Neither layout stores alpha, so the expected value is a constant 255.
    for (uint32_t v : raster)
      expect.insert(expect.end(), {uint8_t(TIFFGetR(v)), uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v)), 255});
    EXPECT_EQ(BitmapRgba(img), expect);
  }
}

// A header claiming 65535 x 65535 pixels is refused before anything of that
// size is allocated.
TEST(TiffRead, HugeDeclaredSizeIsRefusedBeforeAllocation) {
  const auto dir = OutputDir("TiffRead.Huge");
  TFixture f;
  f.Data.assign(12, 0);
  WriteFixture(dir / "small.tif", f);
  Bytes b = ReadFile(dir / "small.tif");
  // Patch ImageWidth and ImageLength (short or long values) in IFD0.
  const uint32_t ifd = b[4] | (b[5] << 8) | (b[6] << 16) | (uint32_t(b[7]) << 24);
  // The directory starts with a two-byte entry count, followed by entries of 12 bytes: tag, type,
  // value count and value. The bytes are put together low byte first, so this relies on a
  // little-endian file.
  const int count = b[ifd] | (b[ifd + 1] << 8);
  for (int i = 0; i < count; ++i) {
    uint8_t* e = &b[ifd + 2 + 12 * i];
    const int tag = e[0] | (e[1] << 8);
    if (tag == 256 || tag == 257) {
      // The type is forced to LONG so that all four value bytes count, whichever type the writer
      // chose. The bytes FF FF 00 00 then read as 65535.
      e[2] = 4;  // LONG
      e[3] = 0;
      e[8] = 0xFF;
      e[9] = 0xFF;
      e[10] = 0;
      e[11] = 0;
    }
  }
  TBufferStream s(b.data(), int64_t(b.size()));
  TTiffImage img;
  // The refusal has its own exception type, apart from the ETiffError of an unreadable file. At
  // four bytes a pixel the picture would take about 16 GiB.
  EXPECT_THROW(img.LoadFromStream(s), EOutOfResources);
  EXPECT_TRUE(img.Empty());
}

// ---------------------------------------------------------------- writing

struct TWriterCase {
  const char* name;
  TBitmap bitmap;
  // When set, the writer picks the compression from the pixel format, and the cases leave code at
  // 0.
  bool autoCompression;
  uint8_t code;
  // A predictor of 0 stands for a file without the tag, not for a value stored in it.
  uint16_t photometric, samples, bits, compression, predictor;
  std::vector<uint16_t> extra;
};

std::vector<TWriterCase> WriterCases() {
  // The order of the two entries decides the photometric tag: black first gives MINISBLACK, white
  // first MINISWHITE, and any other pair is written as a palette.
  const TBitmap bw = PaletteBitmap(TPixelFormat::pf1bit, {RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)});
  const TBitmap wb = PaletteBitmap(TPixelFormat::pf1bit, {RGBQuad(255, 255, 255), RGBQuad(0, 0, 0)});
  const TBitmap rb = PaletteBitmap(TPixelFormat::pf1bit, {RGBQuad(255, 0, 0), RGBQuad(0, 0, 255)});
  std::vector<TRGBQuad> sixteen, many;
  for (int i = 0; i < 16; ++i) sixteen.push_back(RGBQuad(i * 16, 255 - i * 16, i));
  for (int i = 0; i < 256; ++i) many.push_back(RGBQuad(i, i / 2, 255 - i));
  const TBitmap p4 = PaletteBitmap(TPixelFormat::pf4bit, sixteen);
  const TBitmap p8 = PaletteBitmap(TPixelFormat::pf8bit, many);
  const TBitmap rgb = Rgb24(), rgba = Rgba32();
  // A compression that does not suit the pixel format falls back to none instead of failing: LZW
  // for 1 bit, PackBits for 8, Group 4 for 24 and JPEG for 32. The predictor goes with LZW on true
  // colour only, so the 4-bit LZW file has none.
  return {
      {"1-bit auto: PackBits", bw, true, 0, PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_PACKBITS, 0, {}},
      {"1-bit LZW: none", bw, false, tcLZW, PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_NONE, 0, {}},
      {"1-bit G4", bw, false, tcCCITTGroup4, PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_CCITTFAX4, 0, {}},
      {"1-bit white on black", wb, false, tcPackBits, PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_PACKBITS, 0, {}},
      {"1-bit two colours", rb, false, tcNone, PHOTOMETRIC_PALETTE, 1, 1, COMPRESSION_NONE, 0, {}},
      {"4-bit auto: LZW", p4, true, 0, PHOTOMETRIC_PALETTE, 1, 4, COMPRESSION_LZW, 0, {}},
      {"8-bit PackBits: none", p8, false, tcPackBits, PHOTOMETRIC_PALETTE, 1, 8, COMPRESSION_NONE, 0, {}},
      {"24-bit auto: LZW + predictor", rgb, true, 0, PHOTOMETRIC_RGB, 3, 8, COMPRESSION_LZW, 2, {}},
      {"24-bit JPEG", rgb, false, tcJPEG, PHOTOMETRIC_RGB, 3, 8, COMPRESSION_JPEG, 0, {}},
      {"24-bit G4: none", rgb, false, tcCCITTGroup4, PHOTOMETRIC_RGB, 3, 8, COMPRESSION_NONE, 0, {}},
      {"32-bit LZW", rgba, false, tcLZW, PHOTOMETRIC_RGB, 4, 8, COMPRESSION_LZW, 2, {EXTRASAMPLE_UNASSALPHA}},
      {"32-bit JPEG: none", rgba, false, tcJPEG, PHOTOMETRIC_RGB, 4, 8, COMPRESSION_NONE, 0, {EXTRASAMPLE_UNASSALPHA}},
  };
}

TEST(TiffWrite, TagsOfEachWriter) {
  const auto dir = OutputDir("TiffWrite.Tags");
  // A global that every later save reads, so it is cleared again after the loop; the last part of
  // the test relies on that.
  TiffSoftware = "Brindlewick 7";
  int i = 0;
  for (const auto& c : WriterCases()) {
    SCOPED_TRACE(c.name);
    TTiffImage img;
    img.Assign(c.bitmap);
    img.AutoCompression = c.autoCompression;
    img.Compression = c.code;
    // Files are numbered because the case names contain colons and spaces.
    const auto file = dir / ("w" + std::to_string(i++) + ".tif");
    img.SaveToFile(file);
    const TTags t = ReadTags(file);
    EXPECT_EQ(t.Width, uint32_t(c.bitmap.Width()));
    EXPECT_EQ(t.Height, uint32_t(c.bitmap.Height()));
    EXPECT_EQ(t.Photometric, c.photometric);
    EXPECT_EQ(t.Samples, c.samples);
    EXPECT_EQ(t.Bits, c.bits);
    EXPECT_EQ(t.Compression, c.compression);
    EXPECT_EQ(t.HasPredictor ? t.Predictor : 0, c.predictor);
    EXPECT_EQ(t.ExtraSamples, c.extra);
    EXPECT_EQ(t.Orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(t.Planar, PLANARCONFIG_CONTIG);
    // These pictures are small enough for one strip; larger LZW pictures are split into several.
    EXPECT_EQ(t.RowsPerStrip, t.Height);
    EXPECT_EQ(t.Software, "Brindlewick 7");
    EXPECT_FALSE(t.HasXRes);
  }
  TiffSoftware.clear();
  TTiffImage img;
  img.Assign(Rgb24());
  img.SaveToFile(dir / "nosoftware.tif");
  EXPECT_EQ(ReadTags(dir / "nosoftware.tif").Software, "");
}

// Every lossless writer gives back the bitmap's colours exactly.
TEST(TiffWrite, LosslessRoundTrips) {
  const auto dir = OutputDir("TiffWrite.RoundTrip");
  int i = 0;
  for (const auto& c : WriterCases()) {
    // JPEG is lossy, so its pixels cannot be compared exactly.
    if (c.compression == COMPRESSION_JPEG) continue;
    SCOPED_TRACE(c.name);
    TTiffImage img;
    img.Assign(c.bitmap);
    img.AutoCompression = c.autoCompression;
    img.Compression = c.code;
    const auto file = dir / ("r" + std::to_string(i++) + ".tif");
    img.SaveToFile(file);
    TTiffImage back = Load(file);
    // Palette files come back as true colour, so both sides are compared as RGBA and not by their
    // stored indices.
    EXPECT_EQ(BitmapRgba(back), BitmapRgba(c.bitmap));
  }
}

TEST(TiffWrite, JpegQualityIsCappedAt100) {
  const auto dir = OutputDir("TiffWrite.JpegQuality");
  TTiffImage img;
  img.Assign(Rgb24(64, 48));
  img.AutoCompression = false;
  img.Compression = tcJPEG;
  Bytes q[3];
  // 150 has to give the same bytes as 100, and 60 has to differ, which shows that the setting
  // reaches the encoder at all.
  const uint16_t qualities[3] = {150, 100, 60};
  for (int k = 0; k < 3; ++k) {
    img.JpegQuality = qualities[k];
    img.SaveToFile(dir / "q.tif");
    // Every pass overwrites the same file, so its bytes are taken before the next save. After the
    // loop the file holds the quality 60 version.
    q[k] = ReadFile(dir / "q.tif");
  }
  EXPECT_EQ(q[0], q[1]);
  EXPECT_NE(q[1], q[2]);
  TTiffImage back = Load(dir / "q.tif");
  EXPECT_EQ(back.Width(), 64);
  EXPECT_EQ(back.ColorClass, 6);
}

TEST(TiffWrite, Resolution) {
  const auto dir = OutputDir("TiffWrite.Resolution");
  TTiffImage img;
  img.Assign(Rgb24());
  // Zero means that no resolution is known: the tags are left out, not written as 0.
  img.Dpi = 0;
  img.SaveToFile(dir / "none.tif");
  TTags t = ReadTags(dir / "none.tif");
  EXPECT_FALSE(t.HasXRes);
  EXPECT_FALSE(t.HasYRes);
  img.Dpi = 300;
  img.SaveToFile(dir / "300.tif");
  t = ReadTags(dir / "300.tif");
  EXPECT_EQ(t.ResUnit, RESUNIT_INCH);
  EXPECT_EQ(t.XRes, 300.0f);
  EXPECT_EQ(t.YRes, 300.0f);
  EXPECT_EQ(TiffDpi(dir / "300.tif"), 300.0);
}

// A palette shorter than 2^bits is padded with black; the colours survive.
TEST(TiffWrite, ShortPalettesArePadded) {
  const auto dir = OutputDir("TiffWrite.ShortPalette");
  for (TPixelFormat pf : {TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    const TBitmap b = PaletteBitmap(pf, {RGBQuad(255, 0, 0), RGBQuad(0, 255, 0), RGBQuad(255, 255, 255)});
    TTiffImage img;
    img.Assign(b);
    const auto file = dir / (pf == TPixelFormat::pf4bit ? "p4.tif" : "p8.tif");
    img.SaveToFile(file);
    const TTags t = ReadTags(file);
    // The colour map must have 2 to the power of the bit depth entries, however few the bitmap's
    // palette has.
    const size_t n = pf == TPixelFormat::pf4bit ? 16 : 256;
    ASSERT_EQ(t.Red.size(), n);
    EXPECT_EQ(t.Red[0], 65535);
    EXPECT_EQ(t.Green[1], 65535);
    EXPECT_EQ(t.Blue[2], 65535);
    // Entry 3 is the first one added and entry n - 1 the last, so both ends of the padding are
    // checked.
    EXPECT_EQ(t.Red[3], 0);
    EXPECT_EQ(t.Red[n - 1], 0);
    EXPECT_EQ(BitmapRgba(Load(file)), BitmapRgba(b));
  }
}

TEST(TiffWrite, SixteenBitBitmapsAreWrittenAsRgb) {
  const auto dir = OutputDir("TiffWrite.Sixteen");
  TBitmap b = Rgb24();
  b.SetPixelFormat(TPixelFormat::pf16bit);
  TTiffImage img;
  img.Assign(b);
  img.SaveToFile(dir / "16.tif");
  EXPECT_EQ(ReadTags(dir / "16.tif").Samples, 3);
  // The reference is the 16-bit bitmap widened again, not the first picture, because going down to
  // 16 bits has already rounded the colours.
  TBitmap expect = b;
  expect.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(BitmapRgba(Load(dir / "16.tif")), BitmapRgba(expect));
}

// A save that fails leaves the old file whole.
TEST(TiffWrite, FailedSaveKeepsTheOldFile) {
  const auto dir = OutputDir("TiffWrite.Safe");
  TTiffImage img;
  img.Assign(Rgb24());
  img.SaveToFile(dir / "keep.tif");
  const Bytes before = ReadFile(dir / "keep.tif");
  TTiffImage empty;
  // An object without a picture is a simple way to make a save fail.
  EXPECT_THROW(empty.SaveToFile(dir / "keep.tif"), ETiffError);
  EXPECT_EQ(ReadFile(dir / "keep.tif"), before);
  // Exactly one file may remain, so a temporary file left by the failed save would show up here.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace
