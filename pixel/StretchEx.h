// Resizing whole 24-bit images (unit StretchEx): a separable two-pass
// resampler (rows into a work image, then columns) driven by integer
// contributor lists and one of seven reconstruction kernels, and
// ResizeBitmap, the one resize entry that picks nearest, bilinear or bicubic
// stretching or the filtered resampler by a mode number.
//
// The filtered mapping is corner-aligned: the first and last destination
// pixels sit on the first and last source pixels (scale (D - 1) / (S - 1),
// or D / S when either side is 1). Weights are kernel values times 256,
// rounded; each output channel is the weighted sum divided by the sum of
// the weights, truncated and clamped, so flat areas stay exact.
//
// Everything is computed per call (no shared buffers); the passes run in
// bands on the shared thread pool and give the same bytes however they are
// banded. Progress goes through the progress protocol from the calling
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "pixel/Pixel24.h"
#include "platform/core/Numbers.h"

class TBitmap;

// A reconstruction kernel: weight of a sample at distance x (signed), all
// arithmetic in single precision.
using TFilterKernel = float (*)(float);

// The kernels live in the unit's namespace: the sampler of the scanline
// unit has a Mitchell kernel of its own (in double, for bicubic taps).
namespace StretchEx {
float BoxKernel(float x) noexcept;        // support 0.5: 1 on (-0.5, 0.5]
float TriangleKernel(float x) noexcept;   // support 1
float HermiteKernel(float x) noexcept;    // support 1
float BellKernel(float x) noexcept;       // support 1.5
float BSplineKernel(float x) noexcept;    // support 2
float Lanczos3Kernel(float x) noexcept;   // support 3
float MitchellKernel(float x) noexcept;   // support 2, B = C = 1/3
// sin(pi t) / (pi t), 1 at 0.
float NormalizedSinc(float t) noexcept;
}  // namespace StretchEx

// Filter numbers.
enum : uint8_t {
  rfBox = 0,
  rfTriangle = 1,
  rfHermite = 2,
  rfBell = 3,
  rfBSpline = 4,
  rfLanczos3 = 5,
  rfMitchell = 6,
  ResampleFilterCount = 7
};

struct TResampleFilter {
  TFilterKernel Kernel;
  float Support;  // half-width beyond which the kernel is 0
};
// The kernel and default support of a filter number (< ResampleFilterCount).
const TResampleFilter& ResampleFilter(uint8_t Filter) noexcept;

// One source sample of a destination pixel: Weight is the kernel weight
// times 256 (rounded), Pixel the source index along the pass's axis.
struct TContributor {
  int32_t Weight = 0;
  int32_t Pixel = 0;
};
using TContributors = std::vector<TContributor>;
struct TContributorEntry {
  int32_t Count = 0;  // contributors in use
  TContributors Contributors;
};
// One entry per destination column (horizontal pass) or row (vertical).
using TContributorList = std::vector<TContributorEntry>;

// Index j of a kernel window reflected once at the source edges: -j below
// 0, 2 SrcSize - 1 - j from SrcSize up. A window that reaches more than one
// source length beyond an edge (tiny sources, wide kernels) still lands
// outside after one reflection; such an index takes the edge pixel on its
// own side.
constexpr int32_t ReflectSourceIndex(int64_t j, int32_t SrcSize) noexcept {
  const int64_t r = j < 0 ? -j : j >= SrcSize ? 2 * int64_t(SrcSize) - 1 - j : j;
  if (r >= 0 && r < SrcSize) return static_cast<int32_t>(r);
  return j < 0 ? 0 : SrcSize - 1;
}

// The contributors of every destination index 0 .. DstSize - 1 along one
// axis. With the scale XS (single precision) and c = i / XS: when XS >= 1,
// every j from Floor(c - Support) to Ceil(c + Support) weighs Kernel(c - j);
// when XS < 1 the window is Support / XS wide and the weight is
// XS Kernel(XS (c - j)). Weights that round to 0 are left out. A pixel left
// with no contributor at all (shrinking by more than 512 times: every weight
// rounds to 0) takes the nearest source pixel, Round(c), with weight 256,
// rather than an empty sum that would make it black. The storage grows as
// needed, so any support is safe. Nothing for a size below 1.
void BuildContributorList(TContributorList& List, int32_t SrcSize, int32_t DstSize,
                          TFilterKernel Kernel, float Support);

// One output channel from a weighted sum S and the weight total T: S div T
// (truncating), or when T is 0 (positive and negative weights cancelling)
// S shifted right by 8 bits with its sign kept, then clamped into 0..255
// (an unsigned shift would turn a slightly negative sum into a white speck).
constexpr uint8_t WeightedChannel(int32_t S, int32_t T) noexcept {
  return ClampToByte(T != 0 ? S / T : S >> 8);
}

// The pixel weighed from Values (indexed by each contributor's Pixel) with
// the first Count contributors.
void WeightContributors(int32_t Count, const TContributor* Contributors, const TPixel24* Values,
                        TPixel24& Pixel) noexcept;

// The resampler: Src (pf24bit) into Dst, which must already be pf24bit and
// of its final size: rows into a DW x SH work image, then its columns into
// Dst. Nothing when a side of either is 0 or a bitmap is not 24-bit.
// Progress: stage 0 with SH + DW + DH + DW; stage 1 through the column
// lists, the row lists and the two passes in that order; a stage-1 call
// answering False ends the routine (the destination is then incomplete);
// stage 2 always at the end.
void StretchFiltered(TFilterKernel Kernel, const TBitmap& Src, TBitmap& Dst, float Support);

// Dst is emptied, made pf24bit and NewWidth x NewHeight; Src is made
// pf24bit; then Src is resampled into Dst with the filter. Radius 0 (or
// below) takes the filter's default support; a positive Radius replaces it
// (a larger one changes nothing, as every kernel is 0 beyond its default
// support). An unknown filter number does nothing. Src may be Dst.
void FilteredResize(int NewWidth, int NewHeight, uint8_t Filter, float Radius, TBitmap& Src,
                    TBitmap& Dst);
// Bitmap (made pf24bit) resampled into a temporary of the new size, which
// Bitmap then takes.
void FilteredResizeInPlace(int NewWidth, int NewHeight, uint8_t Filter, float Radius,
                           TBitmap& Bitmap);

// Dst is emptied, made pf24bit and NewWidth x NewHeight; then the whole of
// Src is stretched onto the whole of Dst: Kind 1 bilinear, Kind 2 bicubic,
// any other Kind nearest.
void StretchResize(int NewWidth, int NewHeight, int Kind, const TBitmap& Src, TBitmap& Dst);

// The resize entry. An empty Src: nothing. A new side of 0 (or below):
// Dst is emptied. Mode 0, or a side of 1 in the source or the target:
// nearest stretch; Mode 1 bilinear, Mode 2 bicubic stretch; Mode 3 and up:
// the filtered resampler with Lanczos3 when either side shrinks, else
// B-Spline when either side grows more than twice, else Lanczos3. Src may
// be Dst.
void ResizeBitmap(int NewWidth, int NewHeight, uint8_t Mode, TBitmap& Src, TBitmap& Dst);
// Nothing for an empty Bitmap; else ResizeBitmap from its former pixels into
// Bitmap (they are restored if the resize throws).
void ResizeBitmapInPlace(int NewWidth, int NewHeight, uint8_t Mode, TBitmap& Bitmap);
