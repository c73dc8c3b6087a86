// The PNG object as a graphic: assignments from and to bitmaps, copying,
// resizing, drawing with the key colour, pixel access and the clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <random>

#include "formats/pngimage.h"
#include "formats/PngTestSupport.h"
#include "platform/graphics/Canvas.h"

using namespace pngtest;

namespace {

// Fills raw bytes, not pixels, so each format gets arbitrary samples. The fixed seed makes every
// run test the same picture, and a failure can be repeated.
TBitmap RandomBitmap(int w, int h, TPixelFormat format, unsigned seed) {
  TBitmap bmp(w, h, format);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bmp.ScanLine(y);
    // The loop covers the whole stride, so row padding and the spare byte of 32-bit pixels hold
    // noise too. Results therefore have to be compared by colour, not by raw rows.
    for (int64_t i = 0; i < bmp.Stride(); ++i) row[i] = uint8_t(rng());
  }
  return bmp;
}

// Compares through GetPixelColor, so the two bitmaps may differ in pixel format. The sizes come
// first because the loops take their bounds from a alone. An ASSERT here leaves only this helper:
// the calling test goes on.
void ExpectSameColours(const TBitmap& a, const TBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      ASSERT_EQ(a.GetPixelColor(x, y), b.GetPixelColor(x, y)) << x << "," << y;
}

TBitmap Filled(int w, int h, TColor c) {
  TBitmap bmp(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmp.SetPixelColor(x, y, c);
  return bmp;
}

// A PNG object read back from what it wrote.
void Reload(TPNGObject& png) {
  // The file is complete before Load replaces the contents of the same object. Checks after a
  // Reload thus see what was written, not what was left in memory.
  const Bytes file = Save(png);
  Load(png, file);
}

}  // namespace

// Bitmaps of up to 8 bits stay palette pictures (colour type 3) at their own depth; the deeper
// ones become 8-bit RGB (type 2). Each case is checked in the object, in the chunks of the file,
// and again after loading.
TEST(PngAssign, FromBitmapsOfEveryFormat) {
  struct TCase {
    TPixelFormat format;
    uint8_t type, depth;
    TPixelFormat target;
  };
  const std::vector<TCase> cases = {
      {TPixelFormat::pf1bit, 3, 1, TPixelFormat::pf1bit},   {TPixelFormat::pf4bit, 3, 4, TPixelFormat::pf4bit},
      {TPixelFormat::pf8bit, 3, 8, TPixelFormat::pf8bit},   {TPixelFormat::pf15bit, 2, 8, TPixelFormat::pf24bit},
      {TPixelFormat::pf16bit, 2, 8, TPixelFormat::pf24bit}, {TPixelFormat::pf24bit, 2, 8, TPixelFormat::pf24bit},
      {TPixelFormat::pf32bit, 2, 8, TPixelFormat::pf24bit},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(BitsPerPixel(c.format));
    const TBitmap source = RandomBitmap(13, 7, c.format, unsigned(c.format) + 3);
    TPNGObject png;
    png.Assign(source);
    EXPECT_EQ(png.HeaderChunk().ColorType, c.type);
    EXPECT_EQ(png.HeaderChunk().BitDepth, c.depth);
    EXPECT_FALSE(png.Transparent());
    const Bytes file = Save(png);
    const std::vector<std::string> plain = {"IHDR", "IDAT", "IEND"}, paletted = {"IHDR", "PLTE", "IDAT", "IEND"};
    // The whole chunk list is compared in order, so an unwanted extra chunk, such as a tRNS for an
    // opaque bitmap, fails as well.
    EXPECT_EQ(ChunkTypes(file), c.type == 3 ? paletted : plain);
    if (c.type == 3) {
      // PLTE takes three bytes an entry and is expected to hold all 2^depth entries: 3 << 1 = 6
      // bytes, 3 << 4 = 48, 3 << 8 = 768.
      EXPECT_EQ(ParseChunks(file)[1].data.size(), size_t(3 << c.depth));
    }
    Load(png, file);
    EXPECT_EQ(png.TargetPixelFormat(), c.target);
    TBitmap back;
    png.AssignTo(back);
    EXPECT_EQ(back.PixelFormat(), c.target);
    // The 15-, 16- and 32-bit sources come back as 24-bit, so only the colours can match, not the
    // rows.
    ExpectSameColours(back, source);
  }
}

TEST(PngAssign, TransparentBitmapsGetAKey) {
  // Key entry 5 of an 8-bit bitmap: entries 0-4 opaque, 5 clear.
  TBitmap pal = RandomBitmap(4, 3, TPixelFormat::pf8bit, 1);
  const TColor key = QuadToColor(pal.Palette()[5]);
  // The random pixels need not include index 5, so one is set by hand. The checks on the bitmap
  // handed back rely on it at (1, 1).
  pal.SetPixelIndex(1, 1, 5);
  pal.SetTransparentColor(key);
  pal.SetTransparent(true);
  TPNGObject png;
  png.Assign(pal);
  const Bytes file = Save(png);
  EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
  // tRNS holds one alpha byte for each palette entry from 0 on and may stop early; entries past
  // its end count as opaque. Six bytes are enough to clear entry 5.
  EXPECT_EQ(ParseChunks(file)[2].data, (Bytes{255, 255, 255, 255, 255, 0}));
  Load(png, file);
  EXPECT_EQ(png.TransparencyKind(), TPngTransparencyKind::Bit);
  EXPECT_EQ(png.TransparentColor(), key);
  // Handed to a bitmap, the key pixels keep the key colour.
  TBitmap back;
  png.AssignTo(back);
  EXPECT_TRUE(back.Transparent());
  EXPECT_EQ(back.TransparentColor(), key);
  EXPECT_EQ(back.GetPixelColor(1, 1), key);

  TBitmap rgb = Filled(3, 2, RGB(1, 2, 3));
  rgb.SetTransparentColor(RGB(1, 2, 3));
  rgb.SetTransparent(true);
  // The object still holds the palette picture here, so this also shows that Assign replaces the
  // old chunks and key.
  png.Assign(rgb);
  // Without a PLTE the tRNS is chunk 1. For RGB it holds the key as three 16-bit big-endian
  // samples, hence a zero before each of 1, 2 and 3.
  EXPECT_EQ(ParseChunks(Save(png))[1].data, (Bytes{0, 1, 0, 2, 0, 3}));
  EXPECT_EQ(png.TransparentColor(), RGB(1, 2, 3));

  // A key that no palette entry has keys out nothing.
  TBitmap mono(3, 2, TPixelFormat::pf1bit);
  mono.SetTransparentColor(RGB(9, 9, 9));
  mono.SetTransparent(true);
  png.Assign(mono);
  Reload(png);
  // A tRNS is still present, but its single entry is opaque. With no clear entry in it the kind
  // reads as Partial, not Bit.
  EXPECT_EQ(png.TransparencyKind(), TPngTransparencyKind::Partial);
  EXPECT_EQ(png.Chunks().FirstOfClass<TChunktRNS>()->Data(), Bytes{255});
}

TEST(PngAssign, ToBitmapAndPaint) {
  TPNGObject png;
  TBitmap dest;
  // The two calls report an empty object differently: AssignTo with a conversion error,
  // PaintToBitmap with the missing header.
  EXPECT_THROW(png.AssignTo(dest), EConvertError);
  EXPECT_THROW(png.PaintToBitmap(dest, TPixelFormat::pf24bit), EPNGHeaderNotPresent);

  // RGBA: the colours only; the alpha is reached through AlphaRow.
  Bytes raw = {0, 10, 20, 30, 40, 50, 60, 70, 80};
  // The first 0 is the row's filter type (none). The pixels that follow are 10, 20, 30 with alpha
  // 40 and 50, 60, 70 with alpha 80.
  Load(png, TPngBuilder().Chunk("IHDR", Ihdr(2, 1, 8, 6)).Chunk("IDAT", Deflate(raw)).End().Get());
  EXPECT_EQ(png.DibPixelFormat(), TPixelFormat::pf24bit);
  png.AssignTo(dest);
  EXPECT_EQ(dest.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(dest.GetPixelColor(0, 0), RGB(10, 20, 30));
  EXPECT_FALSE(dest.Transparent());
  EXPECT_EQ(png.AlphaRow(0)[1], 80);
  png.PaintToBitmap(dest, TPixelFormat::pf32bit);
  EXPECT_EQ(dest.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(dest.GetPixelColor(1, 0), RGB(50, 60, 70));

  // 8-bit grey becomes 24 bits, 4-bit grey 4 bits.
  Load(png, TPngBuilder().Chunk("IHDR", Ihdr(2, 1, 8, 0)).Chunk("IDAT", Deflate({0, 7, 200})).End().Get());
  EXPECT_EQ(png.TargetPixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(png.DibPixelFormat(), TPixelFormat::pf8bit);
  png.AssignTo(dest);
  EXPECT_EQ(dest.GetPixelColor(1, 0), RGB(200, 200, 200));
  // Two 4-bit samples share the byte 0x3C, the left pixel in the high half. Sample 3 of 15 scales
  // to 3 * 17 = 51.
  Load(png, TPngBuilder().Chunk("IHDR", Ihdr(2, 1, 4, 0)).Chunk("IDAT", Deflate({0, 0x3C})).End().Get());
  png.AssignTo(dest);
  EXPECT_EQ(dest.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(dest.GetPixelColor(0, 0), RGB(51, 51, 51));
}

TEST(PngCopy, CopiesChunksAndSettingsNotGamma) {
  Bytes g;
  PutBE32(g, 100000);
  const Bytes file = TPngBuilder()
                         .Chunk("IHDR", Ihdr(3, 2, 8, 2))
                         .Chunk("gAMA", g)
                         .Chunk("tEXt", {'k', 0, 'v'})
                         .Chunk("IDAT", Deflate({0, 64, 64, 64, 1, 1, 1, 2, 2, 2, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9}))
                         .Chunk("zzZz", {1, 2, 3})
                         .End()
                         .Get();
  TPNGObject source;
  Load(source, file);
  source.Interlace = 1;
  source.DeflateLevel = 3;
  source.FilterSet = PngAllFilters;
  source.SetIdatChunkSize(80000);
  TPNGObject copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Interlace, 1);
  EXPECT_EQ(copy.DeflateLevel, 3);
  EXPECT_EQ(copy.FilterSet, PngAllFilters);
  EXPECT_EQ(copy.IdatChunkSize(), 80000);
  // The copy's table leaves 64 as it is, although the source was loaded with a gAMA chunk. The
  // chunk itself is copied, as the loop below checks, and the pixels must still read the same in
  // both objects.
  EXPECT_EQ(copy.GammaTable[64], 64);
  // The loop indexes both lists with one counter, so a difference in count has to stop the test
  // here.
  ASSERT_EQ(copy.Chunks().Count(), source.Chunks().Count());
  for (int i = 0; i < copy.Chunks().Count(); ++i) {
    EXPECT_EQ(copy.Chunks().ItemAt(i)->Name(), source.Chunks().ItemAt(i)->Name());
    EXPECT_EQ(copy.Chunks().ItemAt(i)->Data(), source.Chunks().ItemAt(i)->Data());
    const TChunk& a = *copy.Chunks().ItemAt(i);
    const TChunk& b = *source.Chunks().ItemAt(i);
    // typeid is given the chunks themselves, since on the pointers it would yield TChunk* for
    // both. A copy must keep the class of each chunk, or FirstOfClass would no longer find it.
    EXPECT_EQ(typeid(a), typeid(b));
  }
  EXPECT_EQ(copy.ReadPixel(0, 0), source.ReadPixel(0, 0));
  EXPECT_EQ(copy.Chunks().FirstOfClass<TChunktEXt>()->Text, "v");

  copy.Assign(copy);  // no change
  // IHDR, gAMA, tEXt, IDAT, zzZz and IEND: assigning an object to itself must not clear the chunks
  // it is about to copy.
  EXPECT_EQ(copy.Chunks().Count(), 6);
  TPNGObject other;
  source.AssignTo(other);
  EXPECT_EQ(other.Width(), 3);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.Width(), 0);
}

TEST(PngResize, KeepsTheTopLeft) {
  // RGBA: new pixels zero, new alpha opaque.
  Bytes raw = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 9, 9, 9, 8, 8, 8, 8};
  TPNGObject png;
  Load(png, TPngBuilder().Chunk("IHDR", Ihdr(2, 2, 8, 6)).Chunk("IDAT", Deflate(raw)).End().Get());
  // Grows both ways at once: column 2 and rows 2 and 3 are new, while the old 2 x 2 block stays at
  // the top left with its alpha.
  png.Resize(3, 4);
  EXPECT_EQ(png.Width(), 3);
  EXPECT_EQ(png.Height(), 4);
  EXPECT_EQ(png.ReadPixel(1, 0), RGB(5, 6, 7));
  EXPECT_EQ(png.ReadPixel(2, 0), 0);
  EXPECT_EQ(png.ReadPixel(0, 3), 0);
  EXPECT_EQ(png.AlphaRow(0)[1], 8);
  EXPECT_EQ(png.AlphaRow(3)[2], 255);
  // Writing and loading again shows that the header and the row data agree on the new size.
  Reload(png);
  EXPECT_EQ(png.Width(), 3);
  EXPECT_EQ(png.ReadPixel(0, 1), RGB(9, 9, 9));
  png.SetWidth(1);
  png.SetHeight(1);
  EXPECT_EQ(png.ReadPixel(0, 0), RGB(1, 2, 3));
  EXPECT_THROW(png.Resize(0, 5), EPNGInvalidNewSize);
  EXPECT_THROW(png.Resize(5, -1), EPNGInvalidNewSize);
  TPNGObject empty;
  EXPECT_THROW(empty.Resize(2, 2), EPNGHeaderNotPresent);

  // 1-bit rows keep whole pixels only: bits after the old width are zero.
  TPNGObject mono;
  Load(mono, TPngBuilder().Chunk("IHDR", Ihdr(5, 1, 1, 0)).Chunk("IDAT", Deflate({0, 0xFF})).End().Get());
  // The file byte 0xFF has eight bits set, but only five belong to the picture. Growing to 12
  // pixels would expose the other three, so they are cleared: 11111000 is 0xF8.
  mono.Resize(12, 1);
  EXPECT_EQ(mono.PixelRow(0)[0], 0xF8);
  EXPECT_EQ(mono.PixelRow(0)[1], 0x00);

  // The low-byte plane of 16-bit samples follows the rows.
  TPNGObject deep;
  Load(deep, TPngBuilder().Chunk("IHDR", Ihdr(2, 1, 16, 0)).Chunk("IDAT", Deflate({0, 1, 2, 3, 4})).End().Get());
  // The samples are 0x0102 and 0x0304. PixelRow holds the high bytes 1 and 3, LowByteRow the low
  // bytes 2 and 4, and both planes must grow together.
  deep.Resize(3, 2);
  EXPECT_EQ(deep.PixelRow(0)[1], 3);
  EXPECT_EQ(deep.LowByteRow(0)[1], 4);
  EXPECT_EQ(deep.LowByteRow(1)[0], 0);
}

TEST(PngDraw, KeyColourLeavesTheDestination) {
  TBitmap src = Filled(3, 2, RGB(200, 0, 0));
  src.SetPixelColor(1, 0, RGB(0, 255, 0));  // the key
  src.SetPixelColor(2, 1, RGB(0, 0, 9));
  src.SetTransparentColor(RGB(0, 255, 0));
  src.SetTransparent(true);
  TPNGObject png;
  png.Assign(src);

  TBitmap dest = Filled(8, 5, RGB(7, 7, 7));
  // The rectangle is 3 x 2, the picture's own size, so source (x, y) lands on (x + 1, y + 1).
  // Right and bottom are exclusive, which leaves (4, 2) untouched.
  png.Draw(dest.Canvas(), Rect(1, 1, 4, 3));
  EXPECT_EQ(dest.GetPixelColor(0, 0), RGB(7, 7, 7));
  EXPECT_EQ(dest.GetPixelColor(1, 1), RGB(200, 0, 0));
  EXPECT_EQ(dest.GetPixelColor(2, 1), RGB(7, 7, 7));  // key pixel
  EXPECT_EQ(dest.GetPixelColor(3, 2), RGB(0, 0, 9));
  EXPECT_EQ(dest.GetPixelColor(4, 2), RGB(7, 7, 7));

  // Stretched twice, mirrored, and partly outside the destination.
  TBitmap big = Filled(8, 5, RGB(7, 7, 7));
  // Six by four is twice the size, so each source pixel covers 2 x 2. Only columns 6 and 7 lie on
  // the canvas, and both come from source column 0.
  png.Draw(big.Canvas(), Rect(6, 0, 12, 4));
  EXPECT_EQ(big.GetPixelColor(6, 0), RGB(200, 0, 0));
  EXPECT_EQ(big.GetPixelColor(7, 1), RGB(200, 0, 0));
  TBitmap mirror = Filled(3, 2, RGB(7, 7, 7));
  // Left and right are swapped, and so are top and bottom, so the picture is turned over both
  // ways. Source (2, 1) lands on (0, 0), and the key pixel (1, 0) on (1, 1).
  png.Draw(mirror.Canvas(), Rect(3, 2, 0, 0));
  EXPECT_EQ(mirror.GetPixelColor(0, 0), RGB(0, 0, 9));
  EXPECT_EQ(mirror.GetPixelColor(1, 1), RGB(7, 7, 7));
  // A rectangle wholly off the canvas, then one of zero width: both calls only have to return
  // without an error.
  png.Draw(mirror.Canvas(), Rect(-100, -100, -50, -50));
  png.Draw(mirror.Canvas(), Rect(1, 1, 1, 5));

  // The canvas clip rectangle limits the drawing.
  TBitmap clipped = Filled(3, 2, RGB(7, 7, 7));
  // Only column 0 may change. Without the clip, (2, 1) would become RGB(0, 0, 9).
  clipped.Canvas().SetClipRect(Rect(0, 0, 1, 2));
  png.Draw(clipped.Canvas(), Rect(0, 0, 3, 2));
  EXPECT_EQ(clipped.GetPixelColor(0, 0), RGB(200, 0, 0));
  EXPECT_EQ(clipped.GetPixelColor(2, 1), RGB(7, 7, 7));
}

TEST(PngDraw, AlphaIsNotUsedAndPalettesResolve) {
  TPNGObject png;
  Load(png, TPngBuilder().Chunk("IHDR", Ihdr(1, 1, 8, 6)).Chunk("IDAT", Deflate({0, 10, 20, 30, 0})).End().Get());
  TBitmap dest = Filled(1, 1, RGB(7, 7, 7));
  png.Draw(dest.Canvas(), Rect(0, 0, 1, 1));
  // The pixel has alpha 0 and still covers the destination in full.
  EXPECT_EQ(dest.GetPixelColor(0, 0), RGB(10, 20, 30));

  // A 4-bit palette picture onto a 24-bit and onto an 8-bit destination.
  TPNGObject pal;
  Load(pal, TPngBuilder()
                .Chunk("IHDR", Ihdr(2, 1, 4, 3))
                .Chunk("PLTE", {255, 0, 0, 0, 0, 255})
                .Chunk("IDAT", Deflate({0, 0x10}))
                .End()
                .Get());
  TBitmap rgb = Filled(2, 1, clBlack);
  // The byte 0x10 holds index 1, then index 0, so blue comes out to the left of red.
  pal.Draw(rgb.Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(rgb.GetPixelColor(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(rgb.GetPixelColor(1, 0), RGB(255, 0, 0));
  TBitmap indexed(2, 1, TPixelFormat::pf8bit);
  int changes = 0;
  indexed.OnChange = [&](TBitmap&) { ++changes; };
  pal.Draw(indexed.Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(indexed.GetPixelColor(0, 0), RGB(0, 0, 255));
  // One Draw raises one change event, not one for each pixel.
  EXPECT_EQ(changes, 1);

  TPNGObject empty;
  // Drawing an empty object is no error, unlike reading its pixels; the red pixel from the earlier
  // draw stays.
  empty.Draw(rgb.Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(rgb.GetPixelColor(1, 0), RGB(255, 0, 0));
}

TEST(PngPixels, ReadAndWrite) {
  // A palette image with gamma 1.0: reads pass the file entry through the table.
  Bytes g;
  PutBE32(g, 100000);
  TPNGObject pal;
  Load(pal, TPngBuilder()
                .Chunk("IHDR", Ihdr(3, 1, 8, 3))
                .Chunk("gAMA", g)
                .Chunk("PLTE", {64, 0, 255, 1, 1, 1})
                .Chunk("IDAT", Deflate({0, 0, 1, 2}))
                .End()
                .Get());
  // The table turns 64 into 136 and leaves the end values 0 and 255 alone.
  EXPECT_EQ(pal.ReadPixel(0, 0), RGB(136, 0, 255));
  EXPECT_EQ(pal.ReadPixel(-1, 0), 0);
  EXPECT_EQ(pal.ReadPixel(3, 0), 0);
  // The palette has two entries and pixel 2 holds index 2. The try block is used because
  // EXPECT_THROW could not check the text of the message.
  try {
    pal.ReadPixel(2, 0);
    ADD_FAILURE() << "no error for an index past the palette";
  } catch (const EPngError& e) {
    EXPECT_STREQ(e.what(), "There is no such palette entry.");
  }
  // Writing picks among the palette's own entries.
  pal.WritePixel(2, 0, RGB(130, 0, 250));
  EXPECT_EQ(pal.PixelRow(0)[2], 0);
  pal.WritePixel(5, 0, clWhite);  // outside: nothing

  // Each raw row holds a filter byte and two pixels. Pixel 0 must read as at0; write goes into
  // pixel 1, which must read as readBack after a reload.
  struct TCase {
    uint8_t depth, type;
    Bytes raw;
    TColor at0;
    TColor write;
    TColor readBack;
  };
  // Written colours are reduced to what the format can hold. In 4-bit grey 70 becomes sample 4,
  // read back as 4 * 17 = 68. Grey with alpha takes the red sample, 40 of (40, 50, 60), while
  // plain 8-bit grey makes 6 of (5, 6, 7).
  const std::vector<TCase> cases = {
      {1, 0, {0, 0x80}, clWhite, RGB(100, 100, 100), clBlack},
      {4, 0, {0, 0x30}, RGB(51, 51, 51), RGB(70, 70, 70), RGB(68, 68, 68)},
      {8, 0, {0, 77, 0}, RGB(77, 77, 77), RGB(5, 6, 7), RGB(6, 6, 6)},
      {16, 0, {0, 0x12, 0x34, 0, 0}, RGB(0x12, 0x12, 0x12), RGB(200, 200, 201), RGB(200, 200, 200)},
      {8, 4, {0, 77, 9, 0, 0}, RGB(77, 77, 77), RGB(40, 50, 60), RGB(40, 40, 40)},
      {8, 2, {0, 1, 2, 3, 0, 0, 0}, RGB(1, 2, 3), RGB(40, 50, 60), RGB(40, 50, 60)},
      {16, 6, {0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RGB(1, 2, 3), RGB(4, 5, 6), RGB(4, 5, 6)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << int(c.depth));
    TPNGObject png;
    Load(png, TPngBuilder().Chunk("IHDR", Ihdr(2, 1, c.depth, c.type)).Chunk("IDAT", Deflate(c.raw)).End().Get());
    EXPECT_EQ(png.ReadPixel(0, 0), c.at0);
    png.WritePixel(1, 0, c.write);
    Reload(png);
    EXPECT_EQ(png.ReadPixel(1, 0), c.readBack);
    // Pixel 0 must survive the write beside it, which matters most at 1 and 4 bits, where both
    // pixels share a byte.
    EXPECT_EQ(png.ReadPixel(0, 0), c.at0);
  }
  TPNGObject none;
  EXPECT_THROW(none.ReadPixel(0, 0), EPNGHeaderNotPresent);
  EXPECT_THROW(none.WritePixel(0, 0, 0), EPNGHeaderNotPresent);
  EXPECT_THROW(none.Palette(), EPNGHeaderNotPresent);
}

TEST(PngPalette, SetPaletteReachesTheFile) {
  TPNGObject png;
  png.Assign(TBitmap(2, 2, TPixelFormat::pf1bit));
  EXPECT_EQ(png.Palette().Count(), 2);
  png.SetPalette(TPalette({RGBQuad(1, 2, 3), RGBQuad(4, 5, 6)}));
  EXPECT_EQ(png.HeaderChunk().Image().Palette()[1], RGBQuad(4, 5, 6));
  const auto parsed = ParseChunks(Save(png));
  // The new entries have to reach both the image and the PLTE chunk, where they stand in red,
  // green, blue order.
  EXPECT_EQ(parsed[1].data, (Bytes{1, 2, 3, 4, 5, 6}));
  // RGB pictures have no palette to change.
  TPNGObject rgb;
  rgb.Assign(TBitmap(1, 1, TPixelFormat::pf24bit));
  // The call is ignored without an error, and Palette then returns an empty palette; it throws
  // only when there is no header.
  rgb.SetPalette(TPalette({RGBQuad(1, 2, 3)}));
  EXPECT_TRUE(rgb.Palette().Empty());
}

TEST(PngClipboard, RoundTripThroughTheSystemClipboard) {
  TBitmap src = Filled(3, 2, RGB(10, 20, 30));
  src.SetPixelColor(2, 1, RGB(0, 255, 0));
  src.SetTransparentColor(RGB(0, 255, 0));
  src.SetTransparent(true);
  TPNGObject png;
  png.Assign(src);
  // The clipboard receives a plain picture, so the key colour does not survive the trip: what is
  // pasted below is opaque RGB.
  png.SaveToClipboardFormat();
  const QImage image = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(image.pixelColor(0, 0).red(), 10);
  EXPECT_EQ(image.pixelColor(0, 0).blue(), 30);
  // The key pixel shows the new bitmap's white background.
  EXPECT_EQ(image.pixelColor(2, 1).rgb() & 0xFFFFFF, 0xFFFFFFu);

  TPNGObject pasted;
  pasted.LoadFromClipboardFormat();
  EXPECT_EQ(pasted.HeaderChunk().ColorType, 2);
  EXPECT_FALSE(pasted.Transparent());
  EXPECT_EQ(pasted.ReadPixel(1, 0), RGB(10, 20, 30));
  EXPECT_EQ(pasted.ReadPixel(2, 1), clWhite);

  // With no image on the clipboard, loading has to throw, even into an object that already holds a
  // picture.
  QGuiApplication::clipboard()->clear();
  EXPECT_THROW(pasted.LoadFromClipboardFormat(), EInvalidGraphic);
}
