// The blur family of the Filter menu and of internal steps (soft selection
// edges, text and shadow masks): box, zoom, spin, motion and Gaussian blurs
// of a rectangle of a 24-bit bitmap, and the Gaussian blur of a grey mask.
//
// The box and Gaussian blurs work in place and treat the clipped rectangle as
// the whole image (its border pixels repeat outward). The zoom, spin and
// motion blurs read Src and write Dst (the commands pass the saved copy of
// the layer and the layer); Src may be Dst itself, which gives the result of
// reading a copy taken before the call. Every routine reports progress and
// may run its rows on the shared thread pool; none keeps mutable state
// between calls, so each may also be called from any thread that does not
// report progress concurrently.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// Gaussian weights: only -Size..Size are used and they add up to 1.
struct TGaussianKernel {
  uint8_t Size = 0;  // half-width in use, 1..100
  float Weights[201] = {};

  // The weight of tap J, -100 <= J <= 100.
  float& operator[](int J) noexcept { return Weights[J + 100]; }
  float operator[](int J) const noexcept { return Weights[J + 100]; }
};

// Weights exp(-(j / Radius)^2 / 2) for j = -100..100, normalised; the tails
// are cut where their pairs first add up to Granularity / (2 MaxValue)
// (1/510 in every use), and the kept taps normalised again.
void BuildGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxValue,
                         double Granularity);

// The kernel GaussianBlur uses for Radius: one built once for exactly 1, 2,
// 3 and 6, otherwise built afresh into Scratch (no shared kernel, so calls
// with different radii may run at the same time).
const TGaussianKernel& GaussianKernelFor(double Radius, TGaussianKernel& Scratch);

// Trunc(Sum) for 0 <= Sum < 255, 255 from 255 up, 0 below 0 (and for NaN).
uint8_t ClampSumToByte(double Sum) noexcept;

// What GaussianBlur adds to every weighted sum before ClampSumToByte. The
// weights are stored in single precision, so they may add up to a little
// less than 1, and a flat area of value v would then sum to just under v and
// truncate to v - 1 in each pass (a flat 255 came out as 253 for about half
// of the radii). The slack is 255 times that shortfall plus 1e-9 for the
// rounding of the double sums: only sums within it below an integer change,
// and flat areas stay flat for every radius.
double GaussianSumSlack(const TGaussianKernel& Kernel) noexcept;

// In-place mean over a (2 RadiusX + 1) x (2 RadiusY + 1) window, each channel
// sum div count (truncating); the window's columns and rows are clamped into
// the rectangle. Negative radii count as 0; both 0, a missing bitmap or an
// empty rectangle: nothing (no progress). The bitmap is set to 24-bit.
void BoxBlur(TBitmap* Bitmap, int RadiusX, int RadiusY, TRect Rect);
// BoxBlur with radii 1 and 1 (the plain Blur command).
void Blur3x3(TBitmap* Bitmap, TRect Rect);
// Blur3x3 applied Count times.
void Blur3x3Repeat(TBitmap* Bitmap, int Count, TRect Rect);

// Zoom blur about (Dst.Width div 2, Dst.Height div 2): pixel (x, y) at the
// integer distance r (IntDistance) and angle a from the centre averages
// (sums div count) the points (round(cx + k cos a), round(cy + k sin a)) for
// k = max(0, r - Amount) .. r + Amount that lie in the rectangle; with none
// it keeps its pixel. Rect is clipped to Dst and Src; Amount < 0: nothing.
void RadialBlur(const TBitmap& Src, TBitmap& Dst, int Amount, TRect Rect);
// Spin blur about the same centre: with d the pixel's angle in whole degrees
// (rounded), the points at the distance r for every whole degree d - Amount
// .. d + Amount; Amount in degrees, Amount < 0: nothing.
void CircularBlur(const TBitmap& Src, TBitmap& Dst, int Amount, TRect Rect);
// Motion blur: LineBlur with StepX = sin(-Angle pi / 180) and StepY =
// cos(-Angle pi / 180). Angle 0 blurs vertically, 90 horizontally.
void DirectionalBlur(const TBitmap& Src, TBitmap& Dst, int Length, TRect Rect, double Angle);
// Averages the Length points (round(x + ox), round(y + oy)) inside the
// rectangle, the offsets starting at (-StepX Length / 2, -StepY Length / 2)
// and growing by (StepX, StepY); Length < 1: nothing.
void LineBlur(const TBitmap& Src, TBitmap& Dst, int Length, double StepX, double StepY,
              TRect Rect);

// In-place separable Gaussian blur of the three channels: rows first, then
// columns, each output Sum over b of Weights[b] x the pixel at index a - b
// (index clamped into the rectangle), accumulated in double in tap order and
// stored with ClampSumToByte (after GaussianSumSlack). Radius < 1 (or NaN),
// a missing bitmap, one that is not 24-bit or an empty rectangle: nothing.
void GaussianBlur(TBitmap* Bitmap, TRect Rect, double Radius);
// The same for a grey mask: the first byte of each pixel is read, and a
// result c is written to all three bytes, as 255 when c > 250.
void GaussianBlurMask(TBitmap* Bitmap, TRect Rect, double Radius);

namespace blur_detail {
// IntDistance of a point at (DX, DY) from the origin, |DX|, |DY| < 2^31,
// without its twelve divisions for the many cases where they have settled on
// the floor root (the per-pixel loops of the zoom and spin blurs and the
// brush distortions call it for every pixel).
int IntDistanceFast(int64_t DX, int64_t DY) noexcept;

// True when every partial sum of the kernel's products with bytes is exact
// in double (the weights' finest bit times 2^53 exceeds 256 times their
// total) and the weights are symmetric: any order of the additions then
// gives the same double, and GaussianBlur adds the taps at -j and +j as a
// pair before multiplying. False sends it to the sum in kernel order.
bool KernelSumsAreExact(const TGaussianKernel& K) noexcept;

// The groups of taps the integer tap loops of the AVX2 and baseline forms
// sum the kernel in (1 or 2, each with its weights as whole multiples of
// its own finest bit, in two 15-bit parts), or 0 when the kernel is not
// exact or its sums would not fit them; those forms take the integer loops
// for every kernel with groups.
int IntegerTapGroups(const TGaussianKernel& K);
}  // namespace blur_detail
