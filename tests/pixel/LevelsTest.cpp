// The levels transfer and the histogram statistics, against an independent
// Python reference (math.pow, math.trunc) and Pillow's own histogram.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestBitmaps.h"
#include "pixel/Levels.h"

namespace {

using test_bitmaps::Px;

std::filesystem::path TestDir(const char* Name) {
  const auto dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "levels" / Name;
  // An existing directory is no error, so later runs reuse it and overwrite its files.
  std::filesystem::create_directories(dir);
  return dir;
}

// Modules is pasted behind "import", so a comma-separated list works, and the exit status is 0
// only if all of them load. It must not contain a single quote, which would end the shell
// argument.
bool HavePython(const char* Modules) {
  const std::string cmd = std::string("/usr/bin/python3 -c 'import ") + Modules + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The script's standard output, or empty on failure.
std::string RunPython(const std::filesystem::path& Dir, const std::string& Script, const std::string& Args = "") {
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(Dir / "ref.py") << Script;
  // Args reaches the shell unquoted so that it can hold a redirection; callers quote their own
  // paths.
  const std::string cmd = "/usr/bin/python3 '" + (Dir / "ref.py").string() + "' " + Args;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Output from a script that failed halfway is dropped, so callers need only test for empty.
  return pclose(p) == 0 ? out : std::string();
}

struct TLevelsCase {
  int InLow, InHigh;
  double Gamma;
  int OutLow, OutHigh;
};

const TLevelsCase kLevelsCases[] = {
    {0, 255, 1.0, 0, 255},    {200, 201, 1.0, 0, 255}, {20, 21, 1.0, 0, 255}, {0, 255, 1.0, 50, 200},
    {20, 255, 1.5, 0, 255},   {10, 240, 0.3, 5, 250},  {0, 255, 10.0, 0, 255}, {60, 190, 0.1, 30, 220},
    {128, 129, 2.0, 0, 255},  {0, 3, 1.0, 0, 255},
};

// Input ranges of 3 or less are widened first: 128..129 becomes 126..129, while 0..3 stays as it
// is. Levels up to lo return early, which keeps a negative base out of pow; levels above hi give a
// ratio over 1 and are clamped. Results are truncated: level 128 with output 50..200 gives 125.29,
// so 125.
constexpr const char* kLevelsScript = R"(import math, sys
for line in sys.stdin.read().split('\n'):
    if not line.strip():
        continue
    lo, hi, g, olo, ohi = line.split()
    lo, hi, olo, ohi, g = int(lo), int(hi), int(olo), int(ohi), float(g)
    if hi - lo <= 3:
        if lo < 128:
            hi = lo + 3
        else:
            lo = hi - 3
    t = []
    for i in range(256):
        if i <= lo:
            t.append(olo)
            continue
        v = math.trunc(math.pow((i - lo) / (hi - lo), 1 / g) * (ohi - olo) + olo)
        t.append(olo if v < olo else ohi if v > ohi else v)
    print(' '.join(map(str, t)))
)";

}  // namespace

TEST(LevelsRect24, TablesMatchThePythonReference) {
  if (!HavePython("math")) GTEST_SKIP() << "python missing";
  const auto dir = TestDir("tables");
  std::ostringstream cases;
  // 17 significant digits bring a double back unchanged, so both sides compute with the same
  // gamma.
  cases.precision(17);
  for (const TLevelsCase& c : kLevelsCases)
    cases << c.InLow << ' ' << c.InHigh << ' ' << c.Gamma << ' ' << c.OutLow << ' ' << c.OutHigh << '\n';
  std::ofstream(dir / "cases.txt") << cases.str();
  const std::string out = RunPython(dir, kLevelsScript, "< '" + (dir / "cases.txt").string() + "'");
  ASSERT_FALSE(out.empty());
  std::istringstream lines(out);
  // The reference values are read as one stream, so the cases must run in the order in which they
  // were written.
  for (const TLevelsCase& c : kLevelsCases) {
    SCOPED_TRACE(testing::Message() << c.InLow << ".." << c.InHigh << " g " << c.Gamma << " out " << c.OutLow << ".."
                                    << c.OutHigh);
    const auto t = LevelsTable(c.InLow, c.InHigh, c.Gamma, c.OutLow, c.OutHigh);
    for (int i = 0; i < 256; ++i) {
      // If the output ends early the value stays -1, which equals no table entry.
      int expected = -1;
      lines >> expected;
      ASSERT_EQ(int(t[i]), expected) << "entry " << i;
    }
  }
}

TEST(LevelsRect24, WideningOutputRangeIdentityAndChannels) {
  // 200..201 widens to 198..201, 20..21 to 20..23.
  auto t = LevelsTable(200, 201, 1.0, 0, 255);
  EXPECT_EQ(t[198], 0);
  EXPECT_EQ(t[201], 255);
  // A ramp starting at 200 would still give 0 here.
  EXPECT_GT(t[199], 0);
  t = LevelsTable(20, 21, 1.0, 0, 255);
  EXPECT_EQ(t[20], 0);
  EXPECT_EQ(t[23], 255);
  // Without widening, level 22 would lie above the range and already be 255.
  EXPECT_LT(t[22], 255);
  t = LevelsTable(0, 255, 1.0, 50, 200);
  EXPECT_EQ(t[0], 50);
  EXPECT_EQ(t[255], 200);
  t = LevelsTable(0, 255, 1.0, 0, 255);
  // Results are truncated, so a product even slightly below i would give i - 1.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i) << "gamma 1 is an exact identity";

  // Red at gamma 1.50 with black 20: the point moves on every channel.
  TBitmap b = test_bitmaps::RandomBitmap(40, 30, 4u);
  // The same size and seed give the same picture, which keeps the input values for the lookup
  // below.
  const TBitmap before = test_bitmaps::RandomBitmap(40, 30, 4u);
  LevelsRect24(b, 20, 255, 1.5, 1.0, 1.0, 0, 255, TRect{0, 0, 40, 30});
  // Black 20 alone already moves a channel: at gamma 1 level 137 becomes 126, at gamma 1.5 it
  // becomes 160.
  const auto red = LevelsTable(20, 255, 1.5, 0, 255), other = LevelsTable(20, 255, 1.0, 0, 255);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const TPixel24 p = Px(b, x, y), o = Px(before, x, y);
      ASSERT_EQ(p.R, red[o.R]);
      ASSERT_EQ(p.G, other[o.G]);
      ASSERT_EQ(p.B, other[o.B]);
    }
}

TEST(HistogramStatistics, AllWhiteMedianRuleAndWideSums) {
  THistograms h;
  CountHistograms(test_bitmaps::Filled(11, 11, test_bitmaps::Grey(255)), TRect{0, 0, 11, 11}, h);
  ComputeHistogramStatistics(h);
  EXPECT_EQ(h.PixelCount, 121u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(h.Peak[k], 1u) << "level 255 is no part of the peak";
    EXPECT_DOUBLE_EQ(h.Mean[k], 255.0);
    EXPECT_EQ(h.Median[k], 255);
  }
  // 101 pixels: half 50, the first level whose running total reaches 50.
  TBitmap b(101, 1, TPixelFormat::pf24bit);
  // The running totals are 49 at level 10 and 60 at level 20, so level 10 misses the half by one
  // pixel.
  for (int x = 0; x < 101; ++x) test_bitmaps::SetPx(b, x, 0, test_bitmaps::Grey(x < 49 ? 10 : x < 60 ? 20 : 30));
  // h is reused on purpose of the check: were the 121 white pixels still counted, the total would
  // be 222, its half 111 and the median 255.
  CountHistograms(b, TRect{0, 0, 101, 1}, h);
  ComputeHistogramStatistics(h);
  EXPECT_EQ(h.Median[0], 20);
  // More than 8 million white pixels: 64-bit sums.
  THistograms big;
  // The fields are set by hand, which spares a huge bitmap. The sum is 9000000 x 255 = 2295000000,
  // above the signed 32-bit limit of 2147483647.
  big.PixelCount = 9000000;
  big.Counts[0][255] = 9000000;
  ComputeHistogramStatistics(big);
  EXPECT_DOUBLE_EQ(big.Mean[0], 255.0);
}

TEST(HistogramStatistics, CountsMatchPillow) {
  if (!HavePython("numpy, PIL")) GTEST_SKIP() << "Pillow or numpy missing";
  const auto dir = TestDir("pillow");
  const TBitmap b = test_bitmaps::RandomBitmap(97, 61, 12u);
  {
    std::ofstream f(dir / "in.raw", std::ios::binary);
    // Only the 291 pixel bytes of each row are written, without any row padding, because the
    // script reshapes the file as 61 x 97 x 3.
    for (int y = 0; y < b.Height(); ++y) f.write(reinterpret_cast<const char*>(b.ScanLine(y)), 3 * b.Width());
  }
  // The bytes arrive as blue, green, red and are reversed. The script prints 4 x 256 counts: first
  // those of each pixel's largest channel, then red, green and blue, which is the order of the
  // first index of Counts.
  const std::string out = RunPython(dir, R"(import sys
import numpy as np
from PIL import Image
a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(61, 97, 3)[:, :, ::-1].copy()  # R, G, B
h = Image.fromarray(a, 'RGB').histogram()
lum = np.bincount(a.max(axis=2).ravel(), minlength=256)
print(' '.join(map(str, list(lum) + h)))
)",
                                    "'" + (dir / "in.raw").string() + "'");
  ASSERT_FALSE(out.empty());
  THistograms h;
  // The rectangle overhangs the bitmap on every side, so the count of 5917 also shows that it is
  // clipped.
  CountHistograms(b, TRect{-5, -5, 200, 200}, h);
  EXPECT_EQ(h.PixelCount, uint32_t(97 * 61));
  std::istringstream in(out);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) {
      uint32_t expected = 0;
      in >> expected;
      ASSERT_EQ(h.Counts[k][i], expected) << "channel " << k << " level " << i;
    }
}
