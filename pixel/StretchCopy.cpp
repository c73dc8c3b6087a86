#include "pixel/StretchCopy.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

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
  ParallelRows(c.Top, c.Bottom, BandRows(c.Width(), taps), [&](int y0, int y1) {
    const size_t k0 = size_t(y0 - c.Top), k1 = size_t(y1 - c.Top);
    const int32_t ry0 = rows.Index[size_t(rows.Start[k0])];
    const int32_t ry1 = rows.Index[size_t(rows.Start[k1] - 1)] + 1;
    const auto mid = std::make_unique_for_overwrite<uint16_t[]>(size_t(ry1 - ry0) * w * 3);
    for (int y = ry0; y < ry1; ++y) {
      const TPixel24* s = reinterpret_cast<const TPixel24*>(Src.ScanLine(y));
      uint16_t* out = &mid[size_t(y - ry0) * w * 3];
      for (size_t i = 0; i < w; ++i) {
        int32_t b = 0, gg = 0, r = 0;
        for (int32_t t = cols.Start[i]; t < cols.Start[i + 1]; ++t) {
          const TPixel24& p = s[cols.Index[size_t(t)]];
          const int32_t wt = cols.Weight[size_t(t)];
          b += wt * p.B; gg += wt * p.G; r += wt * p.R;
        }
        constexpr int shift = kWeightBits - 8;
        constexpr int32_t half = 1 << (shift - 1);
        out[3 * i] = uint16_t((b + half) >> shift);
        out[3 * i + 1] = uint16_t((gg + half) >> shift);
        out[3 * i + 2] = uint16_t((r + half) >> shift);
      }
    }
    std::vector<int32_t> acc(w * 3);
    for (int y = y0; y < y1; ++y) {
      const size_t k = size_t(y - c.Top);
      std::fill(acc.begin(), acc.end(), 0);
      for (int32_t t = rows.Start[k]; t < rows.Start[k + 1]; ++t) {
        const uint16_t* in = &mid[size_t(rows.Index[size_t(t)] - ry0) * w * 3];
        const int32_t wt = rows.Weight[size_t(t)];
        for (size_t i = 0; i < w * 3; ++i) acc[i] += wt * in[i];
      }
      constexpr int shift = kWeightBits + 8;
      constexpr int32_t half = 1 << (shift - 1);
      uint8_t* d = Dst.ScanLine(y) + 3 * size_t(c.Left);
      for (size_t i = 0; i < w * 3; ++i) {
        const int32_t v = (acc[i] + half) >> shift;
        d[i] = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
      }
    }
  });
}
