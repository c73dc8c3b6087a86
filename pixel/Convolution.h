// Integer convolution of 24-bit working bitmaps in place, the constant
// kernels of the menu commands and composed filters, two kernel factories,
// and the rank filters (minimum, maximum, medians) that share the same
// neighbourhood rules.
//
// Every routine here treats its clipped rectangle as the whole image: the
// rectangle's border pixels repeat outward and pixels outside it are never
// read. Results are those of working from an unchanged copy of the
// rectangle, as the in-place row ring of the scanline manager defines them.
// Progress is reported once per row through FilterProgressStep.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"

class TBitmap;

using TMatrixValues = std::vector<int32_t>;

// Cols x Rows weights, row by row. The weight of kernel column kx and row ky
// (both from -half to +half) is Values[(ky + Rows / 2) * Cols + kx + Cols / 2].
class TFilterMatrix {
 public:
  TFilterMatrix(int32_t Cols, int32_t Rows);

  void SetValue(int32_t Col, int32_t Row, int32_t Value) { Values[size_t(Col + Row * Cols)] = Value; }
  // The sum of all weights, in 64 bits so user kernels cannot overflow it.
  int64_t Sum() const;
  // Values holds Cols x Rows weights of a positive size (a caller may have
  // resized the vector).
  bool IsValid() const;

  TMatrixValues Values;
  int32_t Cols = 0;
  int32_t Rows = 0;
  int32_t Divisor = 1;  // a matrix with divisor 0 is never applied
  int32_t Offset = 0;   // added after the division
};

struct TKernelConst3x3 {
  int32_t Values[9];
  int32_t Divisor;
  int32_t Offset;
};

struct TKernelConst5x5 {
  int32_t Values[25];
  int32_t Divisor;
  int32_t Offset;
};

// "Lisser": the mean of the pixel and its right, lower and lower-right
// neighbours.
constexpr TKernelConst3x3 KernelSmooth{{0, 0, 0, 0, 1, 1, 0, 1, 1}, 4, 0};
// "Adoucir", a light blur.
constexpr TKernelConst3x3 KernelSoften{{1, 2, 1, 2, 20, 2, 1, 2, 1}, 32, 0};
// "Plus net".
constexpr TKernelConst3x3 KernelSharpen{{-1, -2, -1, -2, 28, -2, -1, -2, -1}, 16, 0};
constexpr TKernelConst3x3 KernelSharpenStrong{{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0};
// "Relief", "Encore plus de relief", "Relief adouci".
constexpr TKernelConst3x3 KernelRelief{{0, 1, 0, 1, 1, -1, 0, -1, 0}, 1, 0};
constexpr TKernelConst3x3 KernelReliefStrong{{0, 2, 0, 2, 1, -2, 0, -2, 0}, 1, 0};
constexpr TKernelConst3x3 KernelReliefSoft{{0, 2, 0, 2, 7, -2, 0, -2, 0}, 7, 0};
// "Plâtre".
constexpr TKernelConst3x3 KernelPlaster{{0, -3, -3, 0, 6, 0, 0, 0, 0}, 1, 0};
constexpr TKernelConst3x3 KernelGaussian3{{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0};
// The base of SharpenMatrix5x5.
constexpr TKernelConst5x5 KernelSharpen5{{0, 0, -1, 0, 0,        //
                                          0, -8, -21, -8, 0,     //
                                          -1, -21, 121, -21, -1,  //
                                          0, -8, -21, -8, 0,     //
                                          0, 0, -1, 0, 0},
                                         220,
                                         0};
// Edge detection: the weights sum to 0.
constexpr TKernelConst5x5 KernelEdges5{{1, 1, 1, 1, 1,    //
                                        1, 1, 1, 1, 1,    //
                                        1, 1, -24, 1, 1,  //
                                        1, 1, 1, 1, 1,    //
                                        1, 1, 1, 1, 1},
                                       1,
                                       0};

// Convolves Rect (intersected with the bitmap, not normalised) in place.
// Per channel c := S / Divisor + Offset with S the weighted sum of the
// clamped neighbourhood, accumulated in 64 bits. Then, each result clamped
// into 0..255:
//  - Threshold > 0: only pixels whose channel sum moves by at least
//    min(Threshold, 255) x 3 change, to old + Strength x (c - old) / 100;
//  - otherwise Strength 100 writes c, other strengths old + Strength x
//    (c - old) / 100.
// Strength is capped at 500. Nothing for a missing bitmap or matrix, an
// invalid matrix, Divisor 0, Strength <= 0 or an empty rectangle. Sets the
// bitmap to 24-bit. Begins and ends the progress itself.
void ApplyFilterMatrix(TBitmap* Bitmap, const TFilterMatrix* Matrix, int Strength, TRect Rect,
                       int Threshold);

// The two loops ApplyFilterMatrix runs without a threshold (the second for
// Strength 100). For a 24-bit bitmap whose progress has already begun: they
// report each row and end the progress, but do not begin it.
void ConvolveRectStrength24(TBitmap* Bitmap, const TFilterMatrix* Matrix, int Strength,
                            TRect Rect);
void ConvolveRect24(TBitmap* Bitmap, const TFilterMatrix* Matrix, TRect Rect);

// Kernel factories.
std::unique_ptr<TFilterMatrix> MatrixFromKernel3x3(const TKernelConst3x3& K);
std::unique_ptr<TFilterMatrix> MatrixFromKernel5x5(const TKernelConst5x5& K);
// KernelSharpen5 with Amount clamped into 1..50, the centre 344 - 4 x Amount
// and the divisor 224 - 4 x Amount, so the weights always sum to the divisor.
std::unique_ptr<TFilterMatrix> SharpenMatrix5x5(int Amount);
// A (2 Radius + 1) square unsharp kernel: cells within the rounded distance
// Radius get -Round(Falloff x (Radius - d) + 1), the centre then
// -Round(Gain x (Sum + 1)), and the divisor is the final sum. Radius 0
// gives divisor 0, which is never applied. A negative radius gives no matrix.
std::unique_ptr<TFilterMatrix> UnsharpMatrix(int Radius, double Falloff, double Gain);

// Convolution commands (Threshold 0).
void SmoothRect24(TBitmap* Bitmap, int Strength, TRect Rect);
// KernelGaussian3 when Gaussian, else KernelSoften.
void BlurRect3x3(TBitmap* Bitmap, int Strength, bool Gaussian, TRect Rect);
void ApplyKernel3x3(TBitmap* Bitmap, const TKernelConst3x3& Kernel, int Strength, TRect Rect);
void SharpenRect5x5(TBitmap* Bitmap, int Amount, int Strength, TRect Rect);

// Rank filters over the (2 Radius + 1) square window. Each clips Rect with
// ClipRectToGraphic, does nothing for a missing bitmap, Radius <= 0 or an
// empty rectangle, reports progress per row and sets the bitmap to 24-bit.

// The window pixel with the smallest (largest) B + G + R; of equal sums the
// first in scan order (upper row, then left column) wins.
void MinimumFilter24(TBitmap* Bitmap, int Radius, TRect Rect);
void MaximumFilter24(TBitmap* Bitmap, int Radius, TRect Rect);

// The median by brightness (B + G + R) / 3: the lowest level at which the
// count from the darkest reaches n / 2 (n the window size, so the 4th of 9),
// and of the window pixels at that level the last in scan order.
void MedianFilterSimple24(TBitmap* Bitmap, int Radius, TRect Rect);
// The same median mixed in by Strength (capped at 500; nothing at <= 0),
// only where the channel sum moves by at least min(Threshold, 255) x 3.
void MedianFilter24(TBitmap* Bitmap, int Radius, int Strength, TRect Rect, int Threshold);
// Each channel's own median (the lowest value whose count reaches n / 2),
// mixed in by Strength where that channel moves by at least
// min(Threshold, 255).
void MedianFilterChannels24(TBitmap* Bitmap, int Radius, int Strength, TRect Rect,
                            int Threshold);
