// PNG file structure: signature, chunk reading and writing, the errors and
// their texts, the chunk list rules, gamma, transparency and the small
// chunks.
#include <gtest/gtest.h>

#include <cstring>

#include <functional>

#include "formats/pngimage.h"
#include "formats/PngTestSupport.h"

using namespace pngtest;

namespace {

// A valid image of the layout with all-zero samples, and chunks placed
// between IHDR and IDAT.
Bytes MinimalPng(uint32_t w, uint32_t h, uint8_t depth, uint8_t type,
                 const std::vector<std::pair<std::string, Bytes>>& before = {}) {
  // Bytes of one row of packed samples. It is kept as int64_t so that the product with h below is
  // worked out in 64 bits before it is narrowed to size_t.
  const int64_t rowBytes = PngRowBytes(w, type, depth);
  TPngBuilder b;
  b.Chunk("IHDR", Ihdr(w, h, depth, type));
  // The extra chunks keep the caller's order, which matters to the tests: a palette image needs
  // its PLTE passed in here, ahead of any tRNS.
  for (const auto& [name, data] : before) b.Chunk(name, data);
  // A filter byte precedes the samples of a row, hence rowBytes + 1. An 8-bit grey image of 4 x 2
  // gives (4 + 1) x 2 = 10 zero bytes, and filter 0 means unfiltered.
  b.Chunk("IDAT", Deflate(Bytes(size_t((rowBytes + 1) * h), 0)));
  return b.End().Get();
}

// Entry i is (10i, 20 + i, 255 - i), so entries differ in all three channels and an expected
// colour names its entry: entry 0 is (0, 20, 255), entry 1 is (10, 21, 254). The key colours in
// KindAndKeyColour are taken from here.
Bytes Palette(int n) {
  Bytes p;
  for (int i = 0; i < n; ++i) p.insert(p.end(), {uint8_t(10 * i), uint8_t(20 + i), uint8_t(255 - i)});
  return p;
}

// Loads into a fresh object, so no state of an earlier case can influence the result. A class
// derived from E passes too, since EXPECT_THROW catches by reference; the label tells which case
// failed.
template <class E>
void ExpectLoadError(const Bytes& file, const char* what) {
  TPNGObject png;
  EXPECT_THROW(Load(png, file), E) << what;
}

}  // namespace

// Texts are compared byte for byte, with their spelling, quotes and \r\n, so a change to a message
// has to be made here as well.
TEST(PngMessages, AreTheFixedEnglishTexts) {
  // The exceptions are temporaries. Holding std::string rather than const char* copies their texts
  // before they are destroyed at the end of this declaration.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {EPNGInvalidFileHeader().what(),
       "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid "
       "header. This file may be corruped, try obtaining it again."},
      {EPngUnexpectedEnd().what(),
       "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the "
       "file."},
      {EPNGIHDRNotFirst().what(),
       "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not "
       "the first)"},
      {EPngInvalidIHDR().what(),
       "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) "
       "might be corrupted"},
      {EPNGSizeExceeds().what(),
       "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds "
       "the maximum size, which is 65535 pixels length."},
      {EPNGUnknownCompression().what(),
       "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not "
       "be decoded."},
      {EPNGUnknownInterlace().what(),
       "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded."},
      {EPNGInvalidPalette().what(), "The \"Portable Network Graphics\" image contains an invalid palette."},
      {EPNGNoImageData().what(), "This \"Portable Network Graphics\" image contains no data."},
      {EPNGHeaderNotPresent().what(),
       "This operation is not valid because the current image contains no valid header."},
      {EPNGInvalidNewSize().what(), "The new size provided for image resizing is invalid."},
      {EPNGMissingMultipleIDAT().what(),
       "This \"Portable Network Graphics\" image is invalid because it has missing image parts."},
      {EPNGZLIBError(-3).what(),
       "Could not decompress the image because it contains invalid compressed data.\r\n Description: data error "
       "(-3)"},
      {EPNGZLIBError(2).what(),
       "Could not decompress the image because it contains invalid compressed data.\r\n Description: need "
       "dictionary (2)"},
      {PngCannotAssignChunkText, "The chunks must be compatible to be assigned."},
      {PngAddCriticalChunkText,
       "The program tried to add a existent critical chunk to the current image which is not allowed."},
      {PngAddToInvalidImageText, "It's not allowed to add a new chunk because the current image is invalid."},
      {PngNoSuchPaletteEntryText, "There is no such palette entry."},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // Code 0 has no description and yields the bracketed number alone, without a leading blank. The
  // others put the description in front.
  const std::vector<std::pair<int, std::string>> codes = {
      {-6, "incompatible version (-6)"}, {-5, "buffer error (-5)"}, {-4, "insufficient memory (-4)"},
      {-3, "data error (-3)"},           {-2, "stream error (-2)"}, {-1, "file error (-1)"},
      {0, "(0)"},                        {1, "stream end (1)"},     {2, "need dictionary (2)"}};
  for (const auto& [code, text] : codes) EXPECT_EQ(ZlibCodeText(code), text);
}

TEST(PngFile, WritesSignatureChunksAndCrcs) {
  TBitmap bmp(3, 2, TPixelFormat::pf24bit);
  TPNGObject png;
  png.Assign(bmp);
  const Bytes file = Save(png);
  // 8 signature bytes plus the 12 of an empty IEND make 20. Stopping here on a shorter file keeps
  // begin() + 8 and end() - 12 below inside the buffer.
  ASSERT_GE(file.size(), 20u);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 8, Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}.begin()));
  // The empty IEND with its well-known CRC closes the file.
  EXPECT_EQ(Bytes(file.end() - 12, file.end()),
            (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
  for (const auto& c : ParseChunks(file)) EXPECT_TRUE(c.crcOk) << c.type;
  // A 24-bit bitmap carries its colours in the samples, so no PLTE is expected, unlike the 8-bit
  // bitmap in PlacementRulesAndRefusals.
  EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(PngFile, BadFilesRaiseTheirErrors) {
  // The header and image data agree (4 x 2 grey at 8 bits, 10 raw bytes), so a case below fails
  // for the one thing it changes.
  const Bytes ihdr = Ihdr(4, 2, 8, 0);
  const Bytes idat = Deflate(Bytes(10, 0));
  auto withIhdr = [&](const Bytes& header) { return TPngBuilder().Chunk("IHDR", header).Chunk("IDAT", idat).End().Get(); };
  // Patches one byte of the 13-byte IHDR data before the chunk is built. Offset 10 is the
  // compression method and offset 12 the interlace method.
  auto ihdrWith = [&](int index, uint8_t value) {
    Bytes h = ihdr;
    h[size_t(index)] = value;
    return withIhdr(h);
  };

  ExpectLoadError<EPNGInvalidFileHeader>({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, "other signature");
  // Three correct bytes are still reported as a bad header. The unexpected end applies from the
  // point where the whole signature has been read, as the next case shows.
  ExpectLoadError<EPNGInvalidFileHeader>({0x89, 'P', 'N'}, "short signature");
  ExpectLoadError<EPngUnexpectedEnd>(TPngBuilder().Get(), "signature only");
  ExpectLoadError<EPNGIHDRNotFirst>(TPngBuilder().Chunk("gAMA", {0, 0, 0, 1}).Chunk("IHDR", ihdr).End().Get(),
                                    "gAMA first");
  ExpectLoadError<EPngInvalidIHDR>(withIhdr(Bytes(ihdr.begin(), ihdr.end() - 1)), "12-byte IHDR");
  // 65536 is one past the largest side. The next case has the top bit set, which is negative as a
  // signed 32-bit number, and gets the same error.
  ExpectLoadError<EPNGSizeExceeds>(withIhdr(Ihdr(65536, 1, 8, 0)), "width 65536");
  ExpectLoadError<EPNGSizeExceeds>(withIhdr(Ihdr(1, 0x80000000u, 8, 0)), "negative height");
  ExpectLoadError<EPNGUnknownCompression>(ihdrWith(10, 1), "compression 1");
  ExpectLoadError<EPNGUnknownInterlace>(ihdrWith(12, 2), "interlace 2");
  // Layouts without a decoder, and empty pictures.
  ExpectLoadError<EPngInvalidIHDR>(withIhdr(Ihdr(0, 2, 8, 0)), "width 0");
  // PNG allows RGB at 8 and 16 bits and no colour type 5 or depth 3, so these headers are refused
  // although each has the right length.
  ExpectLoadError<EPngInvalidIHDR>(withIhdr(Ihdr(4, 2, 4, 2)), "4-bit RGB");
  ExpectLoadError<EPngInvalidIHDR>(withIhdr(Ihdr(4, 2, 8, 5)), "colour type 5");
  ExpectLoadError<EPngInvalidIHDR>(withIhdr(Ihdr(4, 2, 3, 0)), "3-bit grey");
  // Two separate rules: 4 is not a multiple of 3, while 771 = 257 x 3 is one but makes an entry
  // too many. The tRNS case after them exceeds 256 in the same way.
  ExpectLoadError<EPNGInvalidPalette>(MinimalPng(4, 2, 8, 3, {{"PLTE", Bytes(4, 0)}}), "PLTE of 4 bytes");
  ExpectLoadError<EPNGInvalidPalette>(MinimalPng(4, 2, 8, 3, {{"PLTE", Bytes(771, 0)}}), "PLTE of 257 entries");
  ExpectLoadError<EPNGInvalidPalette>(MinimalPng(4, 2, 8, 3, {{"PLTE", Palette(4)}, {"tRNS", Bytes(257, 0)}}),
                                      "tRNS of 257 bytes");
  ExpectLoadError<EPNGNoImageData>(TPngBuilder().Chunk("IHDR", ihdr).End().Get(), "no IDAT");
  // The decoded-size cap holds before anything is allocated.
  {
    TPNGObject png;
    // Both sides pass the 65535 limit, so the size rule does not apply. At 8 bytes a pixel the
    // picture would need about 34 GB, and that is refused with a different exception class.
    EXPECT_THROW(Load(png, withIhdr(Ihdr(65535, 65535, 16, 6))), EOutOfResources);
  }
}

TEST(PngFile, LengthsPastTheLimitOrTheStreamAreAnUnexpectedEnd) {
  const Bytes good = MinimalPng(4, 2, 8, 0);
  // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so offset 33 is the length
  // field of IDAT.
  const size_t afterIhdr = 8 + 25;
  // Overwrites a big-endian length field in a copy of the good file. A PNG chunk's CRC covers its
  // type and data but not its length, so the stored CRC needs no change.
  auto withLengthAt = [&](size_t offset, uint32_t length) {
    Bytes f = good;
    f[offset] = uint8_t(length >> 24), f[offset + 1] = uint8_t(length >> 16);
    f[offset + 2] = uint8_t(length >> 8), f[offset + 3] = uint8_t(length);
    return f;
  };
  // As signed numbers the first two are negative; the third is the largest length PNG permits, and
  // 1000 is modest but more than the file holds. For IHDR the answer is an unexpected end, not an
  // invalid IHDR, so the length has to be checked against the stream before the 13-byte rule.
  for (uint32_t length : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 1000u}) {
    ExpectLoadError<EPngUnexpectedEnd>(withLengthAt(afterIhdr, length), "IDAT length");
    ExpectLoadError<EPngUnexpectedEnd>(withLengthAt(8, length), "IHDR length");
  }
  // An unknown chunk past the stream is not allocated either.
  Bytes f = TPngBuilder().Chunk("IHDR", Ihdr(4, 2, 8, 0)).Get();
  // The chunk announces almost 2 GiB, but three data bytes follow its type and there is no CRC.
  PutBE32(f, 0x7FFFFFF0u);
  f.insert(f.end(), {'s', 'B', 'I', 'T', 1, 2, 3});
  ExpectLoadError<EPngUnexpectedEnd>(f, "sBIT length");
}

TEST(PngFile, EveryTruncationGivesAClearError) {
  // Includes a palette, a text and a transparency chunk, so the cuts also fall inside those and
  // not just inside IHDR and IDAT.
  const Bytes file = MinimalPng(5, 3, 8, 3, {{"PLTE", Palette(3)}, {"tEXt", {'a', 0, 'b'}}, {"tRNS", {0, 255}}});
  {
    // The whole file has to load first. Otherwise the loop below could pass because of some
    // unrelated error in the test file.
    TPNGObject png;
    ASSERT_NO_THROW(Load(png, file));
  }
  // Runs from the empty file to the one lacking its last byte, so even a cut within the CRC of
  // IEND has to be an error.
  for (size_t n = 0; n < file.size(); ++n) {
    TPNGObject png;
    const Bytes cut(file.begin(), file.begin() + long(n));
    // Exception and its descendants count as a clear error. Anything else thrown leaves this try
    // block and fails the test.
    try {
      Load(png, cut);
      ADD_FAILURE() << "loaded a file cut at " << n;
    } catch (const Exception&) {
    }
    // Whatever was read stays usable: writing it never fails on garbage.
    EXPECT_NO_THROW(Save(png)) << n;
  }
}

TEST(PngFile, FailedLoadKeepsTheChunksReadSoFar) {
  TPNGObject png;
  EXPECT_THROW(Load(png, MinimalPng(4, 2, 8, 3, {{"PLTE", Bytes(5, 0)}})), EPNGInvalidPalette);
  // The bad PLTE is in the list although it raised the error, so a chunk joins the list before its
  // data is accepted. The IDAT behind it was not reached.
  ASSERT_EQ(png.Chunks().Count(), 2);
  EXPECT_EQ(png.Chunks().ItemAt(0)->Name(), "IHDR");
  EXPECT_EQ(png.Chunks().ItemAt(1)->Name(), "PLTE");

  // A tRNS too long for its value buffer is written back as read.
  Bytes longTrns(300);
  // Varying bytes (0, 7, 14 and so on, modulo 256) let the comparison notice a cut, shifted or
  // zero-filled copy, which 300 equal bytes would not.
  for (size_t i = 0; i < longTrns.size(); ++i) longTrns[i] = uint8_t(i * 7);
  EXPECT_THROW(Load(png, MinimalPng(4, 2, 8, 3, {{"PLTE", Palette(4)}, {"tRNS", longTrns}})), EPNGInvalidPalette);
  const auto parsed = ParseChunks(Save(png));
  // IHDR, PLTE and tRNS: the second load replaced the chunks left by the first failure, and the
  // rejected tRNS is still written with all 300 bytes.
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[2].data, longTrns);
}

TEST(PngFile, ADamagedAncillaryChunkIsSkippedADamagedCriticalOneRefused) {
  const Bytes good = MinimalPng(4, 2, 8, 0, {{"tEXt", {'k', 0, 'v'}}});
  // Damages the CRC of the chunk of the given type.
  auto damaged = [&](const char* type) {
    Bytes file = good;
    // Walks the chunks from behind the signature. A chunk takes 12 bytes beside its data (length,
    // type, CRC), so the step is 12 + n and the walk ends when fewer than 12 bytes remain.
    for (size_t i = 8; i + 12 <= file.size();) {
      const uint32_t n = GetBE32(&file[i]);
      // i + 8 + n is the first CRC byte, after the length, type and data. XOR with 0xFF is sure to
      // change it, whatever its value.
      if (std::memcmp(&file[i + 4], type, 4) == 0) file[i + 8 + n] ^= 0xFF;
      i += 12 + n;
    }
    return file;
  };
  TPNGObject png;
  EXPECT_NO_THROW(Load(png, damaged("tEXt")));
  // The load succeeds, but the damaged text must not be in the list, where its content would pass
  // for good data.
  EXPECT_EQ(png.Chunks().FirstOfClass<TChunktEXt>(), nullptr);
  TPNGObject refused;
  EXPECT_THROW(Load(refused, damaged("IHDR")), EPngError);
}

TEST(PngFile, DropsChrmAndSecondIdatRunKeepsUnknownChunks) {
  // One complete image, 4 samples plus a filter byte for 2 rows. The first IDAT run is therefore
  // enough by itself, and the second would be surplus.
  const Bytes rows = Deflate(Bytes(2 * 5, 0));
  const Bytes sbit = {8};
  const Bytes prIv = {1, 2, 3, 0, 250};
  const Bytes file = TPngBuilder()
                         .Chunk("IHDR", Ihdr(4, 2, 8, 0))
                         .Chunk("cHRM", Bytes(32, 7))
                         .Chunk("sBIT", sbit)
                         .Chunk("IDAT", rows)
                         .Chunk("prIv", prIv)
                         .Chunk("IDAT", rows)  // a second run: skipped
                         .End()
                         .Get();
  TPNGObject png;
  Load(png, file);
  const Bytes again = Save(png);
  // The private chunk keeps its place after IDAT. It also separates the two IDAT chunks, which
  // would otherwise form one run.
  EXPECT_EQ(ChunkTypes(again), (std::vector<std::string>{"IHDR", "sBIT", "IDAT", "prIv", "IEND"}));
  const auto parsed = ParseChunks(again);
  EXPECT_EQ(parsed[1].data, sbit);
  EXPECT_EQ(parsed[3].data, prIv);
}

TEST(PngFile, SmallChunksOfOddSizes) {
  struct TCase {
    std::string type;
    Bytes data;
    std::function<void(TPNGObject&)> check;
    // Size of the chunk's data after a load and a save. It differs from the size read where the
    // input was incomplete or too long.
    size_t writtenSize;
  };
  // Expected handling of odd sizes: a tEXt of one or two bytes reads as empty and is written as
  // its separator alone, and "Key" without a separator gains one, 3 + 1 = 4. A tIME or pHYs of the
  // wrong size leaves its fields zero but is written at full size, 7 or 9 bytes.
  const std::vector<TCase> cases = {
      {"tEXt", {'A'}, [](TPNGObject& p) {
         auto* t = p.Chunks().FirstOfClass<TChunktEXt>();
         EXPECT_EQ(t->Keyword, "");
         EXPECT_EQ(t->Text, "");
       }, 1},
      {"tEXt", {'A', 0}, [](TPNGObject& p) { EXPECT_EQ(p.Chunks().FirstOfClass<TChunktEXt>()->Keyword, ""); }, 1},
      {"tEXt", {'K', 'e', 'y'}, [](TPNGObject& p) {
         auto* t = p.Chunks().FirstOfClass<TChunktEXt>();
         EXPECT_EQ(t->Keyword, "Key");
         EXPECT_EQ(t->Text, "");
       }, 4},
      {"tEXt", {'C', 0, 'a', 0, 0xE9}, [](TPNGObject& p) {
         // The first zero ends the keyword and later ones belong to the text. The explicit length
         // 3 is needed, as a plain literal would stop at the embedded zero.
         EXPECT_EQ(p.Chunks().FirstOfClass<TChunktEXt>()->Text, std::string("a\0\xE9", 3));
       }, 5},
      {"tIME", {7, 0xE8, 2, 29}, [](TPNGObject& p) { EXPECT_EQ(p.Chunks().FirstOfClass<TChunktIME>()->Year, 0); }, 7},
      {"tIME", {0x07, 0xE8, 2, 29, 23, 59, 60}, [](TPNGObject& p) {
         // The year is big-endian: 0x07E8 = 2024. Second 60 is kept as it is, since PNG allows it
         // for leap seconds.
         auto* t = p.Chunks().FirstOfClass<TChunktIME>();
         EXPECT_EQ(t->Year, 2024);
         EXPECT_EQ(t->Second, 60);
       }, 7},
      {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1, 9}, [](TPNGObject& p) {
         EXPECT_EQ(p.Chunks().FirstOfClass<TChunkpHYs>()->PPUnitX, 0u);
       }, 9},
      {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0E, 0xC3, 1}, [](TPNGObject& p) {
         auto* c = p.Chunks().FirstOfClass<TChunkpHYs>();
         EXPECT_EQ(c->PPUnitX, 2835u);
         EXPECT_EQ(c->PPUnitY, 3779u);
         EXPECT_EQ(c->UnitType, 1);
       }, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.type + " of " + std::to_string(c.data.size()) + " bytes");
    TPNGObject png;
    Load(png, MinimalPng(2, 2, 8, 0, {{c.type, c.data}}));
    c.check(png);
    // The extra chunk sits between IHDR and IDAT, so it is at index 1 after saving as well.
    const auto parsed = ParseChunks(Save(png));
    ASSERT_EQ(parsed[1].type, c.type);
    EXPECT_EQ(parsed[1].data.size(), c.writtenSize);
  }
}

TEST(PngFile, CompressedText) {
  Bytes z = {'T', 'i', 't', 'l', 'e', 0, 0};
  const Bytes packed = Deflate(Bytes{'h', 'e', 'l', 'l', 'o'});
  z.insert(z.end(), packed.begin(), packed.end());
  TPNGObject png;
  // The second chunk has a proper keyword and method byte but no valid zlib stream behind them.
  // Such a chunk must not fail the load: it keeps its keyword and has an empty text.
  Load(png, MinimalPng(2, 2, 8, 0, {{"zTXt", z}, {"zTXt", {'B', 'a', 'd', 0, 0, 1, 2, 3, 4}}}));
  const TChunkzTXt* first = png.Chunks().FirstOfClass<TChunkzTXt>();
  EXPECT_EQ(first->Keyword, "Title");
  EXPECT_EQ(first->Text, "hello");
  // Index 2, behind IHDR and the first zTXt. FirstOfClass would return the first one again.
  const auto* bad = dynamic_cast<TChunkzTXt*>(png.Chunks().ItemAt(2));
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->Keyword, "Bad");
  EXPECT_EQ(bad->Text, "");

  // Written back: keyword, 0, method 0, deflated text; an empty text is one blank.
  const auto parsed = ParseChunks(Save(png));
  // The deflated text starts after keyword, separator and method byte: 5 + 2 = 7 for "Title", 3 +
  // 2 = 5 for "Bad".
  EXPECT_EQ(Inflate(Bytes(parsed[1].data.begin() + 7, parsed[1].data.end())), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(Inflate(Bytes(parsed[2].data.begin() + 5, parsed[2].data.end())), Bytes{' '});
}

TEST(PngFile, CompressedTextBombIsRefused) {
  Bytes z = {'k', 0, 0};
  const Bytes packed = Deflate(Bytes(size_t(17) << 20, 'x'), 1);  // 17 MiB of text from a few KiB
  z.insert(z.end(), packed.begin(), packed.end());
  TPNGObject png;
  // Going past the limit on inflated text, which has to lie below 17 MiB, costs the chunk its text
  // but does not fail the load.
  Load(png, MinimalPng(2, 2, 8, 0, {{"zTXt", z}}));
  EXPECT_EQ(png.Chunks().FirstOfClass<TChunkzTXt>()->Text, "");
}

TEST(PngGamma, TablesFromTheChunk) {
  // A gAMA chunk stores gamma times 100000 as a big-endian number, so 100000 is 1.0 and 45455 is
  // about 1/2.2.
  auto gama = [](uint32_t g) {
    Bytes b;
    PutBE32(b, g);
    return b;
  };
  TPNGObject png;
  Load(png, MinimalPng(2, 2, 8, 2, {{"gAMA", gama(100000)}}));
  // For gamma 1.0 the expected values follow 255 x (i / 255)^(1/2.2), rounded: 128 gives 186.4,
  // hence 186, and 1 gives 20.5, hence 21. The ends 0 and 255 stay fixed.
  EXPECT_EQ(png.GammaTable[128], 186);
  EXPECT_EQ(png.GammaTable[64], 136);
  EXPECT_EQ(png.GammaTable[1], 21);
  EXPECT_EQ(png.GammaTable[0], 0);
  EXPECT_EQ(png.GammaTable[255], 255);
  // The inverse maps each display value to the last sample that gives it.
  for (int i = 0; i < 256; ++i) {
    // The curve is flat near the top, so neighbouring samples share a value: 254 and 255 both give
    // 255, whose inverse is 255. Going there and back may raise a sample but must not change what
    // it displays as.
    const uint8_t back = png.InverseGammaTable[png.GammaTable[size_t(i)]];
    EXPECT_GE(back, i);
    EXPECT_EQ(png.GammaTable[back], png.GammaTable[size_t(i)]);
  }

  // 2.2 x 0.45455 is 1, so the exponent becomes 1 and the table is the identity.
  Load(png, MinimalPng(2, 2, 8, 2, {{"gAMA", gama(45455)}}));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(png.GammaTable[size_t(i)], i);

  // A chunk of the wrong size carries no gamma, and is still written back.
  Load(png, MinimalPng(2, 2, 8, 2, {{"gAMA", {0, 1, 0x86}}}));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(png.GammaTable[size_t(i)], i);
  EXPECT_EQ(ParseChunks(Save(png))[1].data, (Bytes{0, 1, 0x86}));

  // A new load starts from the identity again.
  Load(png, MinimalPng(2, 2, 8, 2, {{"gAMA", gama(100000)}}));
  // Same object, now without a gAMA chunk. A table left over from the load above would give 21
  // here.
  Load(png, MinimalPng(2, 2, 8, 2));
  EXPECT_EQ(png.GammaTable[1], 1);
}

TEST(PngGamma, AppliesOnlyToWhatFollowsIt) {
  Bytes g;
  PutBE32(g, 100000);
  TPNGObject before, after;
  // The correction is applied while PLTE is read, so chunk order decides: 64 stays 64 when gAMA
  // comes later and becomes 136 when it comes first.
  Load(before, MinimalPng(2, 1, 8, 3, {{"PLTE", {64, 64, 64}}, {"gAMA", g}}));
  Load(after, MinimalPng(2, 1, 8, 3, {{"gAMA", g}, {"PLTE", {64, 64, 64}}}));
  EXPECT_EQ(before.HeaderChunk().Image().Palette()[0], RGBQuad(64, 64, 64));
  EXPECT_EQ(after.HeaderChunk().Image().Palette()[0], RGBQuad(136, 136, 136));
}

TEST(PngTransparency, KindAndKeyColour) {
  struct TCase {
    const char* what;
    uint8_t depth, type;
    Bytes plte, trns;
    TPngTransparencyKind kind;
    TColor key;
  };
  const auto None = TPngTransparencyKind::None, Bit = TPngTransparencyKind::Bit, Partial = TPngTransparencyKind::Partial;
  // Grey and RGB images give the key as two big-endian bytes per sample; palette images give one
  // alpha per entry, and entries beyond the list are opaque. Bit needs at least one clear entry
  // and no half-transparent one. Partial still reports the first clear entry as its colour, or
  // black if there is none. For 2-bit grey, sample 2 becomes 2 x 5 = 10 of 15, displayed as 10 x
  // 17 = 170.
  const std::vector<TCase> cases = {
      {"grey, no tRNS", 8, 0, {}, {}, None, 0},
      {"grey 8", 8, 0, {}, {0, 7}, Bit, RGB(7, 7, 7)},
      {"grey 1", 1, 0, {}, {0, 1}, Bit, RGB(255, 255, 255)},
      // 2-bit samples are held as v x 5 among 16 greys.
      {"grey 2", 2, 0, {}, {0, 2}, Bit, RGB(170, 170, 170)},
      // 16-bit samples keep their high byte.
      {"grey 16", 16, 0, {}, {0x12, 0x34}, Bit, RGB(0x12, 0x12, 0x12)},
      {"RGB 8", 8, 2, {}, {0, 16, 0, 32, 0, 48}, Bit, RGB(16, 32, 48)},
      {"RGB 16", 16, 2, {}, {16, 0xFF, 32, 0xFF, 48, 0xFF}, Bit, RGB(16, 32, 48)},
      {"palette, no tRNS", 8, 3, Palette(3), {}, None, 0},
      {"palette, one clear entry", 8, 3, Palette(3), {255, 0}, Bit, RGB(10, 21, 254)},
      // A single half-transparent entry is alpha, not a key that blanks black.
      {"palette, one half entry", 8, 3, Palette(3), {255, 128, 255}, Partial, clBlack},
      // Several fully transparent entries are keyed out alike.
      {"palette, two clear entries", 8, 3, Palette(3), {0, 0}, Bit, RGB(0, 20, 255)},
      {"palette, a clear and a half entry", 8, 3, Palette(3), {0, 128}, Partial, RGB(0, 20, 255)},
      {"palette, all opaque", 4, 3, Palette(3), {255, 255, 255}, Partial, clBlack},
      {"grey + alpha", 8, 4, {}, {}, Partial, 0},
      {"RGBA", 16, 6, {}, {}, Partial, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, Bytes>> extra;
    // An empty vector stands for an absent chunk. PLTE is added first because the alphas of tRNS
    // refer to its entries.
    if (!c.plte.empty()) extra.push_back({"PLTE", c.plte});
    if (!c.trns.empty()) extra.push_back({"tRNS", c.trns});
    TPNGObject png;
    Load(png, MinimalPng(3, 2, c.depth, c.type, extra));
    EXPECT_EQ(png.TransparencyKind(), c.kind);
    EXPECT_EQ(png.Transparent(), c.kind != None);
    EXPECT_EQ(png.TransparentColor(), c.key);
  }
}

TEST(PngTransparency, TwoBitGreyKeyFollowsTheWidenedSamples) {
  TPNGObject png;
  Load(png, MinimalPng(3, 2, 2, 0, {{"tRNS", {0, 2}}}));
  const Bytes saved = Save(png);
  const auto parsed = ParseChunks(saved);
  // Byte 8 of IHDR is the bit depth. As the samples are multiplied by 5 on widening, the key must
  // be too, 2 x 5 = 10; an unchanged 2 would name another grey in the saved file.
  EXPECT_EQ(parsed[0].data[8], 4);  // written as 4-bit
  EXPECT_EQ(parsed[1].data, (Bytes{0, 10}));
  TPNGObject again;
  Load(again, saved);
  EXPECT_EQ(again.TransparentColor(), RGB(170, 170, 170));
}

TEST(PngChunkList, PlacementRulesAndRefusals) {
  TBitmap bmp(2, 2, TPixelFormat::pf8bit);
  TPNGObject png;
  png.Assign(bmp);
  ASSERT_EQ(ChunkTypes(Save(png)), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  // The chunks are added in an order unlike the final one, so the list below shows placement by
  // type. Texts go directly behind IHDR, which puts the later "Author" before "Comment".
  png.Chunks().AddChunkOfClass<TChunktIME>();
  png.Chunks().AddChunkOfClass<TChunkpHYs>();
  png.Chunks().AddChunkOfClass<TChunktRNS>();
  png.Chunks().AddChunkOfClass<TChunkgAMA>();
  png.AddTextChunk("Comment", "hi");
  png.AddTextChunk("Author", "me");
  std::vector<std::string> names;
  for (int i = 0; i < png.Chunks().Count(); ++i) names.push_back(png.Chunks().ItemAt(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"IHDR", "tEXt", "tEXt", "gAMA", "PLTE", "tRNS", "pHYs", "IDAT",
                                             "tIME", "IEND"}));
  EXPECT_EQ(static_cast<TChunktEXt*>(png.Chunks().ItemAt(1))->Keyword, "Author");

  // Checks the exact message, since the refusals share the class EPngError. An exception of
  // another class escapes and fails the test.
  auto expectRefusal = [](const std::function<void()>& add, const char* text) {
    try {
      add();
      ADD_FAILURE() << "no error";
    } catch (const EPngError& e) {
      EXPECT_STREQ(e.what(), text);
    }
  };
  expectRefusal([&] { png.Chunks().AddChunkOfClass<TChunkIHDR>(); }, PngAddCriticalChunkText);
  expectRefusal([&] { png.Chunks().AddChunkOfClass<TChunkIDAT>(); }, PngAddCriticalChunkText);
  expectRefusal([&] { png.Chunks().AddChunkOfClass<TChunkPLTE>(); }, PngAddCriticalChunkText);
  expectRefusal([&] { png.Chunks().AddChunkOfClass<TChunkIEND>(); }, PngAddCriticalChunkText);
  // gAMA and tRNS are refused as well, because the image already has one of each. The resolution
  // call below fails for the same reason: it would add a second pHYs.
  expectRefusal([&] { png.Chunks().AddChunkOfClass<TChunkgAMA>(); }, PngAddCriticalChunkText);
  expectRefusal([&] { png.Chunks().AddChunkOfClass<TChunktRNS>(); }, PngAddCriticalChunkText);
  expectRefusal([&] { png.SetResolutionDpi(96); }, PngAddCriticalChunkText);
  TPNGObject empty;
  expectRefusal([&] { empty.AddTextChunk("a", "b"); }, PngAddToInvalidImageText);

  // tRNS without PLTE goes before the first IDAT; pHYs without IDAT before IEND.
  TPNGObject rgb;
  rgb.Assign(TBitmap(2, 2, TPixelFormat::pf24bit));
  rgb.Chunks().AddChunkOfClass<TChunktRNS>();
  EXPECT_EQ(ChunkTypes(Save(rgb)), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
  // RemoveItem hands back ownership, and dropping the result destroys the chunk. Without an IDAT
  // to stand before, pHYs has to fall back to the place before IEND.
  rgb.Chunks().RemoveItem(rgb.Chunks().FirstOfClass<TChunkIDAT>());
  rgb.SetResolutionDpi(72);
  EXPECT_EQ(rgb.Chunks().ItemAt(2)->Name(), "pHYs");
  EXPECT_EQ(rgb.Chunks().ItemAt(3)->Name(), "IEND");
}

TEST(PngChunkList, ResolutionInPixelsPerMetre) {
  // Dots per inch divided by 0.0254 and cut, not rounded: 72 gives 2834.6 and is stored as 2834,
  // 96 gives 3779.5 and is stored as 3779.
  for (auto [dpi, perMetre] : {std::pair{72.0, 2834u}, {96.0, 3779u}, {300.0, 11811u}}) {
    TPNGObject png;
    png.Assign(TBitmap(1, 1, TPixelFormat::pf24bit));
    png.SetResolutionDpi(dpi);
    const auto parsed = ParseChunks(Save(png));
    ASSERT_EQ(parsed[1].type, "pHYs");
    Bytes want;
    PutBE32(want, perMetre);
    PutBE32(want, perMetre);
    want.push_back(1);
    EXPECT_EQ(parsed[1].data, want);
  }
}

TEST(PngChunkList, PointerListOperations) {
  TPNGObject png;
  TPNGList& list = png.Chunks();
  // The list owns the chunk and the reference points at the chunk itself, so it stays valid when
  // later insertions move its position.
  TChunk& a = list.Append(std::make_unique<TChunk>(png));
  EXPECT_EQ(list.InsertAt(std::make_unique<TChunk>(png), 1), nullptr);  // at the end: ignored
  TChunk* b = list.InsertAt(std::make_unique<TChunk>(png), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->PositionInList(), 0);
  EXPECT_EQ(a.PositionInList(), 1);
  EXPECT_EQ(list.ItemAt(2), nullptr);
  EXPECT_EQ(list.ItemAt(-1), nullptr);
  // An index outside the list neither replaces nor appends anything, so the count stays at 2.
  list.SetItem(5, std::make_unique<TChunk>(png));
  EXPECT_EQ(list.Count(), 2);
  // The list holds plain chunks and no IHDR, so there is no header to return.
  EXPECT_EQ(a.OwnerHeader(), nullptr);
  // Ownership passes to taken, which keeps a alive for the checks that follow. Removing it again
  // finds nothing and returns null.
  std::unique_ptr<TChunk> taken = list.RemoveItem(&a);
  EXPECT_EQ(taken.get(), &a);
  EXPECT_EQ(taken->PositionInList(), -1);
  EXPECT_EQ(list.RemoveItem(&a), nullptr);
  // SetCount can shorten the list but not lengthen it: 5 leaves the one remaining chunk, 0 removes
  // it. After that b must not be used.
  list.SetCount(5);
  EXPECT_EQ(list.Count(), 1);
  list.SetCount(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(png.HeaderChunk(), EPNGHeaderNotPresent);
  EXPECT_FALSE(png.HasHeader());
}

TEST(PngChunkList, CopyFromAcrossClassesIsRefusedForTheCoreChunks) {
  TPNGObject png;
  TChunk plain(png);
  TChunkIHDR ihdr(png);
  TChunkPLTE plte(png);
  TChunkgAMA gama(png);
  TChunktEXt text(png);
  // These three read fields of their own class, so a source of another class is refused, even a
  // plain TChunk. The text chunk below accepts one.
  EXPECT_THROW(ihdr.CopyFrom(plain), EPngError);
  EXPECT_THROW(plte.CopyFrom(ihdr), EPngError);
  EXPECT_THROW(gama.CopyFrom(plte), EPngError);
  EXPECT_NO_THROW(text.CopyFrom(plain));
}

TEST(PngObject, AddAlphaChannel) {
  TPNGObject rgb;
  rgb.Assign(TBitmap(3, 2, TPixelFormat::pf24bit));
  rgb.AddAlphaChannel();
  EXPECT_EQ(rgb.HeaderChunk().ColorType, 6);
  ASSERT_NE(rgb.AlphaRow(1), nullptr);
  // The last pixel of the last row: the new channel has to be opaque right to the end, so the
  // picture looks as before.
  EXPECT_EQ(rgb.AlphaRow(1)[2], 255);
  EXPECT_EQ(rgb.TransparencyKind(), TPngTransparencyKind::Partial);

  TPNGObject pal;
  pal.Assign(TBitmap(3, 2, TPixelFormat::pf4bit));
  pal.AddAlphaChannel();
  const auto* trns = pal.Chunks().FirstOfClass<TChunktRNS>();
  ASSERT_NE(trns, nullptr);
  // A palette image gets its alpha per entry rather than per pixel: 16 opaque values for the 16
  // colours of 4 bits. Hence there is no alpha row to return.
  EXPECT_EQ(trns->Data(), Bytes(16, 255));
  EXPECT_FALSE(trns->BitTransparency);
  EXPECT_EQ(pal.AlphaRow(0), nullptr);

  // Grey + alpha exists only at 8 and 16 bits: low depths are widened.
  TPNGObject grey;
  // A filter byte, then four 2-bit samples per row: 0, 1, 2, 3 and 3, 2, 1, 0. Widened to 8 bits
  // they are multiplied by 85, giving 0, 85, 170 and 255.
  Bytes raw = {0, 0b00011011, 0, 0b11100100};
  Load(grey, TPngBuilder().Chunk("IHDR", Ihdr(4, 2, 2, 0)).Chunk("IDAT", Deflate(raw)).End().Get());
  grey.AddAlphaChannel();
  EXPECT_EQ(grey.HeaderChunk().ColorType, 4);
  EXPECT_EQ(grey.HeaderChunk().BitDepth, 8);
  EXPECT_EQ(grey.ReadPixel(1, 0), RGB(85, 85, 85));
  EXPECT_EQ(grey.ReadPixel(0, 1), RGB(255, 255, 255));
  // Restricts saving to the unfiltered form. With another filter the stored bytes would be
  // differences, and the literal rows below, grey and alpha in pairs after a 0, would not match.
  grey.FilterSet = PngFilterBit(TPngFilter::None);
  EXPECT_EQ(ImageData(Save(grey)),
            (Bytes{0, 0, 255, 85, 255, 170, 255, 255, 255, 0, 255, 255, 170, 255, 85, 255, 0, 255}));
}
