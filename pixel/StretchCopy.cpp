#include "pixel/StretchCopy.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <immintrin.h>

#include "pixel/InstructionSet.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "pixel/scanlines.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

int32_t FpuToInt(long double Value) noexcept { return TruncToInt(Value); }

int32_t StretchNearestIndex(int32_t D, int32_t DstStart, long double Factor, int32_t SrcStart,
                            int32_t SrcEnd) noexcept {
  const int32_t s =
      FpuToInt(static_cast<long double>(int64_t(D) - DstStart) / Factor + SrcStart);
  return s < SrcEnd - 1 ? s : SrcEnd - 1;
}

namespace {

constexpr int kMinRowsPerBand = 16;
// A band is worth a pool thread from about this many pixels of work on: a
// small area (a brush stamp's repaint) runs whole on the caller, which then
// never waits for a worker the system has not scheduled yet.
constexpr int64_t kMinPixelsPerBand = 1 << 14;

// Rows per band for a clip Width pixels wide, each pixel costing about
// Cost source reads.
int BandRows(int Width, int64_t Cost = 1) {
  const int64_t perRow = std::max<int64_t>(1, int64_t(Width) * std::max<int64_t>(1, Cost));
  return int(std::clamp<int64_t>(kMinPixelsPerBand / perRow, kMinRowsPerBand, 1 << 20));
}

bool Is24(const TBitmap& b) {
  return b.PixelFormat() == TPixelFormat::pf24bit && !b.Empty();
}

// The geometry every routine starts from (steps 2, 4 and 5 of the core).
struct TStretchGeometry {
  TRect Src;      // SrcRect clipped to Src
  TRect Dst;      // DstRect as given (not clipped)
  TRect Clip;     // DstClip clipped to Dst (and, after Narrow, to DstRect)
  long double FX = 1, FY = 1;

  bool SameSize() const noexcept {
    return int64_t(Src.Right) - Src.Left == int64_t(Dst.Right) - Dst.Left &&
           int64_t(Src.Bottom) - Src.Top == int64_t(Dst.Bottom) - Dst.Top;
  }
  // FX, FY and clip ∩ DstRect; false when that is empty.
  bool Narrow() noexcept {
    FX = static_cast<long double>(int64_t(Dst.Right) - Dst.Left) /
         static_cast<long double>(int64_t(Src.Right) - Src.Left);
    FY = static_cast<long double>(int64_t(Dst.Bottom) - Dst.Top) /
         static_cast<long double>(int64_t(Src.Bottom) - Src.Top);
    return IntersectRect(Clip, Clip, Dst);
  }
};

// Step 2 of the core: false when there is nothing to do.
bool Setup(const TBitmap& Src, TRect SrcRect, const TBitmap& Dst, TRect DstRect, TRect DstClip,
           TStretchGeometry& g) {
  if (!Is24(Src) || !Is24(Dst)) return false;
  if (!ClipRectToGraphic(SrcRect, Src)) return false;
  if (DstRect.IsEmpty()) return false;
  if (!ClipRectToGraphic(DstClip, Dst)) return false;
  g.Src = SrcRect;
  g.Dst = DstRect;
  g.Clip = DstClip;
  return true;
}

// A snapshot when a source is the destination itself, so that the stretch
// reads the pixels as they were before the call.
const TBitmap& Unaliased(const TBitmap& Source, const TBitmap& Dst,
                         std::optional<TBitmap>& copy) {
  if (&Source != &Dst) return Source;
  copy.emplace(Source);
  return *copy;
}

bool MaskCovers(const TBitmap& Mask, const TRect& S) {
  return Mask.PixelFormat() == TPixelFormat::pf24bit && Mask.Width() >= S.Right &&
         Mask.Height() >= S.Bottom;
}

// Step 6 of the core: for every pixel of the (narrowed) clip, Op(dst pixel,
// src pixel, mask byte). MaskOrNull is read at the same source pixel.
template <class Op>
void NearestLoop(const TBitmap& SrcIn, const TBitmap* MaskIn, TBitmap& Dst,
                 const TStretchGeometry& g, Op op) {
  std::optional<TBitmap> srcCopy, maskCopy;
  const TBitmap& Src = Unaliased(SrcIn, Dst, srcCopy);
  const TBitmap* Mask = MaskIn ? &Unaliased(*MaskIn, Dst, maskCopy) : nullptr;
  const TRect& c = g.Clip;
  std::vector<int32_t> cols(static_cast<size_t>(c.Width()));
  for (int x = c.Left; x < c.Right; ++x)
    cols[size_t(x - c.Left)] = StretchNearestIndex(x, g.Dst.Left, g.FX, g.Src.Left, g.Src.Right);
  ParallelRows(c.Top, c.Bottom, BandRows(c.Width()), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int sy = StretchNearestIndex(y, g.Dst.Top, g.FY, g.Src.Top, g.Src.Bottom);
      const TPixel24* s = reinterpret_cast<const TPixel24*>(Src.ScanLine(sy));
      const TPixel24* m = Mask ? reinterpret_cast<const TPixel24*>(Mask->ScanLine(sy)) : nullptr;
      TPixel24* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + c.Left;
      const int n = c.Width();
      for (int i = 0; i < n; ++i) {
        const int sx = cols[size_t(i)];
        op(d[i], s[sx], m ? m[sx].B : uint8_t(0));
      }
    }
  });
}

int ClampOpacity(int Opacity) { return Opacity > 100 ? 100 : Opacity; }

}  // namespace

// ---- Nearest core ----------------------------------------------------------

void StretchCopy24(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                   TRect DstClip) {
  TStretchGeometry g;
  if (!Setup(Src, SrcRect, Dst, DstRect, DstClip, g)) return;
  if (g.SameSize()) return CopyBitmap24Rect(Src, g.Src, Dst, g.Dst.Left, g.Dst.Top, g.Clip);
  if (!g.Narrow()) return;
  NearestLoop(Src, nullptr, Dst, g,
              [](TPixel24& d, const TPixel24& s, uint8_t) { d = s; });
}

void StretchCopy24Opacity(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                          TRect DstClip, int Opacity) {
  if (Opacity < 1) return;
  Opacity = ClampOpacity(Opacity);
  TStretchGeometry g;
  if (!Setup(Src, SrcRect, Dst, DstRect, DstClip, g)) return;
  if (Opacity == 100) return StretchCopy24(Src, SrcRect, Dst, DstRect, DstClip);
  if (g.SameSize())
    return MergeBitmap24(Src, g.Src, Dst, g.Dst.Left, g.Dst.Top, g.Clip, Opacity);
  if (!g.Narrow()) return;
  NearestLoop(Src, nullptr, Dst, g, [Opacity](TPixel24& d, const TPixel24& s, uint8_t) {
    BlendPixelPercent(d, Opacity, s);
  });
}

void StretchCopy24Mask(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                       TRect DstClip, const TBitmap* Mask) {
  TStretchGeometry g;
  if (!Setup(Src, SrcRect, Dst, DstRect, DstClip, g)) return;
  if (!Mask || Mask->Empty()) return StretchCopy24(Src, SrcRect, Dst, DstRect, DstClip);
  if (g.SameSize())
    return CopyBitmap24Masked(Src, g.Src, Dst, g.Dst.Left, g.Dst.Top, g.Clip, Mask);
  if (!MaskCovers(*Mask, g.Src) || !g.Narrow()) return;
  NearestLoop(Src, Mask, Dst, g, [](TPixel24& d, const TPixel24& s, uint8_t m) {
    if (m != 255) BlendPixelMasked(d, s, m);
  });
}

void StretchCopy24MaskOpacity(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                              TRect DstClip, int Opacity, const TBitmap* Mask) {
  if (Opacity < 1) return;
  Opacity = ClampOpacity(Opacity);
  TStretchGeometry g;
  if (!Setup(Src, SrcRect, Dst, DstRect, DstClip, g)) return;
  if (!Mask || Mask->Empty())
    return StretchCopy24Opacity(Src, SrcRect, Dst, DstRect, DstClip, Opacity);
  if (Opacity == 100) return StretchCopy24Mask(Src, SrcRect, Dst, DstRect, DstClip, Mask);
  if (g.SameSize())
    return MergeBitmap24Masked(Src, g.Src, Dst, g.Dst.Left, g.Dst.Top, g.Clip, Opacity, Mask);
  if (!MaskCovers(*Mask, g.Src) || !g.Narrow()) return;
  NearestLoop(Src, Mask, Dst, g, [Opacity](TPixel24& d, const TPixel24& s, uint8_t m) {
    if (m != 255) BlendPixelMaskedPercent(d, Opacity, s, m);
  });
}

void StretchCopy24KeyColor(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                           TRect DstClip, int Opacity, TColor KeyColor, int Tolerance) {
  if (Opacity < 1) return;
  Opacity = ClampOpacity(Opacity);
  if (Tolerance < 0) Tolerance = 0;
  TStretchGeometry g;
  if (!Setup(Src, SrcRect, Dst, DstRect, DstClip, g)) return;
  if (KeyColor == clNone)
    return StretchCopy24Opacity(Src, SrcRect, Dst, DstRect, DstClip, Opacity);
  if (g.SameSize())
    return MergeBitmap24ColorKey(Src, g.Src, Dst, g.Dst.Left, g.Dst.Top, g.Clip, Opacity,
                                 KeyColor, Tolerance);
  if (!g.Narrow()) return;
  const TPixel24 key = ColorToPixel24(KeyColor);
  NearestLoop(Src, nullptr, Dst, g,
              [Opacity, Tolerance, key](TPixel24& d, const TPixel24& s, uint8_t) {
                BlendPixelPercentKeyed(d, Opacity, Tolerance, s, key);
              });
}

void StretchPaintTransparentArea(const TBitmap& Src, TRect SrcRect, TBitmap& Dst,
                                 TRect DstRect, TRect DstClip, TColor Color) {
  if (!Src.Transparent()) return;
  TStretchGeometry g;
  if (!Setup(Src, SrcRect, Dst, DstRect, DstClip, g) || !g.Narrow()) return;
  const TPixel24 key = ColorToPixel24(Src.TransparentColor());
  const TPixel24 paint = ColorToPixel24(Color);
  NearestLoop(Src, nullptr, Dst, g, [key, paint](TPixel24& d, const TPixel24& s, uint8_t) {
    if (s == key) d = paint;
  });
}

// ---- Smoothing variants ----------------------------------------------------

void StretchCopy24Bilinear(const TBitmap& SrcIn, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                           TRect DstClip) {
  TStretchGeometry g;
  if (!Setup(SrcIn, SrcRect, Dst, DstRect, DstClip, g)) return;
  if (g.SameSize()) return CopyBitmap24Rect(SrcIn, g.Src, Dst, g.Dst.Left, g.Dst.Top, g.Clip);
  if (!g.Narrow()) return;
  const TRect& c = g.Clip;
  TFilterProgressScope progress(c.Height());
  if (!progress) return;
  std::optional<TBitmap> copy;
  const TBitmap& Src = Unaliased(SrcIn, Dst, copy);

  // Column taps, computed once with the same expression as the row taps.
  struct TTap { int32_t i0, i1; double f; };
  auto tap = [](int d, int dstStart, long double factor, int srcStart, int srcEnd) {
    const long double s = static_cast<long double>(int64_t(d) - dstStart) / factor + srcStart;
    int32_t i0 = FpuToInt(s);
    if (i0 > srcEnd - 1) i0 = srcEnd - 1;
    const int32_t i1 = i0 + 1 > srcEnd - 1 ? srcEnd - 1 : i0 + 1;
    return TTap{i0, i1, static_cast<double>(s - i0)};
  };
  std::vector<TTap> cols(static_cast<size_t>(c.Width()));
  for (int x = c.Left; x < c.Right; ++x)
    cols[size_t(x - c.Left)] = tap(x, g.Dst.Left, g.FX, g.Src.Left, g.Src.Right);

  ParallelRows(
      c.Top, c.Bottom, BandRows(c.Width(), 4),
      [&](int y0, int y1) {
        using scan_detail::BilinearChannel;
        for (int y = y0; y < y1; ++y) {
          const TTap ty = tap(y, g.Dst.Top, g.FY, g.Src.Top, g.Src.Bottom);
          const TPixel24* r0 = reinterpret_cast<const TPixel24*>(Src.ScanLine(ty.i0));
          const TPixel24* r1 = reinterpret_cast<const TPixel24*>(Src.ScanLine(ty.i1));
          TPixel24* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + c.Left;
          const double fy = ty.f;
          for (size_t i = 0; i < cols.size(); ++i) {
            const TTap& tx = cols[i];
            const TPixel24 tl = r0[tx.i0], tr = r0[tx.i1], bl = r1[tx.i0], br = r1[tx.i1];
            d[i] = {RoundToByte(BilinearChannel(tl.B, tr.B, bl.B, br.B, tx.f, fy)),
                    RoundToByte(BilinearChannel(tl.G, tr.G, bl.G, br.G, tx.f, fy)),
                    RoundToByte(BilinearChannel(tl.R, tr.R, bl.R, br.R, tx.f, fy))};
          }
        }
      },
      [&](int rowsDone) { return progress.Step(rowsDone); });
}

void StretchCopy24Bicubic(const TBitmap& SrcIn, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                          TRect DstClip) {
  TStretchGeometry g;
  if (!Setup(SrcIn, SrcRect, Dst, DstRect, DstClip, g)) return;
  if (g.SameSize()) return CopyBitmap24Rect(SrcIn, g.Src, Dst, g.Dst.Left, g.Dst.Top, g.Clip);
  if (!g.Narrow()) return;
  const TRect& c = g.Clip;
  TFilterProgressScope progress(c.Height());
  if (!progress) return;
  std::optional<TBitmap> copy;
  const TBitmap& Src = Unaliased(SrcIn, Dst, copy);
  TScanLinesManagerEx sampler(Src, g.Src);
  sampler.EdgeClamp = true;
  sampler.SetInterpolation(ikBicubic);

  std::vector<double> xs(static_cast<size_t>(c.Width()));
  for (int x = c.Left; x < c.Right; ++x)
    xs[size_t(x - c.Left)] = static_cast<double>(
        static_cast<long double>(int64_t(x) - g.Dst.Left) / g.FX + g.Src.Left);

  ParallelRows(
      c.Top, c.Bottom, BandRows(c.Width(), 4),
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          const double sy = static_cast<double>(
              static_cast<long double>(int64_t(y) - g.Dst.Top) / g.FY + g.Src.Top);
          TPixel24* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + c.Left;
          for (size_t i = 0; i < xs.size(); ++i)
            sampler.SampleCubic(d[i], xs[i], sy, [](double t) { return BicubicKernel(t); });
        }
      },
      [&](int rowsDone) { return progress.Step(rowsDone); });
}

// ---- Halftone-style stretch ------------------------------------------------

namespace {

constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// Per destination index of one axis: the source taps and their integer
// weights, summing to kWeightOne exactly.
struct TAxisTaps {
  std::vector<int32_t> Start;   // first tap of index i; Start[n] = tap count
  std::vector<int32_t> Index;   // absolute source index
  std::vector<int32_t> Weight;

  void Build(int ClipStart, int ClipEnd, int DstStart, int64_t DstLen, int SrcStart,
             int64_t SrcLen) {
    const int n = ClipEnd - ClipStart;
    Start.assign(size_t(n) + 1, 0);
    Index.clear();
    Weight.clear();
    std::vector<double> w;
    for (int k = 0; k < n; ++k) {
      Start[size_t(k)] = static_cast<int32_t>(Index.size());
      const int64_t i = int64_t(ClipStart + k) - DstStart;  // 0 .. DstLen - 1
      const size_t first = Index.size();
      w.clear();
      if (DstLen < SrcLen) {
        // Area average over the footprint [i, i + 1) x SrcLen / DstLen.
        const double scale = double(SrcLen) / double(DstLen);
        const double a = double(i) * scale, b = double(i + 1) * scale;
        int64_t j0 = static_cast<int64_t>(std::floor(a));
        int64_t j1 = static_cast<int64_t>(std::ceil(b));
        if (j1 > SrcLen) j1 = SrcLen;
        if (j0 >= j1) j0 = j1 - 1;
        for (int64_t j = j0; j < j1; ++j) {
          const double cover = std::min(b, double(j + 1)) - std::max(a, double(j));
          if (cover <= 0) continue;
          Index.push_back(static_cast<int32_t>(SrcStart + j));
          w.push_back(cover / scale);
        }
      } else {
        // Linear between source centres, destination centres mapped onto them.
        double s = (double(i) + 0.5) * double(SrcLen) / double(DstLen) - 0.5;
        if (s < 0) s = 0;
        if (s > double(SrcLen - 1)) s = double(SrcLen - 1);
        const int64_t j0 = static_cast<int64_t>(std::floor(s));
        const double f = s - double(j0);
        Index.push_back(static_cast<int32_t>(SrcStart + j0));
        w.push_back(1 - f);
        if (f > 0 && j0 + 1 < SrcLen) {
          Index.push_back(static_cast<int32_t>(SrcStart + j0 + 1));
          w.push_back(f);
        }
      }
      // Integer weights summing to kWeightOne; the rounding rest goes to the
      // largest tap.
      int32_t sum = 0;
      size_t largest = 0;
      for (size_t t = 0; t < w.size(); ++t) {
        const int32_t q = static_cast<int32_t>(std::lround(w[t] * kWeightOne));
        Weight.push_back(q);
        sum += q;
        if (w[t] > w[largest]) largest = t;
      }
      Weight[first + largest] += kWeightOne - sum;
    }
    Start[size_t(n)] = static_cast<int32_t>(Index.size());
  }
};

// The same taps for the vector forms: each column's taps as weights over
// Span consecutive source pixels from its first (0 where no tap reaches),
// Span a multiple of 8. The source row goes to three planes of 16-bit
// values (blue, green, red) from pixel Base on, Span values of zeros
// after each plane's Length pixels, so that every column reads whole
// groups of eight.
struct TSpanTaps {
  int Span = 8;
  int32_t Base = 0, Length = 0;
  std::vector<int32_t> First;  // from Base
  std::vector<int16_t> Weight;  // Span per column

  explicit TSpanTaps(const TAxisTaps& T) {
    const size_t n = T.Start.size() - 1;
    if (n == 0) return;
    int32_t lo = T.Index[0], hi = T.Index[0], widest = 1;
    for (size_t i = 0; i < n; ++i) {
      const int32_t a = T.Index[size_t(T.Start[i])], b = T.Index[size_t(T.Start[i + 1] - 1)];
      lo = std::min(lo, a);
      hi = std::max(hi, b);
      widest = std::max(widest, b - a + 1);
    }
    Span = (widest + 7) / 8 * 8;
    Base = lo;
    Length = hi - lo + 1;
    First.resize(n);
    Weight.assign(n * size_t(Span), 0);
    for (size_t i = 0; i < n; ++i) {
      First[i] = T.Index[size_t(T.Start[i])] - Base;
      for (int32_t t = T.Start[i]; t < T.Start[i + 1]; ++t)
        Weight[i * size_t(Span) + size_t(T.Index[size_t(t)] - Base - First[i])] += int16_t(T.Weight[size_t(t)]);
    }
  }
  size_t PlaneValues() const { return size_t(Length) + size_t(Span); }
};

#define BRW_HT_AVX2 __attribute__((target("avx2")))
#define BRW_HT_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))
#define BRW_HT_INLINE inline __attribute__((always_inline))

constexpr int kMidShift = kWeightBits - 8;

// One source row through the horizontal taps into 1/256 levels, as the
// loops below do it: the plain form.
BRW_HT_INLINE void HalftoneRowPlain(const TPixel24* S, const TAxisTaps& Cols, size_t W, uint16_t* Out) {
  for (size_t i = 0; i < W; ++i) {
    int32_t b = 0, gg = 0, r = 0;
    for (int32_t t = Cols.Start[i]; t < Cols.Start[i + 1]; ++t) {
      const TPixel24& p = S[Cols.Index[size_t(t)]];
      const int32_t wt = Cols.Weight[size_t(t)];
      b += wt * p.B; gg += wt * p.G; r += wt * p.R;
    }
    constexpr int32_t half = 1 << (kMidShift - 1);
    Out[3 * i] = uint16_t((b + half) >> kMidShift);
    Out[3 * i + 1] = uint16_t((gg + half) >> kMidShift);
    Out[3 * i + 2] = uint16_t((r + half) >> kMidShift);
  }
}

// The row's three planes from pixel Base on, one by one.
BRW_HT_INLINE void SplitPlanesPlain(const uint8_t* S, size_t N, int16_t* B, int16_t* G, int16_t* R) {
  for (size_t i = 0; i < N; ++i) {
    B[i] = S[3 * i];
    G[i] = S[3 * i + 1];
    R[i] = S[3 * i + 2];
  }
}

// Sixteen pixels at a time with byte shuffles.
BRW_HT_AVX2 BRW_HT_INLINE void SplitPlanesShuffled(const uint8_t* S, size_t N, int16_t* B, int16_t* G,
                                                    int16_t* R) {
  const __m128i ba = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i bb = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i bc = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i ga = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i gb = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i gc = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i ra = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i rb = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i rc = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  size_t i = 0;
  for (; i + 16 <= N; i += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(S + 3 * i);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2);
    auto put = [&](const __m128i& ma, const __m128i& mb, const __m128i& mc, int16_t* D) __attribute__((always_inline, target("avx2"))) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, ma), _mm_shuffle_epi8(b, mb)),
                                     _mm_shuffle_epi8(c, mc));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(D + i), _mm256_cvtepu8_epi16(v));
    };
    put(ba, bb, bc, B);
    put(ga, gb, gc, G);
    put(ra, rb, rc, R);
  }
  SplitPlanesPlain(S + 3 * i, N - i, B + i, G + i, R + i);
}

// The sum of the four 32-bit values of each of R[0..3], in that order.
BRW_HT_INLINE __m128i SumEachOfFour(const __m128i* R) {
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(R[0], R[1]), _mm_unpackhi_epi32(R[0], R[1]));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(R[2], R[3]), _mm_unpackhi_epi32(R[2], R[3]));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Column i's products with one plane, as four partial sums: the weights
// and values as 16-bit pairs multiplied and added into 32 bits (each pair
// at most 2 x 255 x 2^14, so the integer sums are the plain form's).
BRW_HT_INLINE __m128i ColumnProducts(const TSpanTaps& P, const int16_t* Plane, size_t I) {
  const int16_t* v = Plane + P.First[I];
  const int16_t* w = P.Weight.data() + I * size_t(P.Span);
  __m128i a = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
  for (int q = 8; q < P.Span; q += 8)
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + q)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + q))));
  return a;
}

// The planes through the taps: four columns at a time, each channel's four
// sums rounded together.
BRW_HT_INLINE void HalftoneRowFromPlanesFrom(const TSpanTaps& P, const int16_t* const* Planes, size_t I, size_t W,
                                             uint16_t* Out) {
  const __m128i half = _mm_set1_epi32(1 << (kMidShift - 1));
  size_t i = I;
  for (; i + 4 <= W; i += 4) {
    alignas(16) int32_t v[3][4];
    for (int c = 0; c < 3; ++c) {
      const __m128i r[4] = {ColumnProducts(P, Planes[c], i), ColumnProducts(P, Planes[c], i + 1),
                            ColumnProducts(P, Planes[c], i + 2), ColumnProducts(P, Planes[c], i + 3)};
      _mm_store_si128(reinterpret_cast<__m128i*>(v[c]),
                      _mm_srai_epi32(_mm_add_epi32(SumEachOfFour(r), half), kMidShift));
    }
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) Out[3 * (i + size_t(k)) + size_t(c)] = uint16_t(v[c][k]);
  }
  for (; i < W; ++i)
    for (int c = 0; c < 3; ++c) {
      alignas(16) int32_t s[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(s), ColumnProducts(P, Planes[c], i));
      Out[3 * i + size_t(c)] = uint16_t((s[0] + s[1] + s[2] + s[3] + (1 << (kMidShift - 1))) >> kMidShift);
    }
}

// Where the 16-bit value of column k (0..7) of a channel sits after the
// eight-column sums below: the even columns first.
constexpr int SlotOfColumn(int K) { return K % 2 == 0 ? K / 2 : 4 + K / 2; }

// Byte shuffles that interleave three channels of eight 16-bit values into
// 24 values B, G, R, B, ...: Mask[o][c] takes channel c's share of the o-th
// 16 bytes (-1: none).
struct TInterleaveMasks {
  alignas(16) int8_t Mask[3][3][16] = {};
  constexpr TInterleaveMasks() {
    for (int o = 0; o < 3; ++o)
      for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 16; ++j) {
          const int e = 8 * o + j / 2;
          Mask[o][c][j] = int8_t(e % 3 == c ? 2 * SlotOfColumn(e / 3) + j % 2 : -1);
        }
  }
};
constexpr TInterleaveMasks kInterleave;

BRW_HT_AVX2 BRW_HT_INLINE __m256i LoadTwo(const int16_t* Lo, const int16_t* Hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(Hi)), 1);
}

// Columns I and I + 1's products with one plane, in the low and high
// halves.
BRW_HT_AVX2 BRW_HT_INLINE __m256i PairProducts(const TSpanTaps& P, const int16_t* Plane, size_t I) {
  const int16_t* v0 = Plane + P.First[I];
  const int16_t* v1 = Plane + P.First[I + 1];
  const int16_t* w0 = P.Weight.data() + I * size_t(P.Span);
  const int16_t* w1 = w0 + P.Span;
  __m256i a = _mm256_madd_epi16(LoadTwo(v0, v1), LoadTwo(w0, w1));
  for (int q = 8; q < P.Span; q += 8)
    a = _mm256_add_epi32(a, _mm256_madd_epi16(LoadTwo(v0 + q, v1 + q), LoadTwo(w0 + q, w1 + q)));
  return a;
}

// Eight columns at a time: per channel four pairs of columns summed within
// their halves (the even columns' sums in the low half), rounded and packed
// to 16 bits, then the three channels interleaved by shuffles. The rest as
// HalftoneRowFromPlanes.
BRW_HT_AVX2 BRW_HT_INLINE void HalftoneRowFromPlanes8(const TSpanTaps& P, const int16_t* const* Planes, size_t W,
                                                      uint16_t* Out) {
  const __m256i half = _mm256_set1_epi32(1 << (kMidShift - 1));
  size_t i = 0;
  for (; i + 8 <= W; i += 8) {
    __m128i ch[3];
    for (int c = 0; c < 3; ++c) {
      const __m256i r0 = PairProducts(P, Planes[c], i), r1 = PairProducts(P, Planes[c], i + 2);
      const __m256i r2 = PairProducts(P, Planes[c], i + 4), r3 = PairProducts(P, Planes[c], i + 6);
      const __m256i ab = _mm256_add_epi32(_mm256_unpacklo_epi32(r0, r1), _mm256_unpackhi_epi32(r0, r1));
      const __m256i cd = _mm256_add_epi32(_mm256_unpacklo_epi32(r2, r3), _mm256_unpackhi_epi32(r2, r3));
      const __m256i sums = _mm256_add_epi32(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd));
      const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(sums, half), kMidShift);
      ch[c] = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    }
    __m128i* d = reinterpret_cast<__m128i*>(Out + 3 * i);
    for (int o = 0; o < 3; ++o) {
      const auto* m = reinterpret_cast<const __m128i*>(kInterleave.Mask[o]);
      _mm_storeu_si128(d + o, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ch[0], _mm_load_si128(m)),
                                                        _mm_shuffle_epi8(ch[1], _mm_load_si128(m + 1))),
                                           _mm_shuffle_epi8(ch[2], _mm_load_si128(m + 2))));
    }
  }
  const int16_t* const rest[3] = {Planes[0], Planes[1], Planes[2]};
  if (i < W) {
    // The columns from i on, as their own table would give them.
    HalftoneRowFromPlanesFrom(P, rest, i, W, Out);
  }
}

// Out[i] for the output rows' taps (In, weights W), rounded to bytes: the
// sums stay in registers across the taps, sixteen values at a time.
BRW_HT_INLINE void ColumnPassBody(const uint16_t* const* In, const int32_t* Wt, int Taps, size_t N, uint8_t* D) {
  constexpr int shift = kWeightBits + 8;
  constexpr int32_t half = 1 << (shift - 1);
  size_t i = 0;
  for (; i + 16 <= N; i += 16) {
    int32_t a[16] = {};
    for (int t = 0; t < Taps; ++t) {
      const uint16_t* p = In[t] + i;
      const int32_t w = Wt[t];
      #pragma GCC unroll 16
      for (int k = 0; k < 16; ++k) a[k] += w * p[k];
    }
    #pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
      const int32_t v = (a[k] + half) >> shift;
      D[i + size_t(k)] = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
    }
  }
  for (; i < N; ++i) {
    int32_t a = 0;
    for (int t = 0; t < Taps; ++t) a += Wt[t] * In[t][i];
    const int32_t v = (a + half) >> shift;
    D[i] = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
  }
}

// The forms of the two passes, one entry per set, each the fastest form
// measured on it. BM_StretchCopyHalftoneReduce (6000 x 4000 to 1500 x
// 1000) on one core of a 16-core AMD EPYC with AVX-512, processor time of
// the one thread, medians of 5 at load 26 to 33:
//   AVX-512: planes, eight columns a time, AVX-512 encodings   35 ms
//            the same rows with the AVX2 column pass            48 ms
//   AVX2:    planes, eight columns a time                       50 ms
//            planes, four columns a time                        56 ms
//            plain rows, accumulator per tap (the old loops)    75 ms
//   baseline: plain rows, column sums in registers              67 ms
//            planes split one value at a time                   81 ms
//            plain rows, accumulator per tap (the old loops)    76 ms
// The baseline has no byte shuffle to split the planes with, so its rows
// stay plain. Planes: three buffers of PlaneValues() values whose tails
// the caller zeroed (the plain form uses none).
struct THalftoneLoops {
  void (*Row)(const TPixel24* S, const TAxisTaps& Cols, const TSpanTaps& P, size_t W, int16_t* const* Planes,
              uint16_t* Out);
  void (*Columns)(const uint16_t* const* In, const int32_t* Wt, int Taps, size_t N, uint8_t* D);
};

void HalftoneRowBaseline(const TPixel24* S, const TAxisTaps& Cols, const TSpanTaps&, size_t W, int16_t* const*,
                         uint16_t* Out) {
  HalftoneRowPlain(S, Cols, W, Out);
}
#define BRW_HT_PLANES_FORM(NAME, TARGET, LOOP)                                                            \
  TARGET void NAME(const TPixel24* S, const TAxisTaps&, const TSpanTaps& P, size_t W, int16_t* const* Planes, \
                   uint16_t* Out) {                                                                         \
    SplitPlanesShuffled(reinterpret_cast<const uint8_t*>(S + P.Base), size_t(P.Length), Planes[0], Planes[1], \
                        Planes[2]);                                                                         \
    LOOP;                                                                                                   \
  }
BRW_HT_PLANES_FORM(HalftoneRowAvx2, BRW_HT_AVX2, HalftoneRowFromPlanes8(P, Planes, W, Out))
BRW_HT_PLANES_FORM(HalftoneRowAvx512, BRW_HT_AVX512, HalftoneRowFromPlanes8(P, Planes, W, Out))

#define BRW_HT_COLUMN_FORM(SUFFIX, TARGET)                                                                  \
  TARGET void ColumnPass##SUFFIX(const uint16_t* const* In, const int32_t* Wt, int Taps, size_t N, uint8_t* D) { \
    ColumnPassBody(In, Wt, Taps, N, D);                                                                      \
  }
BRW_HT_COLUMN_FORM(Baseline, )
BRW_HT_COLUMN_FORM(Avx2, BRW_HT_AVX2)
BRW_HT_COLUMN_FORM(Avx512, BRW_HT_AVX512)

const THalftoneLoops& HalftoneLoops() noexcept {
  static const THalftoneLoops loops =
      PickForInstructionSet(THalftoneLoops{HalftoneRowBaseline, ColumnPassBaseline},
                            THalftoneLoops{HalftoneRowAvx2, ColumnPassAvx2},
                            THalftoneLoops{HalftoneRowAvx512, ColumnPassAvx512});
  return loops;
}

}  // namespace

void StretchCopyHalftone(const TBitmap& SrcIn, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                         TRect DstClip) {
  TStretchGeometry g;
  if (!Setup(SrcIn, SrcRect, Dst, DstRect, DstClip, g)) return;
  // The canvas's own clip limits the writes as the GDI's clip region did;
  // it is only read, never changed.
  TCanvas& canvas = Dst.Canvas();
  if (canvas.HasClipRect() && !IntersectRect(g.Clip, g.Clip, canvas.ClipRect())) return;
  if (!g.Narrow()) return;
  std::optional<TBitmap> copy;
  const TBitmap& Src = Unaliased(SrcIn, Dst, copy);
  const TRect& c = g.Clip;
  const int64_t dw = int64_t(g.Dst.Right) - g.Dst.Left, dh = int64_t(g.Dst.Bottom) - g.Dst.Top;
  const int64_t sw = int64_t(g.Src.Right) - g.Src.Left, sh = int64_t(g.Src.Bottom) - g.Src.Top;

  TAxisTaps cols, rows;
  cols.Build(c.Left, c.Right, g.Dst.Left, dw, g.Src.Left, sw);
  rows.Build(c.Top, c.Bottom, g.Dst.Top, dh, g.Src.Top, sh);
  const size_t w = static_cast<size_t>(c.Width());

  // Each band of destination rows runs both passes: the source rows its
  // taps reach (the taps ascend with the row) through the horizontal pass
  // into a buffer of 1/256 levels, then the vertical pass into the clip.
  // Each destination pixel averages about (sw / dw) x (sh / dh) sources.
  const int64_t taps = ((sw + dw - 1) / std::max<int64_t>(dw, 1)) * ((sh + dh - 1) / std::max<int64_t>(dh, 1));
  const TSpanTaps span(cols);
  const THalftoneLoops& loops = HalftoneLoops();
  ParallelRows(c.Top, c.Bottom, BandRows(c.Width(), taps), [&](int y0, int y1) {
    const size_t k0 = size_t(y0 - c.Top), k1 = size_t(y1 - c.Top);
    const int32_t ry0 = rows.Index[size_t(rows.Start[k0])];
    const int32_t ry1 = rows.Index[size_t(rows.Start[k1] - 1)] + 1;
    const auto mid = std::make_unique_for_overwrite<uint16_t[]>(size_t(ry1 - ry0) * w * 3);
    std::vector<int16_t> planes(3 * span.PlaneValues(), 0);
    int16_t* const plane[3] = {planes.data(), planes.data() + span.PlaneValues(),
                               planes.data() + 2 * span.PlaneValues()};
    for (int y = ry0; y < ry1; ++y)
      loops.Row(reinterpret_cast<const TPixel24*>(Src.ScanLine(y)), cols, span, w, plane,
                &mid[size_t(y - ry0) * w * 3]);
    std::vector<const uint16_t*> in;
    for (int y = y0; y < y1; ++y) {
      const size_t k = size_t(y - c.Top);
      in.clear();
      for (int32_t t = rows.Start[k]; t < rows.Start[k + 1]; ++t)
        in.push_back(&mid[size_t(rows.Index[size_t(t)] - ry0) * w * 3]);
      loops.Columns(in.data(), rows.Weight.data() + rows.Start[k], int(in.size()), w * 3,
                    Dst.ScanLine(y) + 3 * size_t(c.Left));
    }
  });
}
