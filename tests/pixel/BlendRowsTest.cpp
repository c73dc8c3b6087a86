// The row forms of the blend functions against the per-pixel functions and
// mixes they replace, over every colour the hue modes can meet and every
// byte the mixes can: on whichever instruction set is active (the suite
// runs again with lower sets forced).
#include "pixel/BlendRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "pixel/BlendModes.h"
#include "pixel/InstructionSet.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

TPixel24 PixelAt(const std::vector<uint8_t>& row, size_t i) { return {row[3 * i], row[3 * i + 1], row[3 * i + 2]}; }

// The function of Mode on one pair, as the per-pixel operations compute it.
TPixel24 Plain(int Mode, const TPixel24& S, const TPixel24& D) {
  return blend_detail::WithBlendMode(Mode, [&](auto f) { return decltype(f)::Blend(S, D); });
}

// The first pixel where the row form differs from the plain function, or -1.
int FirstMismatch(int Mode, const std::vector<uint8_t>& S, const std::vector<uint8_t>& D,
                  const std::vector<uint8_t>& R, bool OneSource) {
  for (size_t i = 0; i < D.size() / 3; ++i)
    if (PixelAt(R, i) != Plain(Mode, OneSource ? PixelAt(S, 0) : PixelAt(S, i), PixelAt(D, i))) return int(i);
  return -1;
}

}  // namespace

TEST(BlendRows, EveryModeOnRandomRowsOfEveryLength) {
  SCOPED_TRACE(InstructionSetName(ActiveInstructionSet()));
  // Lengths round the vector blocks (8 pixels, 16 bytes) and the padded end;
  // edge colours (black, white, greys, ties of the largest channel) mixed in.
  const int lengths[] = {1, 5, 7, 8, 9, 15, 16, 17, 31, 64, 333};
  const TPixel24 edges[] = {{0, 0, 0},     {255, 255, 255}, {7, 7, 7},     {0, 0, 255},   {255, 0, 255},
                            {200, 200, 3}, {3, 200, 200},   {200, 3, 200}, {1, 0, 0},     {254, 255, 255}};
  for (int mode = 0; mode < BlendModeCount; ++mode) {
    if (!blend_rows::HasRowForm(mode)) continue;
    for (const int n : lengths) {
      SCOPED_TRACE(testing::Message() << BlendModeNames[mode] << ", " << n << " pixels");
      std::vector<uint8_t> s = RandomBytes(3 * size_t(n), uint32_t(mode * 100 + n));
      std::vector<uint8_t> d = RandomBytes(3 * size_t(n), uint32_t(mode * 100 + n + 1));
      for (int i = 0; i < n; i += 3) std::memcpy(&d[3 * size_t(i)], &edges[size_t(i) % std::size(edges)], 3);
      for (int i = 1; i < n; i += 4) std::memcpy(&s[3 * size_t(i)], &edges[size_t(i) % std::size(edges)], 3);
      std::vector<uint8_t> r(d.size(), 0xA5);
      blend_rows::ResultRow(mode, s.data(), d.data(), r.data(), n);
      EXPECT_EQ(FirstMismatch(mode, s, d, r, false), -1);
      for (const TPixel24& c : edges) {
        std::vector<uint8_t> one(3);
        std::memcpy(one.data(), &c, 3);
        blend_rows::ResultRowColour(mode, c, d.data(), r.data(), n);
        EXPECT_EQ(FirstMismatch(mode, one, d, r, true), -1) << "one source " << int(c.B) << "," << int(c.G) << ","
                                                             << int(c.R);
      }
      // In place over the destination, as the region routines may call it.
      std::vector<uint8_t> inPlace = d;
      blend_rows::ResultRow(mode, s.data(), inPlace.data(), inPlace.data(), n);
      blend_rows::ResultRow(mode, s.data(), d.data(), r.data(), n);
      EXPECT_EQ(inPlace, r);
    }
  }
}

// The modes that work channel by channel on every pair of bytes, in rows
// whose length leaves a tail after the last whole vector.
TEST(BlendRows, ChannelModesOnEveryPairOfBytes) {
  SCOPED_TRACE(InstructionSetName(ActiveInstructionSet()));
  constexpr int kPixels = 65536 / 3 + 1;  // 65539 bytes: the pairs, then a tail
  std::vector<uint8_t> s(3 * kPixels), d(3 * kPixels), r(3 * kPixels);
  for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i), d[i] = uint8_t(i >> 8);
  for (const int mode : {0, 2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(BlendModeNames[mode]);
    blend_rows::ResultRow(mode, s.data(), d.data(), r.data(), kPixels);
    EXPECT_EQ(FirstMismatch(mode, s, d, r, false), -1);
  }
}

// The hue modes divide by channel differences in their own way. The
// destination's hue, saturation and value are those "Saturation" and
// "Luminosité" keep: both run on every one of the 2^24 destination colours,
// against changing sources (which exercise the source's parts); the other
// two, and a few fixed source colours, on lattices of destinations.
TEST(BlendRows, HueModesOnEveryDestinationColour) {
  SCOPED_TRACE(InstructionSetName(ActiveInstructionSet()));
  constexpr int kRow = 4096;
  const std::vector<uint8_t> sources = RandomBytes(3 * kRow, 99);
  std::vector<uint8_t> d(3 * kRow), r(3 * kRow);
  const TPixel24 fixed[] = {{0, 0, 0}, {128, 128, 128}, {0, 200, 255}, {255, 80, 0}, {10, 250, 11}};
  for (const int mode : {8, 9, 10, 11}) {
    SCOPED_TRACE(BlendModeNames[mode]);
    const uint32_t step = mode == 9 || mode == 10 ? kRow : 13 * kRow;
    for (uint32_t first = 0; first < (1u << 24); first += step) {
      for (int i = 0; i < kRow; ++i) {
        const uint32_t c = first + uint32_t(i);
        d[3 * size_t(i)] = uint8_t(c), d[3 * size_t(i) + 1] = uint8_t(c >> 8), d[3 * size_t(i) + 2] = uint8_t(c >> 16);
      }
      blend_rows::ResultRow(mode, sources.data(), d.data(), r.data(), kRow);
      const int bad = FirstMismatch(mode, sources, d, r, false);
      ASSERT_EQ(bad, -1) << "destination " << std::hex << first + uint32_t(bad);
      if ((first / kRow) % 29 == 0) {
        for (const TPixel24& c : fixed) {
          std::vector<uint8_t> one(3);
          std::memcpy(one.data(), &c, 3);
          blend_rows::ResultRowColour(mode, c, d.data(), r.data(), kRow);
          const int wrong = FirstMismatch(mode, one, d, r, true);
          ASSERT_EQ(wrong, -1) << "destination " << std::hex << first + uint32_t(wrong) << " under " << int(c.B)
                               << "," << int(c.G) << "," << int(c.R);
        }
      }
    }
  }
}

// Every destination byte, result byte and weight.
TEST(BlendRows, MixesOnEveryByteAndWeight) {
  SCOPED_TRACE(InstructionSetName(ActiveInstructionSet()));
  // + 21: half a 32-byte vector and a tail of 5 after the whole vectors.
  std::vector<uint8_t> d0(65536 + 21), r(65536 + 21), w(65536 + 21);
  for (size_t i = 0; i < d0.size(); ++i) d0[i] = uint8_t(i), r[i] = uint8_t(i >> 8);
  for (int percent = 0; percent <= 100; ++percent) {
    std::vector<uint8_t> d = d0;
    blend_rows::MixRow100(d.data(), r.data(), percent, int(d.size()));
    for (size_t i = 0; i < d.size(); ++i)
      ASSERT_EQ(d[i], pixel_detail::Mix100(d0[i], r[i], percent)) << percent << " " << i;
    d = d0;
    std::fill(w.begin(), w.end(), uint8_t(percent));
    blend_rows::MixRowWeighted100(d.data(), r.data(), w.data(), int(d.size()));
    for (size_t i = 0; i < d.size(); ++i)
      ASSERT_EQ(d[i], pixel_detail::Mix100(d0[i], r[i], percent)) << "per-byte weight " << percent << " " << i;
  }
  for (int weight = 0; weight < 256; ++weight) {
    std::vector<uint8_t> d = d0;
    std::fill(w.begin(), w.end(), uint8_t(weight));
    blend_rows::MixRow255(d.data(), r.data(), w.data(), int(d.size()));
    for (size_t i = 0; i < d.size(); ++i)
      ASSERT_EQ(d[i], pixel_detail::Mix255(d0[i], r[i], weight)) << weight << " " << i;
  }
  // The weight rows against their formulas, on random masks of lengths
  // round the 16-pixel vectors.
  for (const int n : {1, 15, 16, 17, 40, 259}) {
    const std::vector<uint8_t> t = RandomBytes(3 * size_t(n), uint32_t(n)), l = RandomBytes(3 * size_t(n), uint32_t(n + 7));
    std::vector<uint8_t> got(3 * size_t(n));
    for (const int percent : {0, 1, 37, 99, 100}) {
      SCOPED_TRACE(testing::Message() << n << " pixels at " << percent);
      blend_rows::MaskWeightRow(t.data(), percent, got.data(), n);
      for (int i = 0; i < 3 * n; ++i) ASSERT_EQ(got[size_t(i)], (255 - t[size_t(i - i % 3)]) * percent / 100) << i;
      for (const bool layer : {false, true}) {
        blend_rows::ShadowWeightRow(t.data(), layer ? l.data() : nullptr, percent, got.data(), n);
        for (int i = 0; i < 3 * n; ++i) {
          const int first = i - i % 3, e = layer ? l[size_t(first)] * (255 - t[size_t(first)]) / 255 : 255 - t[size_t(first)];
          ASSERT_EQ(got[size_t(i)], percent * e / 255) << i << (layer ? " under the layer" : "");
        }
      }
    }
  }
  // Weights of a mask: 255 - m scaled by the opacity, the same for the
  // three bytes of a pixel, read from the first byte only.
  const uint8_t mask[] = {0, 9, 9, 255, 0, 0, 128, 1, 2, 37, 255, 255};
  uint8_t weights[12];
  blend_rows::MaskWeightRow(mask, 60, weights, 4);
  const uint8_t expected[] = {153, 153, 153, 0, 0, 0, 76, 76, 76, 130, 130, 130};
  EXPECT_TRUE(std::equal(weights, weights + 12, expected));
}

// The hue modes' conversion back to channels divides by 255 and 15300 as
// single-precision products with the reciprocals: exact over the whole
// ranges the conversion meets (S x V, and S x V times 0..60).
TEST(BlendRows, ReciprocalProductsAreTheDivisionsOverTheirRanges) {
  const volatile float by255 = 1.0f / 255.0f, by15300 = 1.0f / 15300.0f;
  for (int n = 0; n <= 65025; ++n) ASSERT_EQ(int(float(n) * by255), n / 255) << n;
  for (int n = 0; n <= 60 * 65025; ++n) ASSERT_EQ(int(float(n) * by15300), n / 15300) << n;
}
