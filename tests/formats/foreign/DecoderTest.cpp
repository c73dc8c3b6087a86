// The packet decoders: each scheme's packets, the Targa packer, and the
// bounds on both sides (a decoder never reads past PackedSize nor writes
// past the room it was given, whatever the bytes say).
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "formats/foreign/GraphicCompression.h"
#include "formats/foreign/GraphicEx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The pointers are local copies, so a caller sees only the bytes in out and the counts in the
// result. Tests that check how far the source moved call Unpack themselves. The unit depends on
// the decoder: a byte for most, a pixel for Targa, a sample for SGI.
TUnpackResult UnpackAll(TDecoder& d, const Bytes& packed, Bytes& out, int64_t units) {
  const uint8_t* s = packed.data();
  uint8_t* t = out.data();
  return d.Unpack(s, t, int64_t(packed.size()), units);
}

TEST(TargaRLE, RunAndSourceAdvance) {
  TTargaRLEDecoder d(24);
  // 130 is 0x80 + 2, a run of 2 + 1 = 3 pixels. The header and one 24-bit pixel make 4 bytes
  // consumed, three copies make 9 produced, and 99 stays unread for the next call.
  const Bytes packed = {130, 1, 2, 3, 99};
  Bytes out(9, 0);
  const uint8_t* s = packed.data();
  uint8_t* t = out.data();
  const auto r = d.Unpack(s, t, int64_t(packed.size()), 3);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(s, packed.data() + 4);
  // Only the source pointer moves; the target stays at the start of the row. The LZ77 decoder
  // differs: it advances both.
  EXPECT_EQ(t, out.data());
  EXPECT_EQ(r.Consumed, 4);
  EXPECT_EQ(r.Produced, 9);
}

TEST(TargaRLE, PacketsCrossingTheRoomCarryIntoTheNextCall) {
  TTargaRLEDecoder d(8);
  // A run of 5 then a raw packet of 4 over two rows of 3 and one of 3.
  const Bytes packed = {0x84, 7, 3, 1, 2, 3, 4};
  Bytes all;
  const uint8_t* s = packed.data();
  const uint8_t* end = packed.data() + packed.size();
  // One decoder must serve all three rows, because it holds the unfinished packet between calls.
  // Row 0 takes three of the five 7s, row 1 the other two and the literal 1, row 2 the literals 2,
  // 3, 4. A new decoder for each row would read a literal as a header.
  for (int row = 0; row < 3; ++row) {
    Bytes out(3, 0);
    uint8_t* t = out.data();
    const auto r = d.Unpack(s, t, end - s, 3);
    EXPECT_EQ(r.Produced, 3);
    all.insert(all.end(), out.begin(), out.end());
  }
  EXPECT_EQ(all, (Bytes{7, 7, 7, 7, 7, 1, 2, 3, 4}));
  EXPECT_EQ(s, end);
}

TEST(TargaRLE, TruncatedDataStopsAndReportsIt) {
  TTargaRLEDecoder d(32);
  const Bytes packed = {3, 1, 2, 3, 4, 5, 6};  // raw packet of 4 pixels, 1.75 present
  Bytes out(16, 0);
  // Header 3 asks for 4 pixels of 4 bytes, but six bytes follow. Only the whole first pixel is
  // written; 5 and 6 are a partial pixel and leave out[4] at zero.
  const auto r = UnpackAll(d, packed, out, 4);
  EXPECT_TRUE(r.Exhausted);
  EXPECT_EQ(r.Produced, 4);
  EXPECT_EQ(out[4], 0);
  // A depth of 12 bits is no whole number of bytes, and the decoder answers it by producing
  // nothing.
  TTargaRLEDecoder bad(12);
  EXPECT_EQ(UnpackAll(bad, packed, out, 4).Produced, 0);
}

Bytes Pack(int depth, const Bytes& pixels) {
  TTargaRLEDecoder d(depth);
  const int ps = (depth + 1) / 8;
  // The worst case is one header for each one-byte pixel, which doubles the data. Pack reports the
  // length really used in stored, and the buffer is cut to that.
  Bytes out(pixels.size() * 2 + 2);
  int stored = 0;
  d.Pack(pixels.data(), out.data(), int(pixels.size()) / ps, stored);
  out.resize(size_t(stored));
  return out;
}

TEST(TargaRLE, PackRules) {
  EXPECT_EQ(Pack(8, {5}), (Bytes{0, 5}));
  // The last pixel gets a packet of its own. {2, 'A', 'B', 'C'} would unpack to the same row, yet
  // it fails here, because the exact bytes are pinned.
  EXPECT_EQ(Pack(8, {'A', 'B', 'C'}), (Bytes{1, 'A', 'B', 0, 'C'}));
  EXPECT_EQ(Pack(8, {'A', 'A', 'A', 'B'}), (Bytes{130, 'A', 0, 'B'}));
  const Bytes equal300(300, 9);
  // A packet holds at most 128 pixels, so 300 = 128 + 128 + 44, with headers 0x80 + 127 = 255
  // twice and 0x80 + 43 = 171.
  EXPECT_EQ(Pack(8, equal300), (Bytes{255, 9, 255, 9, 171, 9}));
  EXPECT_EQ(Pack(24, {1, 2, 3, 1, 2, 3}), (Bytes{129, 1, 2, 3}));
  // Packing and unpacking agree on random rows with runs in every depth.
  std::mt19937 rng(3);
  for (int depth : {8, 16, 24, 32}) {
    const int ps = depth / 8;
    Bytes pixels;
    for (int i = 0; i < 700; ++i) {
      // Just four values make equal neighbours frequent, so runs and raw packets both occur.
      // Adding k makes the bytes within a pixel differ, which exposes a swapped or shifted byte.
      const int v = int(rng() % 4);
      for (int k = 0; k < ps; ++k) pixels.push_back(uint8_t(v * 40 + k));
    }
    const Bytes packed = Pack(depth, pixels);
    TTargaRLEDecoder d(depth);
    Bytes back(pixels.size(), 0);
    const auto r = UnpackAll(d, packed, back, 700);
    EXPECT_EQ(back, pixels) << depth;
    EXPECT_EQ(r.Consumed, int64_t(packed.size()));
  }
}

TEST(PackBits, HeadersAndBounds) {
  TPackbitsRLEDecoder d;
  Bytes out(8, 0);
  // 0x80 does nothing, header 2 copies three literals, and 0xFE (-2) repeats 'z' 1 + 2 = 3 times.
  // That is 1 + 4 + 2 = 7 bytes read and six written, so the last two keep their zeros.
  auto r = UnpackAll(d, {0x80, 2, 'a', 'b', 'c', 0xFE, 'z'}, out, 8);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 'z', 'z', 'z', 0, 0}));
  EXPECT_EQ(r.Consumed, 7);
  Bytes small(2, 0);
  r = UnpackAll(d, {0x81, 'q'}, small, 2);  // a run of 128 into a room of 2
  EXPECT_EQ(small, (Bytes{'q', 'q'}));
  Bytes one(1, 0);
  r = UnpackAll(d, {0x80}, one, 1);  // -128 consumes one byte, writes nothing
  EXPECT_EQ(r.Consumed, 1);
  EXPECT_EQ(r.Produced, 0);
}

TEST(PCX, RunOfZeroConsumesTwoBytes) {
  TPCXRLEDecoder d;
  Bytes out(4, 0);
  // 192 is a run header with count 0: its value 7 must still be read, or it would come out as a
  // literal. 0xC3 then repeats 5 three times, and 9, below 0xC0, stands for itself.
  const auto r = UnpackAll(d, {192, 7, 0xC3, 5, 9}, out, 4);
  EXPECT_EQ(out, (Bytes{5, 5, 5, 9}));
  EXPECT_EQ(r.Consumed, 5);
  Bytes more(4, 0);
  EXPECT_TRUE(UnpackAll(d, {0xC2}, more, 4).Exhausted);
}

TEST(PSP, RunOfZeroConsumesTwoBytes) {
  TPSPRLEDecoder d;
  Bytes out(5, 0);
  // 131 is 128 + 3, a run of three 4s, and 2 announces two literals. Unlike Targa, the count is
  // stored without subtracting one.
  const auto r = UnpackAll(d, {128, 7, 131, 4, 2, 8, 9}, out, 5);
  EXPECT_EQ(out, (Bytes{4, 4, 4, 8, 9}));
  EXPECT_EQ(r.Consumed, 7);
  Bytes tiny(2, 0);
  EXPECT_EQ(UnpackAll(d, {200, 1}, tiny, 2).Produced, 2);
}

TEST(SGIRLE, EightAndSixteenBit) {
  TSGIRLEDecoder d8(8);
  Bytes out(6, 0);
  // The high bit marks literals here, the reverse of Targa: 0x82 copies two bytes and 0x03 repeats
  // 7 three times. The zero ends the row with one byte of room left, so 55 is not consumed and the
  // source does not count as exhausted.
  auto r = UnpackAll(d8, {0x82, 1, 2, 0x03, 7, 0x00, 55}, out, 6);
  EXPECT_EQ(out, (Bytes{1, 2, 7, 7, 7, 0}));
  EXPECT_EQ(r.Consumed, 6);
  EXPECT_FALSE(r.Exhausted);
  TSGIRLEDecoder d16(16);
  Bytes wide(8, 0);
  // Each header is a 16-bit big-endian word with the count in its low byte. The 4 units are
  // samples, hence 8 bytes of output.
  r = UnpackAll(d16, {0x00, 0x81, 0x12, 0x34, 0x00, 0x03, 0xAB, 0xCD, 0x00, 0x00}, wide, 4);
  EXPECT_EQ(wide, (Bytes{0x12, 0x34, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}));
  Bytes room(2, 0);
  r = UnpackAll(d8, {0x7F, 4, 0x00}, room, 2);  // 127 copies into 2
  EXPECT_EQ(room, (Bytes{4, 4}));
}

TEST(CUTRLE, RowEndsAtZeroAndSourcePointsAtTheNextRow) {
  TCUTRLEDecoder d;
  const Bytes packed = {5, 0, 0x83, 9, 2, 1, 2, 0, 4, 0};
  Bytes out(8, 0);
  const uint8_t* s = packed.data();
  uint8_t* t = out.data();
  // The leading 5, 0 gives no pixels. After three 9s only the literal 1 fits into the room of 4,
  // but the decoder reads on to the zero, so s lands on the next row's 4, 0.
  const auto r = d.Unpack(s, t, int64_t(packed.size()), 4);
  EXPECT_EQ(out, (Bytes{9, 9, 9, 1, 0, 0, 0, 0}));  // the fifth pixel finds no room
  EXPECT_EQ(s, packed.data() + 8);
  EXPECT_FALSE(r.Exhausted);
}

TEST(RLARLE, RunsAndLiterals) {
  TRLADecoder d;
  Bytes out(6, 0);
  // The signs are the reverse of PackBits: 2 repeats 8 three times and 0xFE copies two literals.
  // 0x05 asks for six 3s, of which one fits.
  const auto r = UnpackAll(d, {2, 8, 0xFE, 1, 2, 0x05, 3}, out, 6);
  EXPECT_EQ(out, (Bytes{8, 8, 8, 1, 2, 3}));
  EXPECT_EQ(r.Consumed, 7);
}

TEST(LZ77, InflatesAndReportsErrors) {
  Bytes raw(1000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i % 7);
  uLongf n = compressBound(uLong(raw.size()));
  Bytes packed(n);
  compress2(packed.data(), &n, raw.data(), uLong(raw.size()), 6);
  // compress2 takes the room in n and returns the real length there.
  packed.resize(n);
  TLZ77Decoder d(Z_PARTIAL_FLUSH, false);
  d.StartUnpack();
  Bytes out(1000, 0);
  const uint8_t* s = packed.data();
  uint8_t* t = out.data();
  d.Unpack(s, t, int64_t(packed.size()), 1000);
  d.FinishUnpack();
  EXPECT_EQ(out, raw);
  EXPECT_EQ(t, out.data() + 1000);
  EXPECT_EQ(d.LastResult, Z_STREAM_END);
  TLZ77Decoder bad(Z_PARTIAL_FLUSH, false);
  bad.StartUnpack();
  // The low four bits of the first zlib byte must be 8 for deflate; here they are 1, so inflating
  // fails at the header.
  const Bytes junk = {1, 2, 3, 4};
  Bytes o(10);
  UnpackAll(bad, junk, o, 10);
  EXPECT_LT(bad.LastResult, 0);
}

// Random bytes into small rooms: nothing is written past the room nor read
// past the packed size (the guard bytes stay, ASan sees no overrun).
TEST(Decoders, RandomInputStaysInBounds) {
  std::mt19937 rng(11);
  std::vector<std::unique_ptr<TDecoder>> decoders;
  decoders.push_back(std::make_unique<TTargaRLEDecoder>(24));
  decoders.push_back(std::make_unique<TPackbitsRLEDecoder>());
  decoders.push_back(std::make_unique<TPCXRLEDecoder>());
  decoders.push_back(std::make_unique<TSGIRLEDecoder>(8));
  decoders.push_back(std::make_unique<TSGIRLEDecoder>(16));
  decoders.push_back(std::make_unique<TCUTRLEDecoder>());
  decoders.push_back(std::make_unique<TPSPRLEDecoder>());
  decoders.push_back(std::make_unique<TRLADecoder>());
  // Bytes per unit, in the order the decoders were pushed above; a decoder added there needs its
  // entry at the same index.
  const int unitBytes[] = {3, 1, 1, 1, 2, 1, 1, 1};
  for (int round = 0; round < 300; ++round) {
    const size_t n = rng() % 40;
    auto packed = std::make_unique<uint8_t[]>(n + 1);  // exact-size heap block for ASan
    for (size_t i = 0; i < n; ++i) packed[i] = uint8_t(rng());
    // The decoders live through all the rounds, so a packet left pending by one call meets the
    // data and room of the next.
    for (size_t k = 0; k < decoders.size(); ++k) {
      const int units = int(rng() % 10);
      Bytes out(size_t(units * unitBytes[k]) + 4, 0xA5);
      const uint8_t* s = packed.get();
      uint8_t* t = out.data();
      const auto r = decoders[k]->Unpack(s, t, int64_t(n), units);
      EXPECT_LE(r.Consumed, int64_t(n));
      EXPECT_LE(r.Produced, int64_t(units) * unitBytes[k]);
      for (int g = 0; g < 4; ++g) ASSERT_EQ(out[out.size() - 1 - size_t(g)], 0xA5) << k;
    }
  }
}

TEST(UpsampleHalfPlane, InterpolatesInPlace) {
  // One half row [10, 20] in a plane of stride 4 and two rows.
  Bytes plane = {10, 20, 0, 0, 0, 0, 0, 0};
  UpsampleHalfPlane(2, 1, 4, plane);
  EXPECT_EQ(plane, (Bytes{10, 15, 20, 20, 10, 15, 20, 20}));
  Bytes two = {10, 20, 0, 0, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  UpsampleHalfPlane(2, 2, 4, two);
  // Half rows expand to rows 0 and 2. Row 1 is their average, such as (10 + 30) / 2 = 20, and row
  // 3 repeats row 2 because no half row follows. Column 3 repeats column 2 likewise.
  EXPECT_EQ(two, (Bytes{10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 40, 40, 30, 35, 40, 40}));
  Bytes flat(6 * 4, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) flat[size_t(y * 6 + x)] = 77;
  UpsampleHalfPlane(3, 2, 6, flat);
  for (uint8_t v : flat) EXPECT_EQ(v, 77);
  // The plane needs stride 4 times two rows, 8 bytes; with 5 the call must throw before writing
  // past the end.
  Bytes tooSmall(5);
  EXPECT_THROW(UpsampleHalfPlane(2, 1, 4, tooSmall), EInvalidArgument);
}

}  // namespace
