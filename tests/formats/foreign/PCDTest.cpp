// The Photo-CD reader on image packs laid out here: the base image, the
// neutral chroma, the portrait turns and short or unsigned files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/foreign/ForeignFormats.h"
#include "formats/foreign/ForeignTestSupport.h"
#include "formats/foreign/PCDGraphic.h"

using namespace foreigntest;

namespace {

// Luma (x + 3y) mod 256, chroma C1 = c1 and C2 = c2 everywhere.
Bytes Pcd(int orientation, uint8_t c1 = 156, uint8_t c2 = 137) {
  Bytes f(196608, 0);
  std::memcpy(f.data() + 2048, "PCD_IPI", 7);
  f[3586] = uint8_t(orientation);
  for (int r = 0; r < 512; r += 2) {
    for (int k = 0; k < 2; ++k)
      for (int x = 0; x < 768; ++x) f.push_back(uint8_t(x + 3 * (r + k)));
    f.insert(f.end(), 384, c1);
    f.insert(f.end(), 384, c2);
  }
  return f;
}

uint8_t Luma(int x, int y) { return uint8_t(x + 3 * y); }

TEST(PCD, NeutralChromaGivesTheLumaAsGrey) {
  for (int orientation : {0, 2}) {
    TPCDGraphic g;
    Load(g, Pcd(orientation));
    ASSERT_EQ(g.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(g.Width(), 768);
    ASSERT_EQ(g.Height(), 512);
    for (auto [x, y] : {std::pair{0, 0}, {128, 0}, {767, 511}, {300, 201}})
      EXPECT_EQ(g.GetPixelColor(x, y), RGB(Luma(x, y), Luma(x, y), Luma(x, y))) << x << "," << y;
  }
}

TEST(PCD, PortraitOrientationsTurnUpright) {
  TPCDGraphic g;
  Load(g, Pcd(1));
  ASSERT_EQ(g.Width(), 512);
  ASSERT_EQ(g.Height(), 768);
  // Bitmap row 767 - x, column r holds source pixel (x, r).
  EXPECT_EQ(GetRValue(g.GetPixelColor(0, 0)), Luma(767, 0));
  EXPECT_EQ(GetRValue(g.GetPixelColor(10, 767 - 20)), Luma(20, 10));
  Load(g, Pcd(3));
  ASSERT_EQ(g.Width(), 512);
  // Bitmap row x, column 511 - r.
  EXPECT_EQ(GetRValue(g.GetPixelColor(0, 0)), Luma(0, 511));
  EXPECT_EQ(GetRValue(g.GetPixelColor(511 - 7, 30)), Luma(30, 7));
}

TEST(PCD, ChromaMovesTheColour) {
  // Blue difference above neutral makes blue exceed red.
  TPCDGraphic g;
  Load(g, Pcd(0, 200, 137));
  const TColor c = g.GetPixelColor(100, 0);
  EXPECT_GT(GetBValue(c), GetRValue(c));
}

TEST(PCD, UnsignedShortAndProbedFiles) {
  TPCDGraphic g;
  Bytes none = Pcd(0);
  none[2048] = 'X';
  Load(g, none);
  EXPECT_TRUE(g.Empty());
  Bytes f = Pcd(0);
  EXPECT_THROW(Load(g, Bytes(f.begin(), f.end() - 1)), Exception);
  EXPECT_THROW(Load(g, Bytes(f.begin(), f.begin() + 5000)), Exception);
  TBufferStream s(f.data(), int64_t(f.size()));
  EXPECT_TRUE(TPCDGraphic::CanReadStream(s));
  EXPECT_EQ(s.Position(), 0);
  auto reader = CreateForeignGraphic("pcd");
  EXPECT_NE(dynamic_cast<TPCDGraphic*>(reader.get()), nullptr);
}

}  // namespace
