// The Targa reader and writer on files made here: every depth and origin,
// raw and packed, the colour map cases, the written header, and truncated
// files.
#include <gtest/gtest.h>

#include "formats/foreign/TargaGraphic.h"
#include "formats/foreign/ForeignTestSupport.h"

using namespace foreigntest;

namespace {

// Builds Targa files byte by byte, or saves generated bitmaps, and checks what the reader and
// writer make of them. Reading cases start from the 18-byte header made here and append ID bytes,
// colour map and pixels in file order. Writing cases go from Bitmap through Save, then check
// single bytes or load the result back. Header leaves the map's first entry and both image origins
// at 0.
Bytes Header(int mapType, int type, int mapLength, int entrySize, int w, int h, int depth, int descriptor,
             int idLength = 0) {
  Bytes b = {uint8_t(idLength), uint8_t(mapType), uint8_t(type)};
  Le16(b, 0);
  Le16(b, mapLength);
  b.push_back(uint8_t(entrySize));
  Le16(b, 0);
  Le16(b, 0);
  Le16(b, w);
  Le16(b, h);
  b.push_back(uint8_t(depth));
  b.push_back(uint8_t(descriptor));
  return b;
}

TBitmap Bitmap(int w, int h, TPixelFormat f) {
  TBitmap b(w, h, f);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    const int64_t n = BytesPerScanline(w, b.BitsPerPixel());
    // y * 5 % 4 equals y % 4, so each row starts one step of 60 on from the row above, wrapping
    // after four, and swapped rows show up. Byte 4 of row 1 is (1 + 5) % 4 * 60 + 1 = 121.
    for (int64_t i = 0; i < n; ++i) row[i] = uint8_t((i / 3 + y * 5) % 4 * 60 + i % 3);  // runs and variety
  }
  if (f == TPixelFormat::pf8bit) {
    std::vector<TRGBQuad> e(256);
    for (int i = 0; i < 256; ++i) e[i] = RGBQuad(i, 255 - i, i / 2);
    b.SetPalette(TPalette(e));
  }
  return b;
}

Bytes Save(TTargaGraphic& t, bool rle) {
  TMemoryStream s;
  t.WriteTarga(s, rle);
  return s.Bytes();
}

TEST(Targa, ReadsTrueColourBottomUpAndTopDown) {
  // 2 x 2, first file row (1,2,3),(4,5,6), second (7,8,9),(10,11,12) as B, G, R.
  for (int descriptor : {0, 0x20}) {
    Bytes f = Header(0, 2, 0, 0, 2, 2, 24, descriptor);
    for (int i = 1; i <= 12; ++i) f.push_back(uint8_t(i));
    TTargaGraphic t;
    Load(t, f);
    ASSERT_EQ(t.PixelFormat(), TPixelFormat::pf24bit);
    // Bit 0x20 of the descriptor means top row first; without it the first row of the file belongs
    // at the bottom, in ScanLine(1).
    const int firstRow = descriptor ? 0 : 1;
    EXPECT_EQ(t.ScanLine(firstRow)[0], 1) << descriptor;
    EXPECT_EQ(t.ScanLine(1 - firstRow)[3], 10) << descriptor;
  }
}

TEST(Targa, ColourMapsAndGreyImages) {
  // Mapped, 24-bit map of two entries.
  Bytes f = Header(1, 1, 2, 24, 2, 1, 8, 0x20);
  Append(f, Bytes{10, 20, 30, 40, 50, 60});  // B, G, R
  Append(f, Bytes{1, 0});
  TTargaGraphic t;
  Load(t, f);
  EXPECT_EQ(t.GetPixelColor(0, 0), RGB(60, 50, 40));
  EXPECT_EQ(t.GetPixelColor(1, 0), RGB(30, 20, 10));
  // 16-bit map entries: red 31 -> 248.
  Bytes g = Header(1, 1, 1, 16, 1, 1, 8, 0x20);
  // 31 << 10 is 0x7C00, full red. A map entry widens it to 31 * 8 = 248, while the 15-bit pixels
  // of the next test come out as 255.
  Le16(g, 31 << 10);
  g.push_back(0);
  Load(t, g);
  EXPECT_EQ(t.GetPixelColor(0, 0), RGB(248, 0, 0));
  // A true-colour image with a map: the map is consumed before the pixels.
  Bytes h = Header(1, 2, 3, 24, 1, 1, 24, 0x20);
  Append(h, Bytes(9, 0xEE));
  Append(h, Bytes{1, 2, 3});
  Load(t, h);
  EXPECT_EQ(t.GetPixelColor(0, 0), RGB(3, 2, 1));
  // Grey (type 3) gets a 256-step ramp, and a map it carries is skipped.
  Bytes grey = Header(1, 3, 2, 24, 2, 1, 8, 0x20, 3);
  // The ID bytes come straight after the header, then 2 * 3 map bytes, then the pixels; skipping
  // either part by a wrong length would turn filler into pixels.
  Append(grey, Bytes{'a', 'b', 'c'});
  Append(grey, Bytes(6, 0xEE));
  Append(grey, Bytes{0, 200});
  Load(t, grey);
  ASSERT_EQ(t.Palette().Count(), 256);
  EXPECT_EQ(t.GetPixelColor(1, 0), RGB(200, 200, 200));
}

TEST(Targa, FifteenBitReadsTwoBytesPerPixelRawAndPacked) {
  // 15 / 8 rounds down to 1, so a byte count taken that way would misread these two-byte pixels.
  Bytes raw = Header(0, 2, 0, 0, 2, 1, 15, 0x20);
  Le16(raw, 0x801F);  // attribute bit set, blue 31
  Le16(raw, 0x7C00);
  Bytes packed = Header(0, 10, 0, 0, 2, 1, 15, 0x20);
  // A packet byte below 0x80 announces literal pixels, one more than its value: 1 means two pixels
  // follow.
  Append(packed, Bytes{1});
  Le16(packed, 0x801F);
  Le16(packed, 0x7C00);
  for (const Bytes& f : {raw, packed}) {
    TTargaGraphic t;
    Load(t, f);
    ASSERT_EQ(t.PixelFormat(), TPixelFormat::pf15bit);
    EXPECT_EQ(t.GetPixelColor(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(t.GetPixelColor(1, 0), RGB(255, 0, 0));
  }
}

TEST(Targa, PacketsMayRunAcrossRows) {
  // One run of 4 pixels covering both rows of a 2 x 2 image.
  Bytes f = Header(0, 10, 0, 0, 2, 2, 24, 0x20);
  // 0x83 is the run bit 0x80 plus 3, which stands for 3 + 1 = 4 copies of one B, G, R pixel.
  Append(f, Bytes{0x83, 1, 2, 3});
  TTargaGraphic t;
  Load(t, f);
  EXPECT_EQ(t.GetPixelColor(1, 1), RGB(3, 2, 1));
}

TEST(Targa, WriterHeaderAndSizes) {
  TTargaGraphic t;
  t.Assign(Bitmap(7, 5, TPixelFormat::pf8bit));
  const Bytes raw8 = Save(t, false);
  // 18 header bytes, 256 map entries of 3 bytes and 35 pixels make 821; rows carry no padding.
  ASSERT_EQ(raw8.size(), 18u + 768 + 7 * 5);
  EXPECT_EQ(raw8[1], 1);
  EXPECT_EQ(raw8[2], 1);
  EXPECT_EQ(raw8[5] | raw8[6] << 8, 256);
  EXPECT_EQ(raw8[7], 24);
  EXPECT_EQ(raw8[17], 0x20);
  t.Assign(Bitmap(7, 5, TPixelFormat::pf24bit));
  const Bytes raw24 = Save(t, true);
  EXPECT_EQ(raw24[1], 0);
  EXPECT_EQ(raw24[2], 10);
  // No map: every map field is 0.
  EXPECT_EQ(Bytes(raw24.begin() + 3, raw24.begin() + 8), Bytes(5, 0));
  EXPECT_EQ(raw24[16], 24);
  EXPECT_EQ(raw24[17], 0x20);
  t.Assign(Bitmap(3, 2, TPixelFormat::pf32bit));
  // 0x28 joins the top-down bit 0x20 with 8, the number of alpha bits per pixel.
  EXPECT_EQ(Save(t, false)[17], 0x28);
  TTargaGraphic empty;
  EXPECT_TRUE(Save(empty, true).empty());
}

TEST(Targa, WrittenFilesReadBackExactly) {
  for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                         TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    for (bool rle : {false, true}) {
      TTargaGraphic t;
      // A packet holds at most 128 pixels, so a row of 300 cannot fit into fewer than three.
      t.Assign(Bitmap(300, 4, f));
      const Bytes file = Save(t, rle);
      TTargaGraphic back;
      Load(back, file);
      // 5-6-5 pictures are written as 5-5-5.
      TBitmap expected;
      expected.Assign(t);
      if (f == TPixelFormat::pf16bit) expected.SetPixelFormat(TPixelFormat::pf15bit);
      EXPECT_EQ(Rgba(back), Rgba(expected)) << int(f) << " rle " << rle;
    }
  }
}

TEST(Targa, ReadsFromTheMiddleOfAStream) {
  TTargaGraphic t;
  t.Assign(Bitmap(5, 3, TPixelFormat::pf24bit));
  Bytes file(37, 0xAB);
  Append(file, Save(t, true));
  TBufferStream s(file.data(), int64_t(file.size()));
  // Reading starts at 37, so the reader must count its file offsets from there and not from the
  // stream's start.
  s.SetPosition(37);
  TTargaGraphic back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.StartPosition, 37);
  EXPECT_EQ(Rgba(back), Rgba(t));
  EXPECT_EQ(s.Position(), int64_t(file.size()));  // just after the consumed bytes
}

TEST(Targa, RefusalsAndTruncation) {
  TTargaGraphic t;
  EXPECT_THROW(Load(t, Header(0, 2, 0, 0, 0, 3, 24, 0)), EInvalidGraphic);    // width 0
  EXPECT_THROW(Load(t, Header(0, 2, 0, 0, 2, 2, 12, 0)), EInvalidGraphic);    // depth 12
  EXPECT_THROW(Load(t, Header(0, 0, 0, 0, 2, 2, 24, 0)), EInvalidGraphic);    // no image data
  EXPECT_THROW(Load(t, Header(1, 1, 4, 8, 2, 2, 8, 0)), EInvalidGraphic);     // map entries of 8 bits
  try {
    Load(t, Header(0, 2, 0, 0, 0, 3, 24, 0));
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected Targa image format.");
  }
  TTargaGraphic src;
  src.Assign(Bitmap(9, 4, TPixelFormat::pf8bit));
  for (bool rle : {false, true}) {
    const Bytes file = Save(src, rle);
    // Every proper prefix must fail, from the empty file to the one missing its last byte, so the
    // writer may not add bytes that the reader does not need.
    for (size_t cut = 0; cut < file.size(); ++cut) {
      const Bytes part(file.begin(), file.begin() + long(cut));
      TTargaGraphic g;
      EXPECT_THROW(Load(g, part), Exception) << "rle " << rle << " cut " << cut;
    }
  }
}

TEST(Targa, ProbeAndSafeSave) {
  TTargaGraphic t;
  t.Assign(Bitmap(4, 4, TPixelFormat::pf24bit));
  Bytes f = Save(t, true);
  TBufferStream s(f.data(), int64_t(f.size()));
  EXPECT_TRUE(TTargaGraphic::CanReadStream(s));
  // Probing must leave the stream where it was, so that it can be loaded afterwards.
  EXPECT_EQ(s.Position(), 0);
  Bytes bad = f;
  bad[16] = 12;
  TBufferStream b(bad.data(), int64_t(bad.size()));
  EXPECT_FALSE(TTargaGraphic::CanReadStream(b));
  const auto dir = OutputDir("targa_save");
  t.SaveToFile(dir / "a.tga", false);
  EXPECT_EQ(ReadFile(dir / "a.tga").size(), 18u + 4 * 4 * 3);
  EXPECT_TRUE(TGraphicExGraphic::CanReadFile<TTargaGraphic>(dir / "a.tga"));
}

}  // namespace
