// PNG image data: the inflate loop over IDAT runs, row filters, Adam7, the
// writer's filter choice and IDAT sizes, and round trips of every layout.
#include <gtest/gtest.h>

#include <random>

#include "formats/pngimage.h"
#include "formats/PngTestSupport.h"

using namespace pngtest;

namespace {

// Raw rows (filter byte 0) of random samples for a layout.
Bytes RandomRows(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes raw;
  auto addRows = [&](int64_t columns, int64_t rows) {
    const int64_t n = PngRowBytes(columns, type, depth);
    if (n == 0) return;
    for (int64_t r = 0; r < rows; ++r) {
      raw.push_back(0);
      for (int64_t i = 0; i < n; ++i) raw.push_back(uint8_t(rng()));
    }
  };
  if (!interlace) {
    addRows(w, h);
  } else {
    const int fr[7] = {0, 0, 4, 0, 2, 0, 1}, fc[7] = {0, 4, 0, 2, 0, 1, 0};
    const int rs[7] = {8, 8, 8, 4, 4, 2, 2}, cs[7] = {8, 8, 4, 4, 2, 2, 1};
    for (int p = 0; p < 7; ++p)
      addRows((int64_t(w) + cs[p] - fc[p] - 1) / cs[p], (int64_t(h) + rs[p] - fr[p] - 1) / rs[p]);
  }
  return raw;
}

Bytes PngOf(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace, const Bytes& raw,
            const Bytes& plte = {}) {
  TPngBuilder b;
  b.Chunk("IHDR", Ihdr(w, h, depth, type, interlace));
  if (!plte.empty()) b.Chunk("PLTE", plte);
  return b.Chunk("IDAT", Deflate(raw)).End().Get();
}

// An 8-bit palette image whose raw rows are the given sample rows.
TPNGObject& IndexImage(TPNGObject& png, const std::vector<Bytes>& rows) {
  TBitmap bmp(int(rows[0].size()), int(rows.size()), TPixelFormat::pf8bit);
  for (int y = 0; y < bmp.Height(); ++y) std::copy(rows[size_t(y)].begin(), rows[size_t(y)].end(), bmp.ScanLine(y));
  png.Assign(bmp);
  return png;
}

std::vector<int> FilterBytes(const Bytes& file, size_t rowBytes) {
  const Bytes data = ImageData(file);
  std::vector<int> f;
  for (size_t i = 0; i < data.size(); i += rowBytes + 1) f.push_back(data[i]);
  return f;
}

struct TPlanes {
  std::vector<Bytes> dib, alpha, low;
};

TPlanes PlanesOf(TPNGObject& png) {
  TPlanes p;
  const auto& h = png.HeaderChunk();
  const size_t dibBytes = size_t((int64_t(h.Width) * h.DibBits() + 7) / 8);
  // Padding bits after the last pixel carry nothing.
  const int tailBits = int((int64_t(h.Width) * h.DibBits()) % 8);
  const uint8_t tailMask = tailBits ? uint8_t(0xFF << (8 - tailBits)) : 0xFF;
  for (int y = 0; y < png.Height(); ++y) {
    p.dib.emplace_back(png.PixelRow(y), png.PixelRow(y) + dibBytes);
    p.dib.back().back() &= tailMask;
    if (png.AlphaRow(y)) p.alpha.emplace_back(png.AlphaRow(y), png.AlphaRow(y) + h.Width);
    if (png.LowByteRow(y)) p.low.emplace_back(png.LowByteRow(y), png.LowByteRow(y) + dibBytes);
  }
  return p;
}

}  // namespace

TEST(PngDecode, TwoBitGreyBecomesSixteenGreys) {
  TPNGObject png;
  Load(png, PngOf(4, 1, 2, 0, 0, {0, 0b00011011}));
  EXPECT_EQ(png.HeaderChunk().DibBits(), 4);
  EXPECT_EQ(png.PixelRow(0)[0], 0x05);
  EXPECT_EQ(png.PixelRow(0)[1], 0xAF);
  const TPalette& table = png.HeaderChunk().Image().Palette();
  ASSERT_EQ(table.Count(), 16);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(table[v * 5], RGBQuad(v * 85, v * 85, v * 85));
    EXPECT_EQ(png.ReadPixel(v, 0), RGB(v * 85, v * 85, v * 85));
  }
  // Written back as a 4-bit image with the same greys.
  const Bytes saved = Save(png);
  EXPECT_EQ(ParseChunks(saved)[0].data[8], 4);
  TPNGObject again;
  Load(again, saved);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(again.ReadPixel(v, 0), RGB(v * 85, v * 85, v * 85));

  // Palette indices keep their value.
  TPNGObject pal;
  Load(pal, PngOf(4, 1, 2, 3, 0, {0, 0b00011011}, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
  EXPECT_EQ(pal.PixelRow(0)[0], 0x01);
  EXPECT_EQ(pal.PixelRow(0)[1], 0x23);
}

TEST(PngDecode, UnknownFilterTypeLeavesTheRow) {
  TPNGObject png;
  Load(png, PngOf(3, 2, 8, 0, 0, {7, 10, 20, 30, 1, 5, 5, 5}));
  EXPECT_EQ(Bytes(png.PixelRow(0), png.PixelRow(0) + 3), (Bytes{10, 20, 30}));
  EXPECT_EQ(Bytes(png.PixelRow(1), png.PixelRow(1) + 3), (Bytes{5, 10, 15}));  // Sub
}

TEST(PngDecode, EmptyIdatInsideTheRunDoesNotEndTheData) {
  const Bytes raw = RandomRows(16, 8, 8, 2, 0, 1);
  const Bytes packed = Deflate(raw);
  const size_t half = packed.size() / 2;
  const Bytes file = TPngBuilder()
                         .Chunk("IHDR", Ihdr(16, 8, 8, 2))
                         .Chunk("IDAT", {})
                         .Chunk("IDAT", Bytes(packed.begin(), packed.begin() + long(half)))
                         .Chunk("IDAT", {})
                         .Chunk("IDAT", {})
                         .Chunk("IDAT", Bytes(packed.begin() + long(half), packed.end()))
                         .End()
                         .Get();
  TPNGObject split, whole;
  Load(split, file);
  Load(whole, PngOf(16, 8, 8, 2, 0, raw));
  EXPECT_EQ(PlanesOf(split).dib, PlanesOf(whole).dib);
  EXPECT_EQ(PlanesOf(whole).dib[7][0], raw[7 * 49 + 3]);  // B of the last row's first pixel
}

TEST(PngDecode, StreamEndBeforeTheLastRowStopsWithoutHanging) {
  // The zlib stream ends after two of four rows; bytes after its end are
  // ignored and the rest of the picture stays zero.
  const Bytes raw = {0, 1, 2, 0, 3, 4};
  Bytes packed = Deflate(raw);
  packed.insert(packed.end(), {9, 9, 9, 9, 9});
  TPNGObject png;
  Load(png, TPngBuilder().Chunk("IHDR", Ihdr(2, 4, 8, 0)).Chunk("IDAT", packed).Chunk("IDAT", {1, 2}).End().Get());
  EXPECT_EQ(Bytes(png.PixelRow(1), png.PixelRow(1) + 2), (Bytes{3, 4}));
  EXPECT_EQ(Bytes(png.PixelRow(3), png.PixelRow(3) + 2), (Bytes{0, 0}));
}

TEST(PngDecode, ZlibErrorsAreReported) {
  auto loadError = [](const Bytes& idat) -> std::string {
    TPNGObject png;
    try {
      Load(png, TPngBuilder().Chunk("IHDR", Ihdr(2, 2, 8, 0)).Chunk("IDAT", idat).End().Get());
    } catch (const EPNGZLIBError& e) {
      return e.what();
    }
    return "no error";
  };
  const std::string prefix = "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
  // A preset dictionary (FDICT) is never given: no hang, a clear error.
  EXPECT_EQ(loadError({0x78, 0xBB, 0, 0, 0, 1, 0x63, 0, 0}), prefix + "need dictionary (2)");
  EXPECT_EQ(loadError({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}), prefix + "data error (-3)");
  EXPECT_EQ(loadError({0x12, 0x34, 0, 0}), prefix + "data error (-3)");
}

TEST(PngDecode, DataEndingEarly) {
  const Bytes raw = RandomRows(8, 6, 8, 0, 0, 2);
  const Bytes packed = Deflate(raw, 0);  // stored: the cut falls inside row 3
  const Bytes part(packed.begin(), packed.begin() + 2 + 5 + 9 * 3 + 4);
  // Followed by another chunk: the missing parts are an error, the decoded rows stay.
  TPNGObject png;
  EXPECT_THROW(Load(png, TPngBuilder().Chunk("IHDR", Ihdr(8, 6, 8, 0)).Chunk("IDAT", part).End().Get()),
               EPNGMissingMultipleIDAT);
  EXPECT_EQ(Bytes(png.PixelRow(2), png.PixelRow(2) + 8), Bytes(raw.begin() + 19, raw.begin() + 27));
  EXPECT_EQ(Bytes(png.PixelRow(5), png.PixelRow(5) + 8), Bytes(8, 0));
  // At the end of the file: the reader meets the end.
  EXPECT_THROW(Load(png, TPngBuilder().Chunk("IHDR", Ihdr(8, 6, 8, 0)).Chunk("IDAT", part).Get()),
               EPngUnexpectedEnd);
  // A following chunk that claims too much is not followed.
  Bytes huge = TPngBuilder().Chunk("IHDR", Ihdr(8, 6, 8, 0)).Chunk("IDAT", part).Get();
  PutBE32(huge, 0x7FFFFFFFu);
  huge.insert(huge.end(), {'I', 'D', 'A', 'T', 1, 2, 3, 4});
  EXPECT_THROW(Load(png, huge), EPngUnexpectedEnd);
}

TEST(PngEncode, FilterChoice) {
  // Hand-worked rows: Sub, Up, Paeth, Average, None (one repeat), None (nothing scores).
  const std::vector<Bytes> rows = {{1, 2, 3, 4, 5, 6},  {1, 3, 2, 5, 4, 6}, {11, 0, 10, 1, 2, 9},
                                   {0, 2, 1, 5, 7, 3},  {0, 4, 0, 11, 5, 6}, {11, 5, 4, 0, 6, 1}};
  struct TCase {
    TPngFilterSet set;
    std::vector<int> filters;
  };
  const auto bit = [](TPngFilter f) { return PngFilterBit(f); };
  const std::vector<TCase> cases = {
      {bit(TPngFilter::Sub), {1, 1, 1, 1, 1, 1}},  // the default
      {bit(TPngFilter::Paeth), {4, 4, 4, 4, 4, 4}},
      {bit(TPngFilter::None), {0, 0, 0, 0, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0}},
      {PngAllFilters, {1, 2, 4, 3, 0, 0}},
      // Rows where no allowed filter scores fall back to None.
      {uint8_t(bit(TPngFilter::Sub) | bit(TPngFilter::Up)), {1, 2, 0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.set));
    TPNGObject png;
    IndexImage(png, rows).FilterSet = c.set;
    const Bytes file = Save(png);
    EXPECT_EQ(FilterBytes(file, 6), c.filters);
    TPNGObject back;
    Load(back, file);
    EXPECT_EQ(PlanesOf(back).dib, rows);
  }
  // Rows of fewer than 3 bytes never score.
  TPNGObject narrow;
  IndexImage(narrow, {{1, 2}, {1, 2}, {9, 9}}).FilterSet = PngAllFilters;
  EXPECT_EQ(FilterBytes(Save(narrow), 2), (std::vector<int>{0, 0, 0}));
}

TEST(PngEncode, InterlacedPassesWithoutPixelsWriteNothing) {
  struct TCase {
    uint32_t w, h;
    size_t bytes;
  };
  // 1 x 1: pass 1 only. 3 x 2: passes 1, 4, 6 (one byte each) and 7 (three).
  // 9 x 9: 81 pixels and 19 filter bytes over the seven passes.
  for (const TCase& c : std::vector<TCase>{{1, 1, 2}, {3, 2, 10}, {9, 9, 81 + 19}}) {
    TBitmap bmp(int(c.w), int(c.h), TPixelFormat::pf8bit);
    TPNGObject png;
    png.Assign(bmp);
    png.Interlace = 1;
    const Bytes file = Save(png);
    EXPECT_EQ(ImageData(file).size(), c.bytes) << c.w << " x " << c.h;
    EXPECT_EQ(ParseChunks(file)[0].data[12], 1);
    TPNGObject back;
    Load(back, file);
    EXPECT_EQ(back.Width(), int(c.w));
  }
}

TEST(PngEncode, IdatChunksHoldTheChunkSizeExceptTheLast) {
  TBitmap bmp(500, 400, TPixelFormat::pf8bit);
  std::mt19937 rng(7);
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) bmp.ScanLine(y)[x] = uint8_t(rng());
  for (int32_t size : {100, 65535, 70001}) {
    TPNGObject png;
    png.Assign(bmp);
    png.DeflateLevel = 0;
    png.SetIdatChunkSize(size);
    const int32_t expected = std::max(size, 65535);
    EXPECT_EQ(png.IdatChunkSize(), expected);
    const Bytes file = Save(png);
    std::vector<size_t> sizes;
    for (const auto& c : ParseChunks(file))
      if (c.type == "IDAT") sizes.push_back(c.data.size());
    ASSERT_GE(sizes.size(), 3u);
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], size_t(expected));
    EXPECT_GT(sizes.back(), 0u);
    EXPECT_LE(sizes.back(), size_t(expected));
    EXPECT_EQ(ImageData(file).size(), size_t(501 * 400));
  }
}

TEST(PngRoundTrip, EveryLayoutReadsBackAsWritten) {
  struct TLayout {
    uint8_t type, depth;
  };
  const std::vector<TLayout> layouts = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  unsigned seed = 10;
  for (const TLayout& l : layouts)
    for (uint8_t interlace : {0, 1})
      for (auto [w, h] : {std::pair{13u, 11u}, {1u, 1u}, {33u, 2u}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(l.type) << " depth " << int(l.depth) << " interlace "
                                        << int(interlace) << " " << w << " x " << h);
        Bytes raw = RandomRows(w, h, l.depth, l.type, interlace, ++seed);
        if (l.type == 3 && l.depth == 8)  // indices within the 16-entry palette
          for (uint8_t& b : raw) b &= 0x0F;
        Bytes plte;
        for (int i = 0; i < 16; ++i) plte.insert(plte.end(), {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
        TPNGObject png;
        Load(png, PngOf(w, h, l.depth, l.type, interlace, raw, l.type == 3 ? plte : Bytes{}));
        const TPlanes first = PlanesOf(png);
        // Resave with other settings; the low bytes of 16-bit samples are dropped.
        png.Interlace = uint8_t(1 - interlace);
        png.FilterSet = PngAllFilters;
        TPNGObject back;
        Load(back, Save(png));
        const TPlanes second = PlanesOf(back);
        EXPECT_EQ(second.dib, first.dib);
        EXPECT_EQ(second.alpha, first.alpha);
        ASSERT_EQ(second.low.size(), first.low.size());
        for (const Bytes& row : second.low) EXPECT_EQ(row, Bytes(row.size(), 0));
        if (l.type == 3) {
          EXPECT_EQ(back.Palette(), png.Palette());
        }
      }
}

TEST(PngRoundTrip, GammaGivesBackTheFileSamples) {
  // One row of every sample value, read through gAMA 1.0 and written back.
  Bytes raw = {0};
  for (int i = 0; i < 256; ++i) raw.insert(raw.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i)});
  Bytes g;
  PutBE32(g, 100000);
  const Bytes file = TPngBuilder().Chunk("IHDR", Ihdr(256, 1, 8, 2)).Chunk("gAMA", g).Chunk("IDAT", Deflate(raw)).End().Get();
  TPNGObject png;
  Load(png, file);
  EXPECT_EQ(png.PixelRow(0)[3 * 64 + 2], 136);  // red of pixel 64 as displayed
  std::vector<int> hits(256, 0);
  for (int i = 0; i < 256; ++i) ++hits[png.GammaTable[size_t(i)]];
  png.FilterSet = PngFilterBit(TPngFilter::None);
  const Bytes back = ImageData(Save(png));
  int checked = 0;
  for (int i = 0; i < 256; ++i)
    if (hits[png.GammaTable[size_t(i)]] == 1) {
      EXPECT_EQ(back[size_t(1 + 3 * i)], i) << i;
      ++checked;
    }
  EXPECT_GT(checked, 100);
}

// The image data deflated in parallel blocks is one complete zlib stream
// (uncompress checks its end and its Adler-32) holding exactly the filtered
// rows of the sequential writer, within 1 % of its size, for one- and
// many-row blocks, every level class, every filter set and pixel layout;
// both files read back to the same picture.
TEST(PngEncode, ParallelDeflateGivesTheSequentialImageData) {
  struct Case {
    int w, h;
    TPixelFormat format;
    int level;
    TPngFilterSet filters;
    bool alpha;
  };
  const Case cases[] = {
      {400, 300, TPixelFormat::pf24bit, 6, PngFilterBit(TPngFilter::Sub), false},
      {400, 300, TPixelFormat::pf24bit, 9, PngAllFilters, true},
      {1500, 90, TPixelFormat::pf8bit, 1, PngAllFilters, false},
      {640, 480, TPixelFormat::pf24bit, 0, PngFilterBit(TPngFilter::Paeth), false},
      {50000, 3, TPixelFormat::pf24bit, 6, PngFilterBit(TPngFilter::Up), false},  // a row per block
      {100, 65000, TPixelFormat::pf1bit, 4, PngAllFilters, false},                // 9362 rows a block
      {777, 700, TPixelFormat::pf4bit, 7, PngFilterBit(TPngFilter::Average), false},
  };
  std::mt19937 rng(25);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bpp " << BitsPerPixel(c.format) << " level " << c.level);
    TBitmap bmp(c.w, c.h, c.format);
    // Smooth with grain, so that the filters and matches have work to do.
    for (int y = 0; y < c.h; ++y)
      for (int64_t i = 0; i < bmp.Stride(); ++i)
        bmp.ScanLine(y)[i] = uint8_t((i / 7 + y / 3) % 200 + rng() % 5);
    Bytes files[2];
    for (int parallel = 0; parallel < 2; ++parallel) {
      TPNGObject png;
      png.Assign(bmp);
      if (c.alpha) png.AddAlphaChannel();
      png.DeflateLevel = uint8_t(c.level);
      png.FilterSet = c.filters;
      png.ParallelDeflate = parallel == 1;
      files[parallel] = Save(png);
    }
    Bytes packed[2];
    for (int k = 0; k < 2; ++k)
      for (const auto& chunk : ParseChunks(files[k]))
        if (chunk.type == "IDAT") packed[k].insert(packed[k].end(), chunk.data.begin(), chunk.data.end());
    EXPECT_NE(packed[0], packed[1]);  // the blocks really were cut
    const Bytes expected = ImageData(files[0]);
    Bytes data(expected.size() + 1);
    uLongf n = uLongf(data.size());
    ASSERT_EQ(uncompress(data.data(), &n, packed[1].data(), uLong(packed[1].size())), Z_OK);
    data.resize(n);
    EXPECT_TRUE(data == expected);
    EXPECT_LE(double(packed[1].size()), double(packed[0].size()) * 1.01 + 64);
    TPNGObject back[2];
    for (int k = 0; k < 2; ++k) Load(back[k], files[k]);
    for (int y = 0; y < c.h; ++y) {
      ASSERT_EQ(std::memcmp(back[0].PixelRow(y), back[1].PixelRow(y), size_t(back[0].HeaderChunk().Image().Stride())), 0) << y;
      if (c.alpha) {
        ASSERT_EQ(std::memcmp(back[0].AlphaRow(y), back[1].AlphaRow(y), size_t(c.w)), 0) << y;
      }
    }
  }
}
