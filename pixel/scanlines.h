// Row access for 24-bit working bitmaps (unit ScanMan): pixel addresses for
// scattered writes, cached row pointers with a ring of saved rows so that
// neighbourhood filters can work in place, and sub-pixel sampling with five
// interpolation kinds.
//
// Every class here works on pf24bit bitmaps. A bitmap of another format (or
// an empty one) gives an empty clip rectangle or an empty manager, so writes
// are ignored and nothing is read. Nothing depends on the sign of the
// stride. Managers live for one operation and must not outlive a change of
// their bitmap's size or format.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pixel/Pixel24.h"
#include "platform/core/Numbers.h"
#include "platform/core/Types.h"

class TBitmap;

// 0 nearest, 1 bilinear, 2 bicubic (Keys, a = -1), 3 Mitchell-Netravali
// (B = C = 1/3), 4 cubic Lagrange; any other value samples bilinearly.
using TInterpolationKind = uint8_t;
constexpr TInterpolationKind ikNearest = 0;
constexpr TInterpolationKind ikBilinear = 1;
constexpr TInterpolationKind ikBicubic = 2;
constexpr TInterpolationKind ikMitchell = 3;
constexpr TInterpolationKind ikLagrange = 4;

// Masks are resampled bilinearly at most, colour pixels bicubically.
constexpr TInterpolationKind InterpolationForMask(bool Smooth) noexcept {
  return Smooth ? ikBilinear : ikNearest;
}
constexpr TInterpolationKind InterpolationForImage(bool Smooth) noexcept {
  return Smooth ? ikBicubic : ikNearest;
}

namespace scan_detail {
// Round to nearest, halves to even, for |v| < 2^51: adding and removing
// 1.5 x 2^52 leaves no fraction bits, so the addition rounds in the default
// mode exactly as nearbyint does, without a library call per sample.
inline double NearestEven(double v) noexcept {
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  return (v + kShift) - kShift;
}
}  // namespace scan_detail

// 0 at or below 0 (and for NaN), 255 above 254, otherwise Round (halves to
// even). Note that (254, 254.5] gives 255, not 254.
inline uint8_t RoundToByte(double X) noexcept {
  if (!(X > 0)) return 0;
  if (X > 254) return 255;
  return static_cast<uint8_t>(scan_detail::NearestEven(X));
}

// The three cubic kernels at a distance t, 0 <= t <= 2 (the samplers never
// ask for more).
inline double BicubicKernel(double t) noexcept {  // Keys, a = -1
  return t < 1 ? (t * t - t - 1) * (t - 1) : -(t - 1) * (t - 2) * (t - 2);
}
inline double MitchellKernel(double t) noexcept {  // B = C = 1/3
  return t < 1 ? 7 * t * t * t / 6 - 2 * t * t + 8.0 / 9
               : 2 * t * t - 10 * t / 3 - 7 * t * t * t / 18 + 16.0 / 9;
}
inline double LagrangeKernel(double t) noexcept {
  return t < 1 ? (t - 2) * (t + 1) * (t - 1) / 2 : -(t - 3) * (t - 2) * (t - 1) / 6;
}

namespace scan_detail {
// Sample coordinates far outside any bitmap (and NaN) are held within
// +-2^29 before anything else, so that the integer neighbours never overflow
// and the fractions stay in [0, 1); such taps lie outside the rectangle
// either way. Coordinates inside that range are untouched.
constexpr double kCoordLimit = 1 << 29;
inline double ClampCoord(double v) noexcept {
  if (!(v > -kCoordLimit)) return -kCoordLimit;  // also NaN
  return v < kCoordLimit ? v : kCoordLimit;
}
inline int RoundCoord(double v) noexcept {
  return static_cast<int>(NearestEven(ClampCoord(v)));
}
// Floor of a coordinate already passed through ClampCoord.
inline int FloorClamped(double v) noexcept {
  const int i = static_cast<int>(v);  // toward zero
  return i - (v < i);
}

// One channel of the bilinear mix, in the order of the formula.
inline double BilinearChannel(int tl, int tr, int bl, int br, double fx, double fy) noexcept {
  return tl * (1 - fx) * (1 - fy) + tr * fx * (1 - fy) + bl * (1 - fx) * fy + br * fx * fy;
}
}  // namespace scan_detail

// Each channel is RoundToByte of TL (1 - FX)(1 - FY) + TR FX (1 - FY)
// + BL (1 - FX) FY + BR FX FY; the corners are packed pixels.
inline void BilinearMix(TPixel24& Pixel, uint32_t TopLeft, uint32_t TopRight,
                        uint32_t BottomLeft, uint32_t BottomRight, double FX,
                        double FY) noexcept {
  const TPixel24 tl = UnpackPixel24(TopLeft), tr = UnpackPixel24(TopRight),
                 bl = UnpackPixel24(BottomLeft), br = UnpackPixel24(BottomRight);
  using scan_detail::BilinearChannel;
  Pixel = {RoundToByte(BilinearChannel(tl.B, tr.B, bl.B, br.B, FX, FY)),
           RoundToByte(BilinearChannel(tl.G, tr.G, bl.G, br.G, FX, FY)),
           RoundToByte(BilinearChannel(tl.R, tr.R, bl.R, br.R, FX, FY))};
}

// Pixel addresses from one row pointer and a stride, and single-pixel writes
// inside a clip rectangle (selection outlines and other scattered drawing).
class TDiBitmap {
 public:
  // Keeps the bitmap (not owned) and its row access, then SetClipRect.
  TDiBitmap(TBitmap& Bitmap, const TRect& ClipRect);

  // ClipRect := R intersected with (0, 0, Width, Height), R not normalised;
  // empty for a bitmap that is not 24-bit.
  void SetClipRect(const TRect& R);

  // No check: the caller keeps (X, Y) on the bitmap.
  uint8_t* PixelPtr(int X, int Y) const noexcept {
    return Bits + static_cast<ptrdiff_t>(Y) * Stride + 3 * static_cast<ptrdiff_t>(X);
  }
  // Writes (or XORs) the three bytes of a packed pixel when Left <= X < Right
  // and Top <= Y < Bottom of ClipRect; otherwise nothing.
  void SetPixel(int X, int Y, uint32_t Value) noexcept {
    if (!ClipRect.Contains({X, Y})) return;
    uint8_t* p = PixelPtr(X, Y);
    p[0] = uint8_t(Value); p[1] = uint8_t(Value >> 8); p[2] = uint8_t(Value >> 16);
  }
  void XorPixel(int X, int Y, uint32_t Value) noexcept {
    if (!ClipRect.Contains({X, Y})) return;
    uint8_t* p = PixelPtr(X, Y);
    p[0] ^= uint8_t(Value); p[1] ^= uint8_t(Value >> 8); p[2] ^= uint8_t(Value >> 16);
  }

  ptrdiff_t Stride = 0;       // bytes from row y to row y + 1
  uint8_t* Bits = nullptr;    // first byte of row 0
  TBitmap* Bitmap = nullptr;  // not owned
  TRect ClipRect{};
};

// Cached row pointers of a rectangle (bounds inclusive on all four sides)
// and the ring of saved rows.
//
// The ring as in-place neighbourhood filters of radius r use it, for rows
// Top..Bottom:
//   AllocRowBuffers(ScanLine(Top), r + 1);
//   for each y: PushRowBuffer(ScanLine(y)) before any pixel of row y changes;
//     RowBuffer(r + k), k = -r..0, is then the unchanged row y + k (rows above
//     Top read as the top row); a row y + k with k > 0 is read from the bitmap
//     as row min(y + k, Bottom), except on the last row, where every k > 0
//     reads RowBuffer(r); columns are clamped into Left..Right.
// The result equals filtering from an unchanged copy of the rectangle with
// its border pixels repeated outward.
//
// The centred ring (grey-mask steps that also write rows below the current
// one) keeps 2r + 1 unchanged rows around y:
//   AllocCenteredRowBuffers(r);
//   for each y: PushCenteredRowBuffer(y) before working on row y;
//     RowBuffer(r + k), k = -r..r, is then the unchanged row y + k, clamped
//     into Top..Bottom at both ends.
//
// Banded (multi-threaded) use: a band [b, e) of an in-place filter must not
// read rows that another band has already changed. Take copies of the r rows
// above b and below e (clamped) before any band starts, prime the band's own
// manager from them instead of from the bitmap, and read rows at or beyond e
// from the copy as well.
class TScanLinesManager {
 public:
  // Rect is intersected with (0, 0, Width, Height), not normalised; the
  // bounds become Left, Top, Right - 1, Bottom - 1, RowBytes := 3 x the
  // intersection's Right. An empty intersection, an empty bitmap or one that
  // is not 24-bit gives an empty manager (Right < Left, no rows, RowBytes 0).
  TScanLinesManager(TBitmap& Bitmap, const TRect& Rect);
  // For a source that is only read: writing through the pointers of a
  // manager made this way is not allowed.
  TScanLinesManager(const TBitmap& Bitmap, const TRect& Rect);
  virtual ~TScanLinesManager();
  TScanLinesManager(const TScanLinesManager&) = delete;
  TScanLinesManager& operator=(const TScanLinesManager&) = delete;

  int Left() const noexcept { return Left_; }
  int Top() const noexcept { return Top_; }
  int Right() const noexcept { return Right_; }    // last column
  int Bottom() const noexcept { return Bottom_; }  // last row
  bool IsEmpty() const noexcept { return Right_ < Left_ || Bottom_ < Top_; }
  // Bytes of one saved row: columns 0..Right, not only Left..Right.
  int64_t RowBytes() const noexcept { return RowBytes_; }

  // The cached pointer of row Y, Top <= Y <= Bottom (no check).
  TPixel24* ScanLine(int Y) const noexcept { return Lines_[static_cast<size_t>(Y - Top_)]; }

  // A new ring of N buffers of RowBytes each (replacing any earlier one);
  // buffers 1..N-1 receive a copy of Row when Row is not nullptr; buffer 0 is
  // left unspecified (the first push overwrites it). N <= 0: an empty ring.
  void AllocRowBuffers(const void* Row, int N);
  // Moves the oldest buffer to the end and copies RowBytes bytes of Row into
  // it, so the ring always ends with the newest row. Nothing on an empty ring.
  void PushRowBuffer(const void* Row);
  // The I-th buffer, 0 the oldest, 0 <= I < RowBufferCount (no check).
  TPixel24* RowBuffer(int I) const noexcept {
    const size_t n = ring_.size();
    size_t k = head_ + static_cast<size_t>(I);
    if (k >= n) k -= n;
    return ring_[k];
  }
  int RowBufferCount() const noexcept { return static_cast<int>(ring_.size()); }

  // The centred ring of 2 Radius + 1 buffers, primed with the unchanged rows
  // Top - Radius .. Top + Radius - 1 (clamped), so that PushCenteredRowBuffer
  // (Top) completes the window of row Top. Radius < 0 counts as 0.
  void AllocCenteredRowBuffers(int Radius);
  // Pushes row Y + Radius, or past the bottom the saved last row again (the
  // bitmap's last row may already have been written); call once per row,
  // top to bottom, before row Y changes.
  void PushCenteredRowBuffer(int Y);

 protected:
  std::vector<TPixel24*> Lines_;
  int Left_ = 0, Top_ = 0, Right_ = -1, Bottom_ = -1;
  int64_t RowBytes_ = 0;

 private:
  void Init(const TBitmap& Bitmap, const TRect& Rect);
  std::unique_ptr<uint8_t[]> storage_;
  std::vector<TPixel24*> ring_;
  size_t head_ = 0;
  int centredRadius_ = 0;
};

// Sub-pixel sampling and plotting on a managed rectangle. Samples outside the
// rectangle take BackColor, or the nearest edge pixel with EdgeClamp; every
// tap of every sampler goes through that rule. Sampling only reads, so one
// manager may be shared by threads that sample; plotting writes.
class TScanLinesManagerEx : public TScanLinesManager {
 public:
  // Opacity 100, BackColor white, nearest sampling. Callers set BackColor
  // and EdgeClamp directly afterwards (no background colour: EdgeClamp on).
  TScanLinesManagerEx(TBitmap& Bitmap, const TRect& Rect);
  TScanLinesManagerEx(const TBitmap& Bitmap, const TRect& Rect);  // sampling only

  TPixel24 BackColor{255, 255, 255};
  int Opacity = 100;  // percent, 0..100, for the plotters
  bool EdgeClamp = false;

  // Kind 0: nearest sampler and plotter; any other kind: the bilinear
  // plotter and the sampler of that kind (2 bicubic, 3 Mitchell, 4 Lagrange,
  // otherwise bilinear).
  void SetInterpolation(TInterpolationKind Kind) noexcept;
  TInterpolationKind Interpolation() const noexcept { return kind_; }

  // The current sampler and plotter.
  void Sampler(TPixel24& Pixel, double X, double Y) const noexcept {
    switch (kind_) {
      case ikNearest: SampleNearest(Pixel, X, Y); break;
      case ikBicubic: SampleCubic(Pixel, X, Y, BicubicKernel); break;
      case ikMitchell: SampleCubic(Pixel, X, Y, MitchellKernel); break;
      case ikLagrange: SampleCubic(Pixel, X, Y, LagrangeKernel); break;
      default: SampleBilinear(Pixel, X, Y); break;
    }
  }
  void Sample(TPixel24& Pixel, double X, double Y) const noexcept { Sampler(Pixel, X, Y); }
  void Plotter(double X, double Y, const TPixel24& Pixel) noexcept {
    if (kind_ == ikNearest) PlotNearest(X, Y, Pixel);
    else PlotBilinear(X, Y, Pixel);
  }

  // The pixel at (X, Y), no bounds check.
  TPixel24 GetPixel(int X, int Y) const noexcept { return ScanLine(Y)[X]; }
  void SetPixel(int X, int Y, uint32_t Value) noexcept { ScanLine(Y)[X] = UnpackPixel24(Value); }

  // With EdgeClamp the nearest pixel of the rectangle; without it BackColor
  // outside the bounds. An empty manager answers BackColor.
  TPixel24 PixelAtOrEdge(int X, int Y) const noexcept {
    if (X >= Left_ && X <= Right_ && Y >= Top_ && Y <= Bottom_) return ScanLine(Y)[X];
    if (!EdgeClamp || IsEmpty()) return BackColor;
    X = X < Left_ ? Left_ : X > Right_ ? Right_ : X;
    Y = Y < Top_ ? Top_ : Y > Bottom_ ? Bottom_ : Y;
    return ScanLine(Y)[X];
  }

  // Left - m <= X <= Right + m and Top - m <= Y <= Bottom + m, with m = 0
  // for kind 0, 1 for kind 1 and 2 for every kind above 1: where a sample of
  // that kind still meets a pixel of the rectangle.
  bool IsInside(TInterpolationKind Kind, double X, double Y) const noexcept {
    const double m = Kind == 0 ? 0 : Kind == 1 ? 1 : 2;
    return Left_ - m <= X && X <= Right_ + m && Top_ - m <= Y && Y <= Bottom_ + m;
  }

  // The samplers themselves, for loops that fix the kind once.
  void SampleNearest(TPixel24& Pixel, double X, double Y) const noexcept {
    Pixel = PixelAtOrEdge(scan_detail::RoundCoord(X), scan_detail::RoundCoord(Y));
  }
  void SampleBilinear(TPixel24& Pixel, double X, double Y) const noexcept;
  template <class Kernel>
  void SampleCubic(TPixel24& Pixel, double X, double Y, Kernel k) const noexcept;

  // BlendPixelPercent at (Round(X), Round(Y)) with Opacity, inside only.
  void PlotNearest(double X, double Y, const TPixel24& Pixel) noexcept;
  // Each of the four neighbours inside the bounds gets BlendPixelPercent with
  // w x Opacity div 100, w = Round(100 x its bilinear weight).
  void PlotBilinear(double X, double Y, const TPixel24& Pixel) noexcept;

 private:
  TInterpolationKind kind_ = ikNearest;
};

inline void TScanLinesManagerEx::SampleBilinear(TPixel24& Pixel, double X,
                                                double Y) const noexcept {
  X = scan_detail::ClampCoord(X);
  Y = scan_detail::ClampCoord(Y);
  const int x0 = scan_detail::FloorClamped(X), y0 = scan_detail::FloorClamped(Y);
  const double fx = X - x0, fy = Y - y0;
  TPixel24 tl, tr, bl, br;
  if (x0 >= Left_ && x0 < Right_ && y0 >= Top_ && y0 < Bottom_) {
    const TPixel24* r0 = ScanLine(y0) + x0;
    const TPixel24* r1 = ScanLine(y0 + 1) + x0;
    tl = r0[0]; tr = r0[1]; bl = r1[0]; br = r1[1];
  } else {
    tl = PixelAtOrEdge(x0, y0); tr = PixelAtOrEdge(x0 + 1, y0);
    bl = PixelAtOrEdge(x0, y0 + 1); br = PixelAtOrEdge(x0 + 1, y0 + 1);
  }
  using scan_detail::BilinearChannel;
  Pixel = {RoundToByte(BilinearChannel(tl.B, tr.B, bl.B, br.B, fx, fy)),
           RoundToByte(BilinearChannel(tl.G, tr.G, bl.G, br.G, fx, fy)),
           RoundToByte(BilinearChannel(tl.R, tr.R, bl.R, br.R, fx, fy))};
}

// 4 x 4 taps, rows Floor(Y) - 1 .. + 2 outer, columns inner; weights
// k(|X - column|) x k(|Y - row|), summed unnormalised in double.
template <class Kernel>
inline void TScanLinesManagerEx::SampleCubic(TPixel24& Pixel, double X, double Y,
                                             Kernel k) const noexcept {
  X = scan_detail::ClampCoord(X);
  Y = scan_detail::ClampCoord(Y);
  const int x0 = scan_detail::FloorClamped(X), y0 = scan_detail::FloorClamped(Y);
  double kx[4], ky[4];
  for (int i = 0; i < 4; ++i) {
    kx[i] = k(std::fabs(X - (x0 - 1 + i)));
    ky[i] = k(std::fabs(Y - (y0 - 1 + i)));
  }
  double b = 0, g = 0, r = 0;
  if (x0 - 1 >= Left_ && x0 + 2 <= Right_ && y0 - 1 >= Top_ && y0 + 2 <= Bottom_) {
    for (int j = 0; j < 4; ++j) {
      const TPixel24* row = ScanLine(y0 - 1 + j) + (x0 - 1);
      for (int i = 0; i < 4; ++i) {
        const double w = kx[i] * ky[j];
        b += row[i].B * w; g += row[i].G * w; r += row[i].R * w;
      }
    }
  } else {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const TPixel24 p = PixelAtOrEdge(x0 - 1 + i, y0 - 1 + j);
        const double w = kx[i] * ky[j];
        b += p.B * w; g += p.G * w; r += p.R * w;
      }
  }
  Pixel = {RoundToByte(b), RoundToByte(g), RoundToByte(r)};
}
