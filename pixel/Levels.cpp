/*
 * Remaps the bytes of a 24-bit bitmap through one 256-entry table per channel, and gathers
 * histogram counts and statistics. Both pixel passes first clip the rectangle, then hand bands of
 * rows to ParallelRows. CountHistograms must run before ComputeHistogramStatistics, which reads
 * only the counts and PixelCount left in the THistograms.
 */
#include "pixel/Levels.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "pixel/ThreadPool.h"
#include "platform/graphics/Bitmap.h"

namespace {

bool Clip(const TBitmap& B, TRect& R) {
  if (B.Empty() || B.PixelFormat() != TPixelFormat::pf24bit) return false;
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, B.Width());
  R.Bottom = std::min(R.Bottom, B.Height());
  return R.Right > R.Left && R.Bottom > R.Top;
}

}  // namespace

std::array<uint8_t, 256> LevelsTable(int InLow, int InHigh, double Gamma, int OutLow, int OutHigh) {
  // The span ends up at least 3, so the division below never meets zero: 100..100 becomes
  // 100..103, 250..250 becomes 247..250.
  if (InHigh - InLow <= 3) {
    if (InLow < 128)
      InHigh = InLow + 3;
    else
      InLow = InHigh - 3;
  }
  std::array<uint8_t, 256> t{};
  const double span = InHigh - InLow, out = OutHigh - OutLow;
  for (int i = 0; i < 256; ++i) {
    if (i <= InLow) {
      t[i] = uint8_t(OutLow);
      continue;
    }
    // With 0..255 in and out and gamma 2, level 64 gives sqrt(64 / 255) x 255 = 127.75, stored as
    // 127.
    const double v = std::trunc(std::pow((i - InLow) / span, 1.0 / Gamma) * out + OutLow);
    t[i] = uint8_t(v < OutLow ? OutLow : v > OutHigh ? OutHigh : int(v));
  }
  return t;
}

void LevelsRect24(TBitmap& Bitmap, uint8_t InLow, uint8_t InHigh, double GammaR, double GammaG, double GammaB,
                  uint8_t OutLow, uint8_t OutHigh, TRect Rect) {
  if (!Clip(Bitmap, Rect)) return;
  const auto tr = LevelsTable(InLow, InHigh, GammaR, OutLow, OutHigh);
  const auto tg = LevelsTable(InLow, InHigh, GammaG, OutLow, OutHigh);
  const auto tb = LevelsTable(InLow, InHigh, GammaB, OutLow, OutHigh);
  ParallelRows(Rect.Top, Rect.Bottom, 16, [&](int Y0, int Y1) {
    for (int y = Y0; y < Y1; ++y) {
      uint8_t* p = Bitmap.ScanLine(y) + 3 * Rect.Left;
      for (int x = Rect.Left; x < Rect.Right; ++x, p += 3) {
        // Pixel bytes lie in the order blue, green, red.
        p[0] = tb[p[0]];
        p[1] = tg[p[1]];
        p[2] = tr[p[2]];
      }
    }
  });
}

void CountHistograms(const TBitmap& Bitmap, TRect Rect, THistograms& Out) {
  // Cleared before clipping, so a refused bitmap or empty rectangle leaves zero counts, not old
  // ones.
  Out = THistograms{};
  if (!Clip(Bitmap, Rect)) return;
  std::mutex merge;
  ParallelRows(Rect.Top, Rect.Bottom, 16, [&](int Y0, int Y1) {
    // Counting into band-local tables means the lock is taken once per band, not per pixel.
    std::array<std::array<uint32_t, 256>, 4> c{};
    for (int y = Y0; y < Y1; ++y) {
      const uint8_t* p = Bitmap.ScanLine(y) + 3 * Rect.Left;
      for (int x = Rect.Left; x < Rect.Right; ++x, p += 3) {
        ++c[3][p[0]];
        ++c[2][p[1]];
        ++c[1][p[2]];
        ++c[0][std::max({p[0], p[1], p[2]})];
      }
    }
    std::lock_guard<std::mutex> lock(merge);
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 256; ++i) Out.Counts[k][i] += c[k][i];
  });
  // The product is taken in 64 bits: 50000 x 50000 overflows int yet fits uint32_t.
  Out.PixelCount = uint32_t(int64_t(Rect.Right - Rect.Left) * (Rect.Bottom - Rect.Top));
}

void ComputeHistogramStatistics(THistograms& H) {
  for (int k = 0; k < 4; ++k) {
    const auto& c = H.Counts[k];
    uint64_t sum = 0;
    uint32_t peak = 0;
    for (int i = 0; i < 256; ++i) {
      sum += uint64_t(i) * c[i];
      if (i < 255) peak = std::max(peak, c[i]);
    }
    H.Peak[k] = peak == 0 ? 1 : peak;
    H.Mean[k] = H.PixelCount ? double(sum) / H.PixelCount : 0.0;
    const uint64_t half = H.PixelCount / 2;
    uint64_t total = 0;
    int median = 0;
    // Counts of 4 at level 3 and 6 at level 7 give half = 5 and median 7; with fewer than two
    // pixels half is 0 and the median stays 0.
    for (int j = 0; j < 256; ++j)
      if (total < half) {
        median = j;
        total += c[j];
      }
    H.Median[k] = median;
  }
}
