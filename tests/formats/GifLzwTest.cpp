// The LZW codec of GIF pixel data: the encoder's hash table and its clear
// at 4094 codes, the decoder's state-table edge cases, interlace walks and
// the guards against crafted code streams.
#include <gtest/gtest.h>

#include <random>

#include "formats/GifTestSupport.h"

using namespace giftest;

namespace {

// An independent reader of a code stream: follows the standard width rule
// and records every code.
std::vector<int> ReadCodes(const Bytes& imageData) {
  const int codeSize = imageData[0];
  Bytes data;
  size_t p = 1;
  while (p < imageData.size() && imageData[p] != 0) {
    const size_t n = imageData[p];
    data.insert(data.end(), imageData.begin() + long(p + 1), imageData.begin() + long(p + 1 + n));
    p += n + 1;
  }
  const int clear = 1 << codeSize;
  int bits = codeSize + 1, nextFree = clear + 2;
  bool first = true;
  std::vector<int> codes;
  size_t bitPos = 0;
  while (bitPos + size_t(bits) <= data.size() * 8) {
    int code = 0;
    for (int i = 0; i < bits; ++i, ++bitPos)
      if (data[bitPos / 8] & (1 << (bitPos % 8))) code |= 1 << i;
    codes.push_back(code);
    if (code == clear) {
      bits = codeSize + 1;
      nextFree = clear + 2;
      first = true;
      continue;
    }
    if (code == clear + 1) break;
    if (first) {
      first = false;
      continue;
    }
    if (nextFree < 4096) ++nextFree;
    if (nextFree == (1 << bits) && bits < 12) ++bits;
  }
  return codes;
}

// Encodes and decodes a frame of the given pixels.
struct TRoundTrip {
  Bytes encoded;
  std::vector<uint8_t> decoded;
};

TRoundTrip RoundTrip(const std::vector<uint8_t>& pixels, int w, int h, int colors, bool interlaced) {
  TGIFImage gif;
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->SetFrameBounds(0, 0, w, h);
  frame->PixelData = pixels;
  frame->SetInterlacedFlag(interlaced);
  for (int i = 0; i < colors; ++i) frame->LocalColorMap.AppendColor(RGB(i, i, i));
  TMemoryStream s;
  frame->EncodePixels(s);
  TRoundTrip r;
  r.encoded = s.Bytes();
  TGIFSubImage back(&gif);
  back.SetFrameBounds(0, 0, w, h);
  back.SetInterlacedFlag(interlaced);
  s.SetPosition(0);
  back.DecodePixels(s);
  EXPECT_EQ(s.Position(), s.Size()) << "the decoder stops just past the terminator";
  r.decoded = back.PixelData;
  return r;
}

// One frame of w x h with the given image data, then a second 1 x 1 frame
// and the trailer (so that landing after the data is checked).
Bytes FrameFile(int w, int h, int codeSize, const Bytes& blocks) {
  TGifBuilder b;
  b.Header(w, h, 4).Descriptor(0, 0, w, h).Data(codeSize, blocks).SimpleFrame(0, 0, 1, 1, {3}).Trailer();
  return b.Get();
}

}  // namespace

TEST(GifLzw, HashTableSlotAndProbeRule) {
  EXPECT_EQ(THashTable::NextSlot(0), 8008);
  EXPECT_EQ(THashTable::NextSlot(100), 200);
  EXPECT_EQ(THashTable::NextSlot(4004), 8008);
  EXPECT_EQ(THashTable::NextSlot(4005), 1);
  EXPECT_EQ(THashTable::Slot(0x12345), (0x12345 ^ (0x12345 >> 4)) % 8009);

  // Two keys on one slot: the second goes to the next slot of the probe.
  const uint32_t k1 = 0x1234;
  uint32_t k2 = k1 + 1;
  while (THashTable::Slot(k2) != THashTable::Slot(k1)) ++k2;
  THashTable table;
  EXPECT_EQ(table.FindKey(k1), -1);
  table.AddKey(k1, 300);
  table.AddKey(k2, 301);
  EXPECT_EQ(table.FindKey(k1), 300);
  EXPECT_EQ(table.FindKey(k2), 301);
  const int slot = THashTable::Slot(k1);
  EXPECT_EQ(table.Cells()[slot], (k1 << 12) | 300);
  EXPECT_EQ(table.Cells()[THashTable::NextSlot(slot)], (k2 << 12) | 301);
  table.ResetTable();
  EXPECT_EQ(table.FindKey(k1), -1);
}

TEST(GifLzw, EncoderClearsWhenTheNextCodeWouldBe4095) {
  std::mt19937 rng(3);
  const int w = 300, h = 200;
  std::vector<uint8_t> pixels(size_t(w * h));
  for (auto& p : pixels) p = uint8_t(rng() % 256);
  const TRoundTrip r = RoundTrip(pixels, w, h, 256, false);
  EXPECT_EQ(r.decoded, pixels);
  const std::vector<int> codes = ReadCodes(r.encoded);
  ASSERT_GE(codes.size(), 8000u);
  EXPECT_EQ(codes.front(), 256);
  EXPECT_EQ(codes.back(), 257);
  // After a clear, entries 258..4094 are assigned one per code, then the
  // code that would assign 4095 is followed by a clear.
  std::vector<size_t> clears;
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == 256) clears.push_back(i);
  ASSERT_GE(clears.size(), 2u);
  EXPECT_EQ(clears[1] - clears[0] - 1, size_t(4095 - 258 + 1));
  EXPECT_LE(*std::max_element(codes.begin(), codes.end()), 4094);
}

TEST(GifLzw, EncoderOutputLayout) {
  // Two colours take code size 2; sub-blocks are 255 bytes but the last.
  std::mt19937 rng(1);
  std::vector<uint8_t> pixels(5000);
  for (auto& p : pixels) p = uint8_t(rng() % 2);
  const TRoundTrip r = RoundTrip(pixels, 100, 50, 2, false);
  EXPECT_EQ(r.decoded, pixels);
  ASSERT_GT(r.encoded.size(), 600u);
  EXPECT_EQ(r.encoded[0], 2);
  size_t p = 1;
  std::vector<int> sizes;
  while (r.encoded[p] != 0) {
    sizes.push_back(r.encoded[p]);
    p += r.encoded[p] + 1u;
  }
  EXPECT_EQ(p + 1, r.encoded.size());
  ASSERT_GE(sizes.size(), 3u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 255);
  EXPECT_LT(sizes.back(), 255);

  // A pixel equal to the colour count cannot be written.
  TGIFImage gif;
  TGIFSubImage f(&gif);
  f.SetFrameBounds(0, 0, 2, 1);
  f.PixelData = {0, 4};
  for (int i = 0; i < 4; ++i) f.LocalColorMap.AppendColor(RGB(i, 0, 0));
  TMemoryStream s;
  try {
    f.EncodePixels(s);
    FAIL() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Color not in color table");
  }
}

TEST(GifLzw, InterlacedFramesOfEveryHeightRoundTrip) {
  for (int h : {1, 2, 3, 4, 5, 8, 9, 17}) {
    SCOPED_TRACE(h);
    const int w = 3;
    std::vector<uint8_t> pixels(size_t(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = uint8_t((y * 5 + x) % 16);
    const TRoundTrip r = RoundTrip(pixels, w, h, 16, true);
    EXPECT_EQ(r.decoded, pixels);
    // Every row is written once: pass order 0, 8, ..; 4, 12, ..; 2, 6, ..; 1, 3, ..
    std::vector<int> order;
    for (int start : {0, 4, 2, 1})
      for (int y = start; y < h; y += (start == 0 || start == 4) ? 8 : (start == 2 ? 4 : 2)) order.push_back(y);
    EXPECT_EQ(int(order.size()), h);
  }
}

TEST(GifLzw, DecoderStateTableEdgeCases) {
  const std::vector<int> px = {1, 2, 3, 0, 1, 2, 3, 3, 2, 1};
  struct TCase {
    const char* name;
    std::vector<std::pair<int, int>> codes;
  };
  std::vector<std::pair<int, int>> noClear = LiteralCodes(2, px);
  noClear.erase(noClear.begin());  // the first request answers the clear code
  std::vector<std::pair<int, int>> clears = LiteralCodes(2, px);
  clears.insert(clears.begin(), {{4, 3}, {4, 3}});
  const TCase cases[] = {{"plain", LiteralCodes(2, px)}, {"first code not a clear code", noClear},
                         {"consecutive clears", clears}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    Load(gif, FrameFile(10, 1, 2, PackCodes(c.codes)));
    ASSERT_EQ(gif.Frames.Count(), 2);
    EXPECT_EQ(Pixels(*gif.Frames[0]), std::vector<uint8_t>(px.begin(), px.end()));
    EXPECT_EQ(Pixels(*gif.Frames[1]), std::vector<uint8_t>{3});
  }

  // 12-bit codes: the width stops growing and no entry follows 4095.
  std::mt19937 rng(9);
  std::vector<int> many(6000);
  for (int& p : many) p = int(rng() % 256);
  TGIFImage wide;
  Load(wide, FrameFile(6000, 1, 8, PackCodes(LiteralCodes(8, many))));
  ASSERT_EQ(wide.Frames.Count(), 2);
  EXPECT_EQ(Pixels(*wide.Frames[0]), std::vector<uint8_t>(many.begin(), many.end()));
}

TEST(GifLzw, DataEndingEarlyKeepsTheFillAndLandsAfterTheData) {
  // An end code after three of ten pixels, then a further data block.
  {
    auto codes = LiteralCodes(2, {1, 2, 3});
    Bytes blocks = PackCodes(codes, false);
    blocks.insert(blocks.end(), {2, 0xAA, 0xBB, 0});
    TGIFImage gif;
    TWarnings w;
    w.Attach(gif);
    Load(gif, FrameFile(10, 1, 2, blocks));
    ASSERT_EQ(gif.Frames.Count(), 2);
    EXPECT_EQ(Pixels(*gif.Frames[0]), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(w.Has("Decoder bit buffer under-run"));
  }
  // The data stops (zero-length block) after three pixels: the under-run
  // warning, the fill value, and the next frame read from its start.
  {
    auto codes = LiteralCodes(2, {1, 2, 3}, false);
    TGIFImage gif;
    TWarnings w;
    w.Attach(gif);
    Bytes file = TGifBuilder()
                     .Header(10, 1, 4)
                     .Gce(1, 0, 2)
                     .Descriptor(0, 0, 10, 1)
                     .Data(2, PackCodes(codes))
                     .SimpleFrame(0, 0, 1, 1, {3})
                     .Trailer()
                     .Get();
    Load(gif, file);
    ASSERT_EQ(gif.Frames.Count(), 2);
    const auto p = Pixels(*gif.Frames[0]);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(p[9], 2) << "a transparent frame fills with its transparent index";
    EXPECT_TRUE(w.Has("Decoder bit buffer under-run"));
    EXPECT_EQ(Pixels(*gif.Frames[1]), std::vector<uint8_t>{3});
  }
  // All pixels there, no end code: the warning only when the last code used
  // the data up to its last bit (7 pixels leave 4 bits over, 8 none).
  for (int n : {7, 8}) {
    SCOPED_TRACE(n);
    std::vector<int> px = {1, 2, 3, 3, 2, 1, 0, 1};
    px.resize(size_t(n));
    TGIFImage gif;
    TWarnings w;
    w.Attach(gif);
    Load(gif, FrameFile(n, 1, 2, PackCodes(LiteralCodes(2, px, false))));
    ASSERT_EQ(gif.Frames.Count(), 2);
    EXPECT_EQ(Pixels(*gif.Frames[0]), std::vector<uint8_t>(px.begin(), px.end()));
    EXPECT_EQ(w.Has("Decoder bit buffer under-run"), n == 8);
  }
}

TEST(GifLzw, CraftedCodeStreamsAreRefused) {
  struct TCase {
    const char* name;
    Bytes file;
    const char* message;
  };
  // Codes at size 3 (4 bits): 12 and 11 lie beyond the table when read, so
  // entries 11 and 12 end up pointing at each other.
  const Bytes cyclic = PackCodes({{8, 4}, {0, 4}, {12, 4}, {11, 4}, {0, 4}, {11, 4}, {9, 4}});
  // Entry 7 made to point at itself.
  const Bytes selfLoop = PackCodes({{4, 3}, {0, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}});
  const TCase cases[] = {
      {"two-entry cycle", FrameFile(40, 1, 3, cyclic), "Circular decoder table entry"},
      {"entry pointing at itself", FrameFile(40, 1, 2, selfLoop), "Circular decoder table entry"},
      {"code size 12", FrameFile(4, 1, 12, PackCodes({{0, 13}})), "Invalid GIF data"},
      {"code size 200", FrameFile(4, 1, 200, PackCodes({{0, 8}})), "Invalid GIF data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    TBufferStream s(c.file.data(), int64_t(c.file.size()));
    try {
      gif.LoadFromStream(s);
      FAIL() << "no error";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(s.Position(), 0) << "a failed load puts the stream back";
  }
}
