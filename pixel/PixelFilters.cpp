#include "pixel/PixelFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pixel/BlendRows.h"
#include "pixel/ColorUtils.h"
#include "pixel/Gray.h"
#include "pixel/InstructionSet.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

using TTable = std::array<uint8_t, 256>;

// Clips Rect and answers whether there is anything to do on this bitmap.
bool Clip24(const TBitmap& Bitmap, TRect& Rect) {
  return Bitmap.PixelFormat() == TPixelFormat::pf24bit && ClipRectToGraphic(Rect, Bitmap);
}

// Rows of about this many pixels or more are worth a band of their own on
// the thread pool; smaller rectangles run inline on the caller.
constexpr int kPixelsPerBand = 1 << 15;

int MinRowsPerBand(const TRect& Rect) { return std::max(1, kPixelsPerBand / Rect.Width()); }

// Runs Fn(first byte of the row inside Rect, pixel count) for each row of
// the clipped Rect, in bands on the shared pool. Every row is independent,
// so the result is that of one pass from top to bottom.
template <typename Fn>
void ForEachRow(TBitmap& Bitmap, const TRect& Rect, Fn&& fn) {
  const int n = Rect.Width();
  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) fn(Bitmap.ScanLine(y) + 3 * Rect.Left, n);
  });
}

// Fn(band totals, row, pixel count) for each row; each band keeps its own
// totals (an array of int64) and adds them to the result when it ends.
template <typename TSums, typename Fn>
TSums SumRows(const TBitmap& Bitmap, const TRect& Rect, Fn&& fn) {
  TSums total{};
  std::mutex lock;
  const int n = Rect.Width();
  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    TSums band{};
    for (int y = y0; y < y1; ++y) fn(band, Bitmap.ScanLine(y) + 3 * Rect.Left, n);
    const std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < band.size(); ++i) total[i] += band[i];
  });
  return total;
}

// Percents can come from stored files, so products are taken in 64 bits;
// the result is clamped like any other.
uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

TTable IdentityTable() {
  TTable t;
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v);
  return t;
}

template <typename F>
TTable MakeTable(F f) {
  TTable t;
  for (int v = 0; v < 256; ++v) t[v] = ClampByte(f(int64_t{v}));
  return t;
}

}  // namespace

void MapBytes(uint8_t* P, size_t N, const uint8_t* Table) noexcept {
  // A local copy: a byte stored through P cannot change it, so its address
  // stays in a register rather than being reloaded for every byte.
  uint8_t t[256];
  std::memcpy(t, Table, sizeof t);
  for (size_t i = 0; i < N; ++i) P[i] = t[P[i]];
}

namespace {

void ApplyTable(TBitmap& Bitmap, const TRect& Rect, const TTable& t) {
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) { MapBytes(p, size_t(3) * size_t(n), t.data()); });
}

// One table per channel: blue, green, red.
struct TChannelTables {
  TTable B, G, R;
  void Apply(uint8_t* p, int n) const {
    // Local copies, as in MapBytes.
    const TTable b = B, g = G, r = R;
    for (int i = 0; i < n; ++i, p += 3) {
      p[0] = b[p[0]];
      p[1] = g[p[1]];
      p[2] = r[p[2]];
    }
  }
};

void ApplyTables(TBitmap& Bitmap, const TRect& Rect, const TChannelTables& t) {
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) { t.Apply(p, n); });
}

void FillRect24(TBitmap& Bitmap, const TRect& Rect, TPixel24 c) {
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) {
    for (int i = 0; i < n; ++i, p += 3) {
      p[0] = c.B;
      p[1] = c.G;
      p[2] = c.R;
    }
  });
}

TTable BrightnessTable(int Percent) {
  return MakeTable([Percent](int64_t v) {
    return Percent < 0 ? v + Percent * v / 100 : v + Percent * (255 - v) / 100;
  });
}

TTable ContrastTable(int Percent) {
  return MakeTable([Percent](int64_t v) { return v + (v - 128) * Percent / 100; });
}

TTable BlendTable(int Percent, uint8_t c) {
  return MakeTable([Percent, c](int64_t v) { return v + Percent * (c - v) / 100; });
}

// An unusable gamma (0 or below, NaN, infinite) leaves the channel as it is:
// 1 / gamma would be infinite or meaningless.
TTable GammaTable(double Gamma) {
  if (!(Gamma > 0) || !std::isfinite(Gamma)) return IdentityTable();
  const long double e = 1.0L / static_cast<long double>(Gamma);
  TTable t;
  for (int v = 0; v < 256; ++v) {
    const long double g = 255.0L * std::pow(static_cast<long double>(v) / 255.0L, e);
    t[v] = g > 255.0L ? uint8_t{255} : static_cast<uint8_t>(Trunc(g));
  }
  return t;
}

// Offsets Percent x d div 100 for d = v - g in -255..255, stored at d + 255.
// Clamped to +-512, which already takes any byte past either end.
using TSaturationTable = std::array<int16_t, 511>;

TSaturationTable SaturationTable(int Percent) {
  TSaturationTable t;
  for (int d = -255; d <= 255; ++d) {
    const int64_t o = int64_t{Percent} * d / 100;
    t[d + 255] = static_cast<int16_t>(std::clamp<int64_t>(o, -512, 512));
  }
  return t;
}

inline uint8_t ClampSmall(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Row kernels of the grey-based routines. Each is compiled for AVX2, where
// the grey chunks vectorise, and for the baseline x86-64; both compute the
// same integers, and ActiveInstructionSet picks one once.
#define BRW_ALWAYS_INLINE inline __attribute__((always_inline))

BRW_ALWAYS_INLINE void GrayRowBody(uint8_t* p, int n, const uint32_t* correction) {
  ForEachPixelGray(p, n, correction, [](uint8_t* q, uint8_t g) { q[0] = q[1] = q[2] = g; });
}

BRW_ALWAYS_INLINE void ThresholdRowBody(uint8_t* p, int n, const uint32_t* correction, int level,
                                    TPixel24 dark, TPixel24 light) {
  ForEachPixelGray(p, n, correction, [&](uint8_t* q, uint8_t g) {
    const TPixel24 c = g > level ? light : dark;
    q[0] = c.B;
    q[1] = c.G;
    q[2] = c.R;
  });
}

// Adds the row's pixels with grey below Low to dark, above High to light.
BRW_ALWAYS_INLINE void ToneZonesRowBody(const uint8_t* p, int n, const uint32_t* correction,
                                    uint8_t low, uint8_t high, int64_t& dark, int64_t& light) {
  int64_t d = 0, l = 0;
  ForEachPixelGray(p, n, correction, [&](const uint8_t*, uint8_t g) {
    d += g < low;
    l += g >= low && g > high;
  });
  dark += d;
  light += l;
}

BRW_ALWAYS_INLINE void SaturationRowBody(uint8_t* p, int n, const uint32_t* correction,
                                     const TSaturationTable& tb, const TSaturationTable& tg,
                                     const TSaturationTable& tr) {
  ForEachPixelGray(p, n, correction, [&](uint8_t* q, int g) {
    q[0] = ClampSmall(q[0] + tb[q[0] - g + 255]);
    q[1] = ClampSmall(q[1] + tg[q[1] - g + 255]);
    q[2] = ClampSmall(q[2] + tr[q[2] - g + 255]);
  });
}

#define BRW_GREY_FORMS(SUFFIX, TARGET)                                                               \
  TARGET void GrayRow##SUFFIX(uint8_t* p, int n, const uint32_t* correction) {                      \
    GrayRowBody(p, n, correction);                                                                  \
  }                                                                                                 \
  TARGET void ThresholdRow##SUFFIX(uint8_t* p, int n, const uint32_t* correction, int level,        \
                                   TPixel24 dark, TPixel24 light) {                                 \
    ThresholdRowBody(p, n, correction, level, dark, light);                                         \
  }                                                                                                 \
  TARGET void ToneZonesRow##SUFFIX(const uint8_t* p, int n, const uint32_t* correction,             \
                                   uint8_t low, uint8_t high, int64_t& dark, int64_t& light) {      \
    ToneZonesRowBody(p, n, correction, low, high, dark, light);                                     \
  }                                                                                                 \
  TARGET void SaturationRow##SUFFIX(uint8_t* p, int n, const uint32_t* correction,                  \
                                    const TSaturationTable& tb, const TSaturationTable& tg,         \
                                    const TSaturationTable& tr) {                                   \
    SaturationRowBody(p, n, correction, tb, tg, tr);                                                \
  }

BRW_GREY_FORMS(Avx2, __attribute__((target("avx2"))))
BRW_GREY_FORMS(Baseline, )

struct TGreyLoops {
  decltype(&GrayRowBaseline) GrayRow;
  decltype(&ThresholdRowBaseline) ThresholdRow;
  decltype(&ToneZonesRowBaseline) ToneZonesRow;
  decltype(&SaturationRowBaseline) SaturationRow;
};

// AVX-512 runs the AVX2 form: the grey chunks gain nothing wider.
const TGreyLoops& GreyLoops() noexcept {
  static const TGreyLoops avx2{GrayRowAvx2, ThresholdRowAvx2, ToneZonesRowAvx2, SaturationRowAvx2};
  static const TGreyLoops baseline{GrayRowBaseline, ThresholdRowBaseline, ToneZonesRowBaseline,
                                   SaturationRowBaseline};
  static const TGreyLoops& loops = *PickForInstructionSet(&baseline, &avx2, &avx2);
  return loops;
}

// RGBToHSV and HSVToRGB (ColorUtils) inlined for the per-pixel loops, with
// the same integer results. The divisions by a channel difference or by the
// value (1..255) become exact multiplications: for 0 <= x <= 65025,
// x * (2^32 div d + 1) shr 32 = x div d.
struct TSmallDivisors {
  uint64_t M[256];
  constexpr TSmallDivisors() : M{} {
    for (unsigned d = 1; d < 256; ++d) M[d] = (uint64_t{1} << 32) / d + 1;
  }
};
constexpr TSmallDivisors kSmallDivisors;

inline int DivSmall(unsigned x, unsigned d) {
  return static_cast<int>((uint64_t{x} * kSmallDivisors.M[d]) >> 32);
}
// Toward zero, like the integer division it replaces.
inline int DivSmallSigned(int x, unsigned d) {
  return x < 0 ? -DivSmall(static_cast<unsigned>(-x), d) : DivSmall(static_cast<unsigned>(x), d);
}

// Hue, saturation and value of the pixel at p (B, G, R); a grey has S = 0.
inline void PixelToHSV(const uint8_t* p, int& h, int& s, int& v) {
  const int b = p[0], g = p[1], r = p[2];
  v = std::max({r, g, b});
  const int d = v - std::min({r, g, b});
  if (d == 0) {  // also V = 0: S = d x 255 div V is 0 exactly when d is
    h = s = 0;
    return;
  }
  s = DivSmall(static_cast<unsigned>(d * 255), static_cast<unsigned>(v));
  if (r == v)
    h = DivSmallSigned((g - b) * 60, static_cast<unsigned>(d));
  else if (g == v)
    h = DivSmallSigned((b - r) * 60, static_cast<unsigned>(d)) + 120;
  else
    h = DivSmallSigned((r - g) * 60, static_cast<unsigned>(d)) + 240;
  if (h < 0) h += 360;
}

inline void Store(uint8_t* p, unsigned r, unsigned g, unsigned b) {
  p[0] = static_cast<uint8_t>(b);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(r);
}

// Writes HSVToRGB (h, s, v) to p; a hue outside 0..359 gives black.
inline void HSVToPixel(int h, int s, int v, uint8_t* p) {
  if (s == 0 || v == 0) return Store(p, v, v, v);
  if (h < 0 || h >= 360) return Store(p, 0, 0, 0);
  const unsigned f = static_cast<unsigned>(h) % 60, sv = static_cast<unsigned>(s * v),
                 uv = static_cast<unsigned>(v);
  const unsigned pp = uv - sv / 255, q = uv - sv * f / 15300, t = uv - sv * (60 - f) / 15300;
  switch (h / 60) {
    case 0:
      return Store(p, uv, t, pp);
    case 1:
      return Store(p, q, uv, pp);
    case 2:
      return Store(p, pp, uv, t);
    case 3:
      return Store(p, pp, q, uv);
    case 4:
      return Store(p, t, pp, uv);
    default:
      return Store(p, uv, pp, q);
  }
}

// The hue operations share one shape: each pixel is taken to HSV, and its
// saturation and value come back with the hue NewHue(h) chooses. Greys have
// no saturation and come back as they were, whatever the hue.
template <typename Hue>
void MapHue(TBitmap& Bitmap, const TRect& Rect, Hue NewHue) {
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) {
    for (int i = 0; i < n; ++i, p += 3) {
      if (p[0] == p[1] && p[1] == p[2]) continue;
      int h, s, v;
      PixelToHSV(p, h, s, v);
      HSVToPixel(NewHue(h), s, v, p);
    }
  });
}

inline bool Within(uint8_t a, uint8_t b, int Tolerance) {
  return std::abs(int{a} - int{b}) <= Tolerance;
}

inline bool PixelWithin(const uint8_t* p, TPixel24 c, int Tolerance) {
  return Within(p[0], c.B, Tolerance) && Within(p[1], c.G, Tolerance) &&
         Within(p[2], c.R, Tolerance);
}

// Percent (clamped into -100..100) of the way toward Color.
TChannelTables BlendTables(TColor Color, int Percent) {
  Percent = std::clamp(Percent, -100, 100);
  const TPixel24 c = ColorToPixel24(Color);
  return {BlendTable(Percent, c.B), BlendTable(Percent, c.G), BlendTable(Percent, c.R)};
}

}  // namespace

void BrightnessRect24(TBitmap& Bitmap, int Percent, TRect Rect) {
  if (Percent == 0 || !Clip24(Bitmap, Rect)) return;
  ApplyTable(Bitmap, Rect, BrightnessTable(Percent));
}

void ChannelBrightnessRect24(TBitmap& Bitmap, int R, int G, int B, TRect Rect) {
  if ((R == 0 && G == 0 && B == 0) || !Clip24(Bitmap, Rect)) return;
  ApplyTables(Bitmap, Rect, {BrightnessTable(B), BrightnessTable(G), BrightnessTable(R)});
}

void ContrastRect24(TBitmap& Bitmap, int Percent, TRect Rect) {
  if (Percent == 0) return;
  ChannelContrastRect24(Bitmap, Percent, Percent, Percent, Rect);
}

void ChannelContrastRect24(TBitmap& Bitmap, int R, int G, int B, TRect Rect) {
  if ((R == 0 && G == 0 && B == 0) || !Clip24(Bitmap, Rect)) return;
  if (R == G && G == B) {
    ApplyTable(Bitmap, Rect, ContrastTable(R));
    return;
  }
  ApplyTables(Bitmap, Rect, {ContrastTable(B), ContrastTable(G), ContrastTable(R)});
}

void SaturationRect24(TBitmap& Bitmap, int Percent, TRect Rect) {
  if (Percent == 0) return;
  ChannelSaturationRect24(Bitmap, Percent, Percent, Percent, Rect);
}

void ChannelSaturationRect24(TBitmap& Bitmap, int R, int G, int B, TRect Rect) {
  if ((R == 0 && G == 0 && B == 0) || !Clip24(Bitmap, Rect)) return;
  const TSaturationTable tb = SaturationTable(B), tg = SaturationTable(G), tr = SaturationTable(R);
  const uint32_t* correction = GrayCorrectionTable();
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) { GreyLoops().SaturationRow(p, n, correction, tb, tg, tr); });
}

void RangeContrastRect24(TBitmap& Bitmap, int Percent, int Low, int High, int Pivot, TRect Rect) {
  if (Percent == 0 || Pivot < 0 || Pivot > 255 || Low < 0 || High > 255 || Low >= High) return;
  if (!Clip24(Bitmap, Rect)) return;
  ApplyTable(Bitmap, Rect, MakeTable([=](int64_t v) {
               return v >= Low && v <= High ? v + Percent * (v - Pivot) / 100 : v;
             }));
}

void GammaRect24(TBitmap& Bitmap, TRect Rect, double Gamma) {
  ChannelGammaRect24(Bitmap, Rect, Gamma, Gamma, Gamma);
}

void ChannelGammaRect24(TBitmap& Bitmap, TRect Rect, double GammaR, double GammaG, double GammaB) {
  auto idle = [](double g) { return g == 0 || g == 1; };
  if ((idle(GammaR) && idle(GammaG) && idle(GammaB)) || !Clip24(Bitmap, Rect)) return;
  if (GammaR == GammaG && GammaG == GammaB) {
    ApplyTable(Bitmap, Rect, GammaTable(GammaR));
    return;
  }
  ApplyTables(Bitmap, Rect, {GammaTable(GammaB), GammaTable(GammaG), GammaTable(GammaR)});
}

void PosterizeRect24(TBitmap& Bitmap, int Step, TRect Rect) {
  if (Step < 2 || !Clip24(Bitmap, Rect)) return;
  ApplyTable(Bitmap, Rect, MakeTable([Step](int64_t v) -> int64_t {
               if (v < Step) return 0;
               if (v > 255 - Step) return 255;
               return Step * (v / Step);
             }));
}

void BlendRectWithColor24(TBitmap& Bitmap, TColor Color, int Percent, TRect Rect) {
  if (Percent == 0 || !Clip24(Bitmap, Rect)) return;
  if (Percent < 0) {
    ApplyTables(Bitmap, Rect, BlendTables(Color, Percent));
    return;
  }
  // Toward the colour, v + Percent x (c - v) div 100 stays within the
  // bytes: the vector mix with a row of the colour gives the tables' bytes.
  Percent = std::min(Percent, 100);
  const TPixel24 c = ColorToPixel24(Color);
  constexpr int kBlock = 256;
  uint8_t colour[3 * kBlock];
  for (int i = 0; i < kBlock; ++i) colour[3 * i] = c.B, colour[3 * i + 1] = c.G, colour[3 * i + 2] = c.R;
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) {
    for (int i = 0; i < n; i += kBlock)
      blend_rows::MixRow100(p + 3 * size_t(i), colour, Percent, 3 * std::min(kBlock, n - i));
  });
}

void InvertRect24(TBitmap& Bitmap, TRect Rect) {
  if (!Clip24(Bitmap, Rect)) return;
  ForEachRow(Bitmap, Rect, [](uint8_t* p, int n) {
    for (int i = 0, e = 3 * n; i < e; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
  });
}

void GrayscaleRect24(TBitmap& Bitmap, TRect Rect) {
  if (!Clip24(Bitmap, Rect)) return;
  const uint32_t* correction = GrayCorrectionTable();
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) { GreyLoops().GrayRow(p, n, correction); });
}

void ThresholdRect24(TBitmap& Bitmap, int Level, TColor DarkColor, TColor LightColor, TRect Rect) {
  if (!Clip24(Bitmap, Rect)) return;
  const TPixel24 dark = ColorToPixel24(DarkColor), light = ColorToPixel24(LightColor);
  if (Level <= 0) return FillRect24(Bitmap, Rect, light);
  if (Level >= 255) return FillRect24(Bitmap, Rect, dark);
  const uint32_t* correction = GrayCorrectionTable();
  ForEachRow(Bitmap, Rect,
             [&](uint8_t* p, int n) { GreyLoops().ThresholdRow(p, n, correction, Level, dark, light); });
}

void PaintStripes24(TBitmap& Bitmap, int Height, int Gap, TColor Color, int Percent, TRect Rect) {
  // Without a positive height there is no band; without a positive step the
  // band loop would never reach the bottom.
  if (Percent <= 0 || Height <= 0 || int64_t{Height} + Gap <= 0) return;
  if (!Clip24(Bitmap, Rect)) return;
  const TChannelTables tables = BlendTables(Color, Percent);
  const int64_t first = int64_t{Rect.Top} + Gap, step = int64_t{Height} + Gap;
  if (Gap < 0) {
    // Bands that overlap (and a first one above the rectangle): blend them
    // one by one, each clipped to the bitmap, so shared rows get both.
    for (int64_t y = first; y < Rect.Bottom; y += step) {
      TRect band{Rect.Left, static_cast<int32_t>(y), Rect.Right,
                 static_cast<int32_t>(y + std::min<int64_t>(Height, Rect.Bottom - y))};
      if (ClipRectToGraphic(band, Bitmap)) ApplyTables(Bitmap, band, tables);
    }
    return;
  }
  if (first >= Rect.Bottom) return;
  // Separate bands: one pass over the rows, blending those inside a band.
  const TRect rows{Rect.Left, static_cast<int32_t>(first), Rect.Right, Rect.Bottom};
  ParallelRows(rows.Top, rows.Bottom, MinRowsPerBand(rows), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      if ((y - first) % step < Height)
        tables.Apply(Bitmap.ScanLine(y) + 3 * rows.Left, rows.Width());
    }
  });
}

void SetHueRect24(TBitmap& Bitmap, int Hue, TRect Rect) {
  if (!Clip24(Bitmap, Rect)) return;
  MapHue(Bitmap, Rect, [Hue](int) { return Hue; });
}

void ColorizeRect24(TBitmap& Bitmap, TColor Color, TRect Rect) {
  int h, s, v;
  ColorToHSV(Color, h, s, v);
  SetHueRect24(Bitmap, h, Rect);
}

void HueShiftRect24(TBitmap& Bitmap, int Degrees, TRect Rect) {
  if (Degrees == 0 || !Clip24(Bitmap, Rect)) return;
  // A turn of a whole circle or more (stored adjustments can hold one) is
  // taken modulo 360, so the single wrap below always lands in 0..359;
  // a multiple of 360 still takes every pixel through HSV and back.
  const int shift = Degrees % 360;
  MapHue(Bitmap, Rect, [shift](int h) {
    h += shift;
    if (h < 0)
      h += 360;
    else if (h >= 360)
      h -= 360;
    return h;
  });
}

void ReplaceColorRect24(TBitmap& Bitmap, TColor OldColor, TColor NewColor, int Tolerance,
                        TRect Rect) {
  if (Tolerance < 0 || !Clip24(Bitmap, Rect)) return;
  const TPixel24 from = ColorToPixel24(OldColor), to = ColorToPixel24(NewColor);
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) {
    for (int i = 0; i < n; ++i, p += 3)
      if (PixelWithin(p, from, Tolerance)) {
        p[0] = to.B;
        p[1] = to.G;
        p[2] = to.R;
      }
  });
}

void ReplaceHueRect24(TBitmap& Bitmap, TColor Color, TColor HueColor, int Tolerance, TRect Rect) {
  if (Tolerance < 0 || !Clip24(Bitmap, Rect)) return;
  const TPixel24 key = ColorToPixel24(Color);
  int hue, s, v;
  ColorToHSV(HueColor, hue, s, v);
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) {
    for (int i = 0; i < n; ++i, p += 3) {
      if (!PixelWithin(p, key, Tolerance)) continue;
      int h, ps, pv;
      PixelToHSV(p, h, ps, pv);
      HSVToPixel(hue, ps, pv, p);
    }
  });
}

void SwapChannelsRect24(TBitmap& Bitmap, int Mode, TRect Rect) {
  if (!Clip24(Bitmap, Rect)) return;
  // Row byte offsets (0 blue, 1 green, 2 red) of the old channel that each
  // new blue, green and red takes.
  static constexpr uint8_t kSource[5][3] = {
      {1, 0, 2},  // 0: red R, green B, blue G
      {0, 2, 1},  // 1: red G, green R, blue B
      {2, 0, 1},  // 2: red G, green B, blue R
      {1, 2, 0},  // 3: red B, green R, blue G
      {2, 1, 0},  // other: red B, green G, blue R
  };
  const uint8_t* src = kSource[Mode >= 0 && Mode <= 3 ? Mode : 4];
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) {
    for (int i = 0; i < n; ++i, p += 3) {
      const uint8_t old[3] = {p[0], p[1], p[2]};
      p[0] = old[src[0]];
      p[1] = old[src[1]];
      p[2] = old[src[2]];
    }
  });
}

void TintGrayKeyed24(TBitmap& Bitmap, TColor KeyColor, TColor Color, int Percent) {
  if (Percent <= 0) return;
  TRect Rect = WholeImageRect;
  if (!Clip24(Bitmap, Rect)) return;
  const TPixel24 key = ColorToPixel24(KeyColor), c = ColorToPixel24(Color);
  const TChannelTables t = BlendTables(Color, std::min(Percent, 100));
  ForEachRow(Bitmap, Rect, [&](uint8_t* p, int n) {
    for (int i = 0; i < n; ++i, p += 3) {
      if (PixelWithin(p, key, 7)) {
        p[0] = c.B;
        p[1] = c.G;
        p[2] = c.R;
      } else {
        const int grey = (p[0] + p[1] + p[2]) / 3;
        p[0] = t.B[grey];
        p[1] = t.G[grey];
        p[2] = t.R[grey];
      }
    }
  });
}

void AverageChannelsInRange24(const TBitmap& Bitmap, TRect Rect, uint8_t Low, uint8_t High,
                              uint8_t& R, uint8_t& G, uint8_t& B) {
  if (!Clip24(Bitmap, Rect)) return;
  // Per channel (blue, green, red): sum and count of the bytes in range.
  using TSums = std::array<int64_t, 6>;
  const TSums s = SumRows<TSums>(Bitmap, Rect, [&](TSums& acc, const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i, p += 3)
      for (int c = 0; c < 3; ++c)
        if (p[c] >= Low && p[c] <= High) {
          acc[c] += p[c];
          ++acc[3 + c];
        }
  });
  if (s[3] > 0) B = static_cast<uint8_t>(s[0] / s[3]);
  if (s[4] > 0) G = static_cast<uint8_t>(s[1] / s[4]);
  if (s[5] > 0) R = static_cast<uint8_t>(s[2] / s[5]);
}

void CountToneZones24(const TBitmap& Bitmap, TRect Rect, uint8_t Low, uint8_t High, int& Dark,
                      int& Mid, int& Light) {
  if (!Clip24(Bitmap, Rect)) return;
  const uint32_t* correction = GrayCorrectionTable();
  using TCounts = std::array<int64_t, 2>;  // dark, light
  const TCounts c = SumRows<TCounts>(Bitmap, Rect, [&](TCounts& acc, const uint8_t* p, int n) {
    GreyLoops().ToneZonesRow(p, n, correction, Low, High, acc[0], acc[1]);
  });
  Dark = static_cast<int>(c[0]);
  Light = static_cast<int>(c[1]);
  Mid = static_cast<int>(int64_t{Rect.Width()} * Rect.Height() - c[0] - c[1]);
}

// ---- Channel choice of the adjustment dialogs ------------------------------

namespace {
// Which of red, green, blue a channel code selects.
void ChannelMask(int Channel, bool& R, bool& G, bool& B) {
  R = Channel == 0 || Channel == 1 || Channel == 5 || Channel == 6;
  G = Channel == 0 || Channel == 2 || Channel == 4 || Channel == 6;
  B = Channel == 0 || Channel == 3 || Channel == 4 || Channel == 5;
}
}  // namespace

void SplitChannelValue(int& R, int& G, int& B, int Value, int Channel) {
  bool r, g, b;
  ChannelMask(Channel, r, g, b);
  R = r ? Value : 0;
  G = g ? Value : 0;
  B = b ? Value : 0;
}

void SplitChannelFactor(double& R, double& G, double& B, double Factor, int Channel) {
  bool r, g, b;
  ChannelMask(Channel, r, g, b);
  R = r ? Factor : 1.0;
  G = g ? Factor : 1.0;
  B = b ? Factor : 1.0;
}
