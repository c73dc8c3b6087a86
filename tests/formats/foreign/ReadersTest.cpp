// The SGI, RLA, Autodesk, Dr. Halo and portable-map readers on files laid
// out here byte by byte: the layouts' edge cases, the refusals of hostile
// headers, and files truncated at every byte.
#include <gtest/gtest.h>

#include "formats/foreign/AutodeskGraphic.h"
#include "formats/foreign/CUTGraphic.h"
#include "formats/foreign/ForeignFormats.h"
#include "formats/registry.h"
#include "formats/foreign/ForeignTestSupport.h"
#include "formats/foreign/PPMGraphic.h"
#include "formats/foreign/RLAGraphic.h"
#include "formats/foreign/SGIGraphic.h"

using namespace foreigntest;

namespace {

// Every prefix of a valid file is refused with one of our errors, except
// the last Slack ones (a missing end marker after complete pixels, or a
// shorter last number, is still a whole picture).
template <class T>
void ExpectEveryCutRefused(const Bytes& file, size_t slack = 0) {
  // Writing the bound as cut + slack keeps the unsigned arithmetic from wrapping when slack
  // exceeds the file size. The whole file is never tried, and each cut gets a new reader so that
  // nothing carries over from the one before.
  for (size_t cut = 0; cut + slack < file.size(); ++cut) {
    T g;
    EXPECT_THROW(Load(g, Bytes(file.begin(), file.begin() + long(cut))), Exception) << "cut at " << cut;
  }
}

// ---------------------------------------------------------------- SGI

Bytes SgiHeader(int storage, int bpc, int w, int h, int channels) {
  // Builds the fixed 512-byte header, big-endian, for the pixel data or row tables that the caller
  // appends. Storage 0 means verbatim planes and 1 packed rows. Nothing is checked, so that the
  // refusal tests can pass impossible sizes and channel counts.
  Bytes b(512, 0);
  PutBe16(b, 0, 474);
  b[2] = uint8_t(storage);
  b[3] = uint8_t(bpc);
  PutBe16(b, 4, channels == 1 ? 2 : 3);
  PutBe16(b, 6, w);
  PutBe16(b, 8, h);
  PutBe16(b, 10, channels);
  return b;
}

TEST(SGI, VerbatimPlanesAtTheirOffsets) {
  // Width 10, height 2, 3 channels: the green plane of file row 1 starts at
  // 512 + (1 + 1 x 2) x 10 = 512 + 30.
  Bytes f = SgiHeader(0, 1, 10, 2, 3);
  // Each byte equals its own distance from the end of the header, so a pixel value tells at once
  // which offset was read.
  for (int i = 0; i < 60; ++i) f.push_back(uint8_t(i));
  TSGIGraphic g;
  Load(g, f);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
  // File row 1 is the top bitmap row; pixel 0 takes red 10, green 30, blue 50.
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(10, 30, 50));
  // File row 0 is the bottom of the picture, so its samples at 0, 20 and 40 appear in bitmap row
  // 1.
  EXPECT_EQ(g.GetPixelColor(0, 1), RGB(0, 20, 40));
  EXPECT_EQ(f[512 + 30], 30);
}

TEST(SGI, GreyAlphaAndSixteenBitPackedRows) {
  Bytes grey = SgiHeader(0, 1, 2, 2, 1);
  Append(grey, Bytes{1, 2, 3, 4});
  TSGIGraphic g;
  Load(g, grey);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(g.Palette().Count(), 256);
  EXPECT_EQ(g.ScanLine(1)[0], 1);  // bottom file row at the bottom

  Bytes rgba = SgiHeader(0, 1, 1, 1, 4);
  Append(rgba, Bytes{10, 20, 30, 40});
  Load(g, rgba);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf32bit);
  // Bitmap rows hold blue, green, red, alpha, hence the reversal of the first three file bytes.
  EXPECT_EQ(Bytes(g.ScanLine(0), g.ScanLine(0) + 4), (Bytes{30, 20, 10, 40}));

  // 3 channels, 16 bits, packed: one row of 2 samples per channel.
  Bytes f = SgiHeader(1, 2, 2, 1, 3);
  const size_t tables = f.size();
  // Three channels of one row need three 4-byte starts, at 512, and three 4-byte lengths, at 524.
  // Row data therefore begins at 536.
  f.resize(tables + 24);
  Bytes rows;
  const uint16_t values[3][2] = {{65535, 0}, {32768, 32768}, {257, 514}};
  for (int c = 0; c < 3; ++c) {
    // The start has to be taken before the row is appended to rows. With rows of 8 bytes each the
    // three starts are 536, 544 and 552.
    PutBe32(f, tables + 4 * size_t(c), uint32_t(tables + 24 + rows.size()));
    Bytes row;
    // In 16-bit files the control is a 16-bit unit as well: the 0x80 bit marks literals and the
    // low bits count them, here two. The zero unit further down ends the row.
    Be16(row, 0x82);
    Be16(row, values[c][0]);
    Be16(row, values[c][1]);
    Be16(row, 0);
    // The length is written in 16-bit units, so these 8 bytes are entered as 4.
    PutBe32(f, tables + 12 + 4 * size_t(c), uint32_t(row.size() / 2));
    Append(rows, row);
  }
  Append(f, rows);
  Load(g, f);
  // Samples are scaled by 255/65535 and rounded down: 32768 gives 127 where taking the high byte
  // would give 128, and 257 gives 1.
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(255, 127, 1));
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(0, 127, 2));
  // The slack of 2 is the final row's zero unit, which is not needed once both pixels are there.
  ExpectEveryCutRefused<TSGIGraphic>(f, 2);
}

TEST(SGI, HostileHeadersAreRefused) {
  TSGIGraphic g;
  Bytes bad = SgiHeader(0, 1, 2, 2, 3);
  // The magic number 474 is 0x01DA, so clearing the first byte is enough to spoil it.
  bad[0] = 0;
  try {
    Load(g, bad);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected sgi, bw or rgb(a) image format.");
  }
  EXPECT_THROW(Load(g, SgiHeader(0, 1, 0, 2, 3)), EInvalidGraphic);
  EXPECT_THROW(Load(g, SgiHeader(0, 3, 2, 2, 3)), EInvalidGraphic);
  EXPECT_THROW(Load(g, SgiHeader(0, 1, 2, 2, 7)), EInvalidGraphic);
  EXPECT_THROW(Load(g, SgiHeader(0, 1, 2, 2, 2)), EInvalidGraphic);  // no bitmap holds two channels
  // Row starts far outside the file, and a row length of 4 GiB.
  Bytes f = SgiHeader(1, 1, 4, 1, 1);
  Be32(f, 0x7FFFFFF0);
  Be32(f, 0xFFFFFFFF);
  EXPECT_THROW(Load(g, f), Exception);
  Bytes g2 = SgiHeader(1, 1, 4, 1, 1);
  // 520 is the first byte after the 512-byte header and the two 4-byte table entries, so here only
  // the length is absurd. The data, a run of four 9s and an end marker, fills the row, and the
  // load must succeed on what is really there.
  Be32(g2, 520);
  Be32(g2, 0xFFFFFFFF);
  Append(g2, Bytes{0x04, 9, 0});
  Load(g, g2);
  EXPECT_EQ(g.ScanLine(0)[3], 9);
}

// ---------------------------------------------------------------- RLA

Bytes RlaFile(int bottom, int top, int width, int mattes, const std::string& kind, const std::string& gamma,
              const std::vector<std::vector<Bytes>>& rows) {
  // Lays out a 740-byte header, a table of row starts, then the rows. The header's row count comes
  // from bottom and top, independently of rows.size(), so a caller wanting a valid file must keep
  // the two in step. The right edge is stored as width - 1 and is inclusive.
  Bytes h(740, 0);
  PutBe16(h, 8, 0);
  PutBe16(h, 10, width - 1);
  PutBe16(h, 12, bottom);
  PutBe16(h, 14, top);
  PutBe16(h, 20, 3);
  PutBe16(h, 22, mattes);
  PutBe16(h, 26, 0xFFFE);
  // The text is copied without a terminator; the zero-filled header supplies it. Gamma and colour
  // kind must stay short enough not to run into later fields.
  std::copy(gamma.begin(), gamma.end(), h.begin() + 28);
  std::copy(kind.begin(), kind.end(), h.begin() + 580);
  PutBe16(h, 658, 8);
  const size_t table = h.size();
  h.resize(table + 4 * rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    // h.size() is the position at which this row is about to be written, so the entry must be set
    // before its channels are appended. In a one-row file it is 740 + 4 = 744.
    PutBe32(h, table + 4 * r, uint32_t(h.size()));
    for (const Bytes& channel : rows[r]) {
      // Each channel of a row carries its own 16-bit packed length in front.
      Be16(h, int(channel.size()));
      Append(h, channel);
    }
  }
  return h;
}

// One packed channel row: a run of n copies of v.
Bytes RunOf(int n, int v) { return Bytes{uint8_t(n - 1), uint8_t(v)}; }

TEST(RLA, BottomUpRowsMatteAndGamma) {
  std::vector<std::vector<Bytes>> rows;
  // The blue channel uses a literal instead of a run: 0xFE is -2 as a signed byte, so two plain
  // bytes follow. A run stores its count less one, so RunOf(2, r) begins with 1. The fourth
  // channel is the matte.
  for (int r = 0; r < 100; ++r) rows.push_back({RunOf(2, r), RunOf(2, 100 + r), Bytes{0xFE, 1, 2}, RunOf(2, 50)});
  TRLAGraphic g;
  Load(g, RlaFile(0, 99, 2, 1, "rgb", "1.0", rows));
  ASSERT_EQ(g.Height(), 100);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_TRUE(g.Info.RowsBottomUp);
  // The first stored row lands in bitmap row 99.
  EXPECT_EQ(Bytes(g.ScanLine(99), g.ScanLine(99) + 8), (Bytes{1, 100, 0, 50, 2, 100, 0, 50}));
  EXPECT_FALSE(g.Info.Flags & ifGammaApplied);

  // Two mattes: no alpha, 24 bits, the mattes skipped.
  std::vector<std::vector<Bytes>> three = {{RunOf(1, 10), RunOf(1, 20), RunOf(1, 30)}};
  Load(g, RlaFile(0, 0, 1, 2, "RGB", "", three));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(10, 20, 30));

  // A stated gamma other than 1 passes the colours through the table.
  Load(g, RlaFile(0, 0, 1, 0, "rgb", "2.2", three));
  EXPECT_TRUE(g.Info.Flags & ifGammaApplied);
  // The expected value is read from the converter's own table. The check after it makes sure that
  // entry 10 really changes, since an identity table would let this one pass without any
  // correction.
  EXPECT_EQ(GetRValue(g.GetPixelColor(0, 0)), g.Converter.GammaTable()[10]);
  EXPECT_NE(g.Converter.GammaTable()[10], 10);
}

TEST(RLA, XyzIsEmptyAndHostileFilesAreRefused) {
  std::vector<std::vector<Bytes>> one = {{RunOf(1, 1), RunOf(1, 2), RunOf(1, 3)}};
  TRLAGraphic g;
  Load(g, RlaFile(0, 0, 1, 0, "xyz", "", one));
  // An xyz file is not an error: it loads without throwing and leaves no picture, whereas the
  // unknown kind below raises a colour conversion error.
  EXPECT_TRUE(g.Empty());
  EXPECT_THROW(Load(g, RlaFile(0, 0, 1, 0, "cmyk", "", one)), EColorConversionError);
  EXPECT_THROW(Load(g, RlaFile(0, 0, 0, 0, "rgb", "", one)), EInvalidGraphic);  // width 0
  Bytes f = RlaFile(0, 0, 1, 0, "rgb", "", one);
  PutBe16(f, 20, 1);  // one colour channel
  EXPECT_THROW(Load(g, f), EInvalidGraphic);
  // A packed row longer than the width is cut at the width.
  Load(g, RlaFile(0, 0, 1, 0, "rgb", "", {{RunOf(100, 1), RunOf(100, 2), Bytes{0x80}}}));
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(1, 2, 0));
  ExpectEveryCutRefused<TRLAGraphic>(RlaFile(0, 1, 3, 1, "rgb", "", {one[0], one[0]}));
}

// ---------------------------------------------------------------- Autodesk

Bytes Cel(int w, int h) {
  // A header padded to 32 bytes, 256 palette triples with components up to 63, then raw rows. The
  // index at (x, y) is y * w + x, modulo 256. Cel(3, 2) comes to 32 + 768 + 6 = 806 bytes.
  Bytes b;
  Le16(b, 0x9119);
  Le16(b, w);
  Le16(b, h);
  b.resize(32, 0);
  b[10] = 8;
  for (int k = 0; k < 256; ++k) Append(b, Bytes{uint8_t(k % 64), 63, 0});
  for (int i = 0; i < w * h; ++i) b.push_back(uint8_t(i));
  return b;
}

TEST(Autodesk, PaletteTimesFourAndRawRows) {
  TAutodeskGraphic g;
  const Bytes f = Cel(3, 2);
  Load(g, f);
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
  // Entry 1 is stored as 1, 63, 0 and each component is multiplied by 4, so the largest value is
  // 252, not 255.
  EXPECT_EQ(g.Palette()[1], RGBQuad(4, 252, 0));
  // 1 x 3 + 2 = 5: the rows are stored from the top down.
  EXPECT_EQ(g.GetPixelIndex(2, 1), 5);
  TBufferStream s(f.data(), int64_t(f.size()));
  EXPECT_TRUE(TAutodeskGraphic::CanReadStream(s));
  Bytes bad = f;
  bad[0] = 0;
  EXPECT_THROW(Load(g, bad), EInvalidGraphic);
  EXPECT_THROW(Load(g, Cel(0, 2)), EInvalidGraphic);
  // There is no end marker and the last byte is a pixel, so no slack is allowed.
  ExpectEveryCutRefused<TAutodeskGraphic>(f);
}

// ---------------------------------------------------------------- CUT

Bytes Cut(int w, int h, const std::vector<Bytes>& rows) {
  // Writes width, height and a zero word, then every row behind its own 16-bit length. The height
  // is not compared with the number of rows given.
  Bytes b;
  Le16(b, w);
  Le16(b, h);
  Le16(b, 0);
  for (const Bytes& r : rows) {
    Le16(b, int(r.size()));
    Append(b, r);
  }
  return b;
}

Bytes PaletteFile(int count) {
  Bytes b(512, 0);
  // The file stores the highest index, not the count, low byte first: 100 entries are written as
  // 99.
  b[12] = uint8_t(count - 1);
  b[13] = uint8_t((count - 1) >> 8);
  int64_t block = 0, offset = 40;
  for (int k = 0; k < count; ++k) {
    // An entry takes 6 bytes and may not straddle a 512-byte block. The first block has a 40-byte
    // header and holds entries 0 to 77, the last at offset 502. The next offset, 508, is past 506,
    // so entry 78 opens the second block and entry 80 lies at 512 + 12 = 524.
    if (offset > 506) {
      block += 512;
      offset = 0;
    }
    if (size_t(block + offset + 6) > b.size()) b.resize(b.size() + 512, 0);
    // Each component has a 16-bit slot of which only the low byte is set: red k, green 255 - k,
    // blue 7.
    b[size_t(block + offset)] = uint8_t(k);
    b[size_t(block + offset + 2)] = uint8_t(255 - k);
    b[size_t(block + offset + 4)] = 7;
    offset += 6;
  }
  return b;
}

TEST(CUT, RowsContinueAndPaletteFilesAreFoundInAnyCase) {
  // Row 0 is a run of four 80s. Row 1 is two literals, 1 and 2, then a run of two 3s. Here the
  // high bit marks a run, the opposite of SGI, and 0 ends a row.
  const Bytes f = Cut(4, 2, {{0x84, 80, 0}, {2, 1, 2, 0x82, 3, 0}});
  const auto dir = OutputDir("cut");
  WriteFile(dir / "pic.cut", f);
  TCUTGraphic g;
  // Loading by file name matters, since the palette is looked up beside the picture. This load has
  // to come before the palette is written, or there would be no grey ramp to see.
  g.LoadFromFile(dir / "pic.cut");
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(80, 80, 80));  // no palette: grey ramp
  EXPECT_EQ(g.GetPixelIndex(3, 1), 3);

  WriteFile(dir / "PIC.PAL", PaletteFile(100));
  WriteFile(dir / "PIC.CUT", f);
  g.LoadFromFile(dir / "PIC.CUT");
  ASSERT_EQ(g.Palette().Count(), 100);
  EXPECT_EQ(g.Palette()[80], RGBQuad(80, 175, 7));  // entry 80 lies in the second block
  g.LoadFromFile(dir / "pic.cut");                   // the upper-case palette serves the lower-case name too
  EXPECT_EQ(g.Palette().Count(), 100);

  // A count beyond 256 and beyond the file keeps what fits.
  Bytes big = PaletteFile(10);
  // The count field now claims 65536 entries in a file of one block, which has room for 78.
  big[12] = 0xFF;
  big[13] = 0xFF;
  WriteFile(dir / "pic.pal", big);
  g.LoadFromFile(dir / "pic.cut");
  EXPECT_LE(g.Palette().Count(), 256);
  EXPECT_EQ(g.Palette()[9], RGBQuad(9, 246, 7));
}

TEST(CUT, HostileRowsAndTruncation) {
  TCUTGraphic g;
  // A run far longer than the row is cut at the row; a row that ends early
  // leaves index 0.
  Load(g, Cut(3, 2, {{0xFF, 9, 0}, {0x81, 7, 0}}));
  EXPECT_EQ(g.GetPixelIndex(2, 0), 9);
  EXPECT_EQ(g.GetPixelIndex(0, 1), 7);
  EXPECT_EQ(g.GetPixelIndex(1, 1), 0);
  EXPECT_EQ(g.GetPixelIndex(2, 1), 0);
  EXPECT_THROW(Load(g, Cut(0, 1, {})), EInvalidGraphic);
  // The one byte of slack is the last row's end marker.
  ExpectEveryCutRefused<TCUTGraphic>(Cut(4, 2, {{0x84, 80, 0}, {2, 1, 2, 0x82, 3, 0}}), 1);
}

// ---------------------------------------------------------------- portable maps

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(PortableMaps, HeadersWhateverTheLineBreaks) {
  TPPMGraphic g;
  Load(g, Text("P2 2 1 255 7 200\n"));
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(7, 7, 7));
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(200, 200, 200));
  // Samples are scaled from the stated maximum to 255: with 15, the value 5 becomes 5 x 255 / 15 =
  // 85.
  Load(g, Text("P3\n# one\n# two\n1\n# three\n1 15\n15 0 5\n"));
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(255, 0, 85));
  // The last number ends at the end of the data with no line break after it, and must still count.
  // It scales to 127.5, which is rounded down.
  Load(g, Text("P2\r\n1 1\r\n65535\r\n32768"));
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(127, 127, 127));
}

TEST(PortableMaps, BitmapsPlainAndRaw) {
  TPPMGraphic g;
  // Width 10: two bytes per row, pixels 9 and 10 in the top bits of the second.
  Load(g, Text("P1\n10 1\n1000000011\n"));
  ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(g.ScanLine(0)[0], 0x80);
  EXPECT_EQ(g.ScanLine(0)[1], 0xC0);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(0, 0, 0));  // 1 is black
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(255, 255, 255));
  // With spaces the pixels 0, 1, 1 pack from the top bit down: 0110 0000 is 0x60.
  Load(g, Text("P1 3 1 0 1 1"));
  EXPECT_EQ(g.ScanLine(0)[0], 0x60);
  Bytes raw = Text("P4\n10 2\n");
  Append(raw, Bytes{0xFF, 0xC0, 0x01, 0x40});
  Load(g, raw);
  EXPECT_EQ(g.ScanLine(1)[1], 0x40);
}

TEST(PortableMaps, RawSamplesAboveByteMaxima) {
  TPPMGraphic g;
  Bytes f = Text("P6 2 1 65535\n");
  // A maximum above 255 makes every sample two bytes, high byte first: 0x8000 scales to 127 and
  // 0x0101 to 1. The P5 file below has maximum 15 and so one byte per sample.
  Append(f, Bytes{0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0xFF, 0xFF});
  Load(g, f);
  EXPECT_EQ(g.GetPixelColor(0, 0), RGB(255, 127, 0));
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(0, 1, 255));
  Bytes grey = Text("P5 2 1 15\n");
  Append(grey, Bytes{15, 5});
  Load(g, grey);
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(85, 85, 85));
}

TEST(PortableMaps, RefusalsAndTruncation) {
  TPPMGraphic g;
  // In turn: maximum 0, which would be a divisor when scaling; maximum one above 16 bits; width 0;
  // an unsupported kind; a wrong first letter; and a width that does not fit 32 bits.
  for (const char* bad : {"P5 2 1 0\n  ", "P5 2 1 65536\n    ", "P2 0 1 255\n", "P7 1 1 255\n1", "Q6 1 1 255\n",
                          "P6 99999999999 1 255\n"})
    EXPECT_THROW(Load(g, Text(bad)), EInvalidGraphic) << bad;
  try {
    Load(g, Text("P6 2 2 255\n12"));
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Stream read error in PPM file.");
  }
  // The first letter is right here but the kind is not a digit, so the number conversion fails and
  // another exception type results.
  EXPECT_THROW(Load(g, Text("Px 1 1\n")), EConvertError);
  Bytes f = Text("P6\n# c\n3 2\n255\n");
  for (int i = 0; i < 18; ++i) f.push_back(uint8_t(i));
  ExpectEveryCutRefused<TPPMGraphic>(f);
  // Cutting the last byte turns 66 into 6, which is still a complete sixth sample, hence the slack
  // of 1.
  ExpectEveryCutRefused<TPPMGraphic>(Text("P3 2 1 255 1 2 3 4 5 66"), 1);
}

TEST(PortableMaps, ReadsFromMemoryForOtherReaders) {
  Bytes f = Text("P5 1 1 255\n");
  f.push_back(42);
  TPPMGraphic g;
  g.LoadFromMemory(f.data(), int64_t(f.size()));
  EXPECT_EQ(g.GetPixelIndex(0, 0), 42);
}

TEST(ForeignFormats, RegisteredWithTheirDescriptions) {
  // The lookup accepts a leading dot and ignores case; an extension outside this family, such as
  // png below, gives a null pointer.
  EXPECT_NE(dynamic_cast<TSGIGraphic*>(CreateForeignGraphic(".RGBA").get()), nullptr);
  EXPECT_NE(dynamic_cast<TPPMGraphic*>(CreateForeignGraphic("pbm").get()), nullptr);
  EXPECT_EQ(CreateForeignGraphic("png"), nullptr);
  const TFileFormatList& list = FileFormatList();
  // Ties an extension to the address of its class entry and to the description of that class.
  // Several extensions may share one class.
  struct TCase {
    const char* ext;
    TGraphicClass cls;
    const char* classText;
  } cases[] = {{"win", &TTargaGraphicClass, "Targa"},       {"icb", &TTargaGraphicClass, "Targa"},
               {"tga", &TTargaGraphicClass, "Targa"},       {"rpf", &TRLAGraphicClass, "Alias/Wavefront"},
               {"rla", &TRLAGraphicClass, "Alias/Wavefront"}, {"bw", &TSGIGraphicClass, "SGI"},
               {"pgm", &TPPMGraphicClass, "Portable map"}, {"pic", &TAutodeskGraphicClass, "Autodesk"},
               {"cut", &TCUTGraphicClass, "Dr. Halo"}};
  for (const auto& c : cases) {
    EXPECT_EQ(list.GraphicClassOf(c.ext), c.cls) << c.ext;
    const int i = list.FindExtension(c.ext);
    // An assertion that stops the test, because a negative index must not reach ExtensionAt.
    ASSERT_GE(i, 0) << c.ext;
    EXPECT_EQ(list.ExtensionAt(i).ClassEntry->Description, c.classText) << c.ext;
  }
  // An extension has a description of its own, separate from the class's: pbm says Portable images
  // while its class is listed as Portable map.
  EXPECT_EQ(list.ExtensionAt(list.FindExtension("pbm")).Description, "Portable images");
}

TEST(ReaderBase, PropertiesAndAssign) {
  // The smallest concrete reader: its empty load lets the base class's own ReadProperties and
  // Assign be tested alone.
  struct TPlain : TGraphicExGraphic {
    void LoadFromStream(TStream&) override {}
  } plain;
  plain.Info.ImageWidth = 5;
  TMemoryStream s;
  // The base version reports failure but still resets Info, so the 5 set above is gone and gamma
  // is back at 1.
  EXPECT_FALSE(plain.ReadProperties(s, 0));
  EXPECT_EQ(plain.Info.ImageWidth, 0);
  EXPECT_FLOAT_EQ(plain.Info.Gamma, 1.0f);
  TBitmap b(2, 2, TPixelFormat::pf24bit);
  plain.Info.ImageWidth = 9;
  // A plain bitmap has no Info to give, so the 9 survives while the pixels change. Assigning from
  // another reader further down does copy Info, and the width becomes 1.
  plain.Assign(b);
  EXPECT_EQ(plain.Info.ImageWidth, 9);
  EXPECT_EQ(plain.Width(), 2);
  TSGIGraphic sgi;
  Load(sgi, [] {
    Bytes f = SgiHeader(0, 1, 1, 1, 1);
    f.push_back(3);
    return f;
  }());
  plain.Assign(sgi);
  EXPECT_EQ(plain.Info.ImageWidth, 1);
  // Progress: start, one running notice per row, end.
  int rows = 0, starts = 0;
  // The handler is attached after sgi's first load, so the counters see only the load below.
  // Comparisons add 0 or 1, and stages other than these two go uncounted.
  sgi.OnProgress = [&](const TGraphicExGraphic&, TProgressStage st, int, bool, const TRect&, const std::string&) {
    rows += st == TProgressStage::psRunning;
    starts += st == TProgressStage::psStarting;
  };
  Bytes f = SgiHeader(0, 1, 1, 3, 1);
  Append(f, Bytes{1, 2, 3});
  Load(sgi, f);
  EXPECT_EQ(rows, 3);
  // One load reports the starting stage twice, while the running stage comes once for each of the
  // three rows.
  EXPECT_EQ(starts, 2);
}

}  // namespace
