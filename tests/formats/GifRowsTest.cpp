/*
 * Checks the byte-level helpers of the GIF codec against small hand-worked inputs: bit and row
 * sizes, colour tables, sub-block strings, and the DIB reader and writer that join rows to a
 * TBitmap. The stream tests use a TMemoryStream and rewind it with SetPosition before reading back
 * what they wrote. Error cases go through MessageOf, which turns a thrown exception into its text.
 * The writer tests depend on lifetime: the DIB comes into being at the first RowPointer call and
 * reaches the bitmap at FlushToBitmap or when the writer is destroyed.
 */
#include "formats/GifRows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The top byte is widened to uint32_t first: as a promoted int, a value of 0x80 or more shifted by
// 24 would run into the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Catches E and types derived from it; another exception type escapes and fails the test. The
// fallback text makes a missing throw show up as a plain string mismatch.
template <typename E>
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(GifRows, BitsForColorCount) {
  // Pairs of count and bits: the smallest n with 2^n >= count, so 17 needs 5 because 2^4 is 16.
  // One colour still takes 1 bit, counts of zero or less give 0, and 257 gives 9, so there is no
  // cap at 8.
  const int cases[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3},
                          {16, 4}, {17, 5}, {255, 8}, {256, 8}, {257, 9}};
  for (const auto& c : cases) EXPECT_EQ(BitsForColorCount(c[0]), c[1]) << c[0];
}

TEST(GifRows, RowBytesAligned) {
  // Width, bits per pixel, alignment in bits, expected bytes. 33 pixels of 1 bit are 33 bits,
  // rounded up to 64, hence 8 bytes; with 8-bit alignment 10 such pixels take 2.
  const int64_t cases[][4] = {{1, 8, 32, 4},  {4, 8, 32, 4},   {5, 8, 32, 8}, {3, 24, 32, 12},
                              {1, 1, 32, 4},  {33, 1, 32, 8},  {10, 8, 8, 10}, {10, 1, 8, 2},
                              {0, 24, 32, 0}, {6000, 24, 32, 18000}};
  for (const auto& c : cases)
    EXPECT_EQ(RowBytesAligned(c[0], int(c[1]), int(c[2])), c[3]) << c[0] << " " << c[1] << " " << c[2];
}

TEST(GifRows, SwapPaletteToColorTable) {
  // Three entries but a count of 2: the last must come through untouched. In the others the first
  // and third bytes trade places and the fourth becomes 0.
  uint8_t e[] = {1, 2, 3, 4, 10, 20, 30, 40, 7, 7, 7, 7};
  SwapPaletteToColorTable(e, 2);
  const uint8_t expected[] = {3, 2, 1, 0, 30, 20, 10, 0, 7, 7, 7, 7};
  EXPECT_EQ(0, std::memcmp(e, expected, sizeof e));
}

TEST(GifRows, StreamBytes) {
  TMemoryStream s;
  WriteStreamByte(s, 0xAB);
  s.SetPosition(0);
  EXPECT_EQ(ReadStreamByte(s), 0xAB);
  EXPECT_EQ(ReadStreamByte(s), 0);  // at the end

  TMemoryStream three(std::vector<uint8_t>{1, 2, 3});
  uint8_t buf[4] = {};
  ReadExact(three, buf, 2);
  EXPECT_EQ(buf[1], 2);
  // One byte is left of the three, so a request for two must throw rather than return a partial
  // read.
  EXPECT_EQ(MessageOf<GIFException>([&] { ReadExact(three, buf, 2); }), "Premature end of data");
  // The GIF error is the toolkit's invalid-graphic error.
  three.SetPosition(0);
  EXPECT_THROW(ReadExact(three, buf, 4), EInvalidGraphic);
  EXPECT_EQ(MessageOf<GIFException>([] { RaiseGifError("bad"); }), "bad");
}

TEST(GifRows, WriteSubBlockStrings) {
  // Empty strings are dropped, not written: a block of length 0 would read as the terminator and
  // cut off the lines after it.
  const struct {
    std::vector<std::string> Lines;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {{"ab", ""}, {2, 'a', 'b', 0}},
      {{}, {0}},
      {{"", ""}, {0}},
      {{"x", "yz"}, {1, 'x', 2, 'y', 'z', 0}},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    WriteSubBlockStrings(s, c.Lines);
    EXPECT_EQ(s.Bytes(), c.Bytes);
  }

  // 300 characters: a full block of 255, one of 45, the terminator; read
  // back as two lines.
  TMemoryStream s;
  WriteSubBlockStrings(s, {std::string(300, 'c')});
  ASSERT_EQ(s.Bytes().size(), 1 + 255 + 1 + 45 + 1u);
  EXPECT_EQ(s.Bytes()[0], 255);
  EXPECT_EQ(s.Bytes()[256], 45);
  EXPECT_EQ(s.Bytes().back(), 0);
  s.SetPosition(0);
  // Starts with a stale entry to show that reading replaces the list instead of appending.
  std::vector<std::string> lines{"old"};
  ReadSubBlockStrings(s, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'c'));
  EXPECT_EQ(lines[1], std::string(45, 'c'));
  // The terminator has been consumed too, so the next read starts after the whole sequence.
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(GifRows, ReadSubBlockStringsAtTheEnd) {
  std::vector<std::string> lines{"old"};
  TMemoryStream empty;
  ReadSubBlockStrings(empty, lines);
  EXPECT_TRUE(lines.empty());

  // The stream ends where the terminator should be: the lines read stay.
  TMemoryStream noTerminator(std::vector<uint8_t>{2, 'a', 'b', 1, 'c'});
  ReadSubBlockStrings(noTerminator, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "c"}));

  // A block cut short is an error; what came before is kept.
  TMemoryStream cut(std::vector<uint8_t>{1, 'a', 5, 'b'});
  EXPECT_EQ(MessageOf<GIFException>([&] { ReadSubBlockStrings(cut, lines); }), "Premature end of data");
  EXPECT_EQ(lines, (std::vector<std::string>{"a"}));

  // Stops at the terminator, leaving what follows.
  TMemoryStream more(std::vector<uint8_t>{1, 'z', 0, 0x3B});
  ReadSubBlockStrings(more, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"z"}));
  EXPECT_EQ(more.Position(), 3);
}

TEST(GifRows, CheckGdiHandle) {
  int x = 0;
  EXPECT_EQ(CheckGdiHandle(&x), &x);
  // The message depends on errno: with 0 a generic text is used, otherwise the system's text for
  // that code. It must therefore be set just before each call, and it is cleared at the end so
  // that ENOMEM does not leak into later tests.
  errno = 0;
  EXPECT_EQ(MessageOf<EOutOfResources>([] { CheckGdiHandle(static_cast<int*>(nullptr)); }),
            "Ressources système insuffisantes");
  errno = ENOMEM;
  EXPECT_EQ(MessageOf<EOutOfResources>([] { CheckGdiHandle(static_cast<int*>(nullptr)); }),
            std::strerror(ENOMEM));
  errno = 0;
}

TEST(DIBReader, SwitchesTheBitmapToItsFormat) {
  TBitmap b(3, 2, TPixelFormat::pf8bit);
  b.SetPixelColor(1, 1, clWhite);
  TDIBReader r(b, TPixelFormat::pf24bit);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  // The reader hands out the bitmap's own rows, not a copy. Pixel 1 starts at byte 3 in 24-bit
  // rows, where the white set before the conversion must still be found.
  EXPECT_EQ(r.RowPointer(1), b.ScanLine(1));
  EXPECT_EQ(r.RowPointer(1)[3], 255);
}

TEST(DIBWriter, RefusesBadArguments) {
  TBitmap b;
  const struct {
    TPixelFormat Format;
    int W, H;
    const char* Message;
  } cases[] = {{TPixelFormat::pf4bit, 2, 2, "Unsupported PixelFormat"},
               {TPixelFormat::pf32bit, 2, 2, "Unsupported PixelFormat"},
               {TPixelFormat::pf1bit, 2, 2, "Unsupported PixelFormat"},
               {TPixelFormat::pf8bit, 0, 2, "Invalid image dimensions"},
               {TPixelFormat::pf24bit, 2, 0, "Invalid image dimensions"},
               {TPixelFormat::pf8bit, -2, 2, "Invalid image dimensions"}};
  // The constructor itself throws here. A height of 0 is refused, but a negative one is not: it
  // selects top-down rows, as RowOrderAndFlush shows.
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf<GIFException>([&] { TDIBWriter w(b, c.Format, c.W, c.H, nullptr); }), c.Message);

  TDIBWriter w(b, TPixelFormat::pf8bit, 2, 3, nullptr);
  for (int row : {-1, 3})
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { w.RowPointer(row); }), "Indice ligne hors limites");

  // A size no bitmap may have is refused before anything is allocated.
  TDIBWriter huge(b, TPixelFormat::pf24bit, 100000, 100000, nullptr);
  // The constructor accepts this size; the refusal comes with the first row access. Rows of 300000
  // bytes times 100000 would be about 30 GB.
  EXPECT_EQ(MessageOf<EOutOfResources>([&] { huge.RowPointer(0); }), "Failed to allocate memory for GIF DIB");
}

TEST(DIBWriter, ColourTable) {
  const TPalette sixteen = [] {
    std::vector<TRGBQuad> e;
    for (int i = 0; i < 16; ++i) e.push_back(RGBQuad(i, 2 * i, 3 * i + 1));
    return TPalette(std::move(e));
  }();
  const struct {
    const TPalette* Palette;
    int Important;
  } cases[] = {{nullptr, 0}, {&sixteen, 16}};
  for (const auto& c : cases) {
    TBitmap b;
    TDIBWriter w(b, TPixelFormat::pf8bit, 5, 2, c.Palette);
    EXPECT_EQ(w.InfoBlock(), nullptr);  // made on the first row access
    w.RowPointer(0);
    // A 40-byte header plus 256 entries of 4 bytes; the table has full length even when the
    // palette has 16 entries or is absent.
    ASSERT_EQ(w.InfoSize(), 40 + 1024);
    const uint8_t* info = w.InfoBlock();
    EXPECT_EQ(Le32(info), 40u);
    EXPECT_EQ(Le32(info + 4), 5u);
    EXPECT_EQ(Le32(info + 8), 2u);
    EXPECT_EQ(Le16(info + 12), 1);
    EXPECT_EQ(Le16(info + 14), 8);
    EXPECT_EQ(Le32(info + 16), 0u);  // BI_RGB
    EXPECT_EQ(Le32(info + 20), 0u);
    EXPECT_EQ(Le32(info + 32), 256u);
    EXPECT_EQ(Le32(info + 36), uint32_t(c.Important));
    for (int i = 0; i < 256; ++i) {
      const uint8_t* q = info + 40 + 4 * i;
      // Entries past the supplied palette must be zero, not leftover memory.
      const TRGBQuad want = i < c.Important ? (*c.Palette)[i] : TRGBQuad{};
      EXPECT_EQ((TRGBQuad{q[0], q[1], q[2], q[3]}), want) << i;
    }
    EXPECT_EQ(w.PixelBlockSize(), 8 * 2);
    w.FlushToBitmap();
    ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(b.Palette().Count(), 256);
    EXPECT_EQ(b.Palette()[15], c.Palette ? sixteen[15] : TRGBQuad{});
    EXPECT_EQ(b.Palette()[16], TRGBQuad{});
  }
}

TEST(DIBWriter, RowOrderAndFlush) {
  const struct {
    int Height;
    bool BottomUp;
  } cases[] = {{3, true}, {-3, false}};
  for (const auto& c : cases) {
    TBitmap b;
    {
      TDIBWriter w(b, TPixelFormat::pf24bit, 2, c.Height, nullptr);
      uint8_t* first = w.RowPointer(0);
      // The pixel block follows the info block directly. With a positive height row 0 is stored
      // last, at 2 * 8 = 16 bytes in; with a negative one it is stored first.
      const uint8_t* block = w.InfoBlock() + w.InfoSize();
      EXPECT_EQ(w.InfoSize(), 40);
      // Rows of 6 bytes padded to 8.
      EXPECT_EQ(first, block + (c.BottomUp ? 2 * 8 : 0)) << c.Height;
      for (int y = 0; y < 3; ++y) std::memset(w.RowPointer(y), 10 * (y + 1), 6);
    }  // the writer hands its DIB over when it goes
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 3);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(b.ScanLine(y)[5], 10 * (y + 1)) << c.Height << " " << y;
  }
}

TEST(DIBWriter, UnusedWriterLeavesTheBitmapAlone) {
  TBitmap b(3, 3, TPixelFormat::pf24bit);
  b.ScanLine(1)[4] = 77;
  { TDIBWriter w(b, TPixelFormat::pf8bit, 10, 10, nullptr); }
  // No row was asked for, so no DIB was made and the destructor has nothing to hand over.
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(b.ScanLine(1)[4], 77);
}

}  // namespace
