#include "pixel/Distortions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "pixel/Blurs.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit && !b.Empty(); }

// Src, or a copy of it when it is Dst itself, so that rows can be written in
// any order while the source stays as it was before the call.
const TBitmap& StableSource(const TBitmap& Src, const TBitmap& Dst,
                            std::unique_ptr<TBitmap>& copy) {
  if (&Src != &Dst) return Src;
  copy = std::make_unique<TBitmap>(Src);
  return *copy;
}

void SetupSampler(TScanLinesManagerEx& s, TColor BackColor, TInterpolationKind Kind) {
  if (BackColor == clNone) s.EdgeClamp = true;
  else s.BackColor = ColorToPixel24(BackColor);
  s.SetInterpolation(Kind);
}

// Calls f(sample) with sample(pixel, x, y) fixed to the manager's kind, the
// same choice as TScanLinesManagerEx::Sampler makes for every call.
template <class F>
void WithSampler(const TScanLinesManagerEx& s, F&& f) {
  switch (s.Interpolation()) {
    case ikNearest:
      f([&s](TPixel24& p, double x, double y) { s.SampleNearest(p, x, y); });
      break;
    case ikBicubic:
      f([&s](TPixel24& p, double x, double y) {
        s.SampleCubic(p, x, y, [](double t) { return BicubicKernel(t); });
      });
      break;
    case ikMitchell:
      f([&s](TPixel24& p, double x, double y) {
        s.SampleCubic(p, x, y, [](double t) { return MitchellKernel(t); });
      });
      break;
    case ikLagrange:
      f([&s](TPixel24& p, double x, double y) {
        s.SampleCubic(p, x, y, [](double t) { return LagrangeKernel(t); });
      });
      break;
    default:
      f([&s](TPixel24& p, double x, double y) { s.SampleBilinear(p, x, y); });
      break;
  }
}

// Runs rule(x, y, pixel, sample) for every pixel of Rect (already clipped to
// Dst), reading Src through a sampler with the given bounds, rows in bands
// on the pool with progress. The rule samples into the pixel or leaves it.
template <class Rule>
void MapPixels(const TBitmap& Src, TBitmap& Dst, TColor BackColor, TInterpolationKind Kind,
               const TRect& Rect, const TRect& Bounds, int ProgressTotal, Rule&& rule) {
  TFilterProgressScope progress(ProgressTotal);
  if (!progress) return;
  std::unique_ptr<TBitmap> copy;
  TScanLinesManagerEx sampler(StableSource(Src, Dst, copy), Bounds);
  SetupSampler(sampler, BackColor, Kind);
  WithSampler(sampler, [&](auto sample) {
    ParallelRows(
        Rect.Top, Rect.Bottom, 4,
        [&](int y0, int y1) {
          for (int y = y0; y < y1; ++y) {
            TPixel24* row = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
            for (int x = Rect.Left; x < Rect.Right; ++x) rule(x, y, row[x], sample);
          }
        },
        [&](int done) { return progress.Step(done); });
  });
}

// A sampler over a copy of the rectangle only: the brushes run for every
// step of a stroke, where copying the whole bitmap would cost far more than
// the distortion. The copy is dense; each cached row pointer still addresses
// column 0 of its row, so the sampler reads the same coordinates as over the
// bitmap itself, and a leading gap of Left pixels keeps those pointers
// inside the buffer.
class TRectCopySampler : public TScanLinesManagerEx {
 public:
  TRectCopySampler(const TBitmap& Bitmap, const TRect& Rect) : TScanLinesManagerEx(Bitmap, Rect) {
    if (IsEmpty()) return;
    const size_t width = size_t(Right_ - Left_ + 1) * 3, lead = size_t(Left_) * 3;
    storage_ = std::make_unique_for_overwrite<uint8_t[]>(lead + width * Lines_.size());
    for (size_t i = 0; i < Lines_.size(); ++i) {
      uint8_t* row = storage_.get() + width * i;  // column 0 of this row
      std::memcpy(row + lead, Lines_[i] + Left_, width);
      Lines_[i] = reinterpret_cast<TPixel24*>(row);
    }
  }

 private:
  std::unique_ptr<uint8_t[]> storage_;
};

std::atomic<int> gBrushCallCount{0};

// Runs rule(x, y, pixel, sample) over Rect of Bitmap, sampling a copy of the
// rectangle with the given kind and no background colour (no progress).
template <class Rule>
void BrushPixels(TBitmap& Bitmap, const TRect& Rect, TInterpolationKind Kind, Rule&& rule) {
  TRectCopySampler sampler(Bitmap, Rect);
  sampler.SetInterpolation(Kind);
  WithSampler(sampler, [&](auto sample) {
    ParallelRows(Rect.Top, Rect.Bottom, 64, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        TPixel24* row = reinterpret_cast<TPixel24*>(Bitmap.ScanLine(y));
        for (int x = Rect.Left; x < Rect.Right; ++x) rule(x, y, row[x], sample);
      }
    });
  });
}

bool IsOdd(int n) { return n % 2 != 0; }

// The counter after this call's increment (wrapping, as an Integer would).
int NextBrushCall() { return int(unsigned(gBrushCallCount.fetch_add(1)) + 1u); }

}  // namespace

void FilterTrapezoid(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double LeftScale,
                     double TopScale, double RightScale, double BottomScale, TRect Rect,
                     TInterpolationKind Interpolation) {
  if (LeftScale == 1 && TopScale == 1 && RightScale == 1 && BottomScale == 1) return;
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  const double W = Rect.Width(), H = Rect.Height();
  const int left = Rect.Left, top = Rect.Top;
  // Column heights depend on the column only.
  std::vector<double> columnHeight(size_t(Rect.Width()));
  for (int x = left; x < Rect.Right; ++x)
    columnHeight[size_t(x - left)] = LeftScale * H + (RightScale * H - LeftScale * H) * (x - left) / W;
  MapPixels(Src, Dst, BackColor, Interpolation, Rect, Rect, Rect.Height(),
            [&](int x, int y, TPixel24& p, auto& sample) {
              const double RW = TopScale * W + (BottomScale * W - TopScale * W) * (y - top) / H;
              const double CH = columnHeight[size_t(x - left)];
              const double sx = W * (x - (W - RW) / 2 - left) / RW + left;
              const double sy = H * (y - (H - CH) / 2 - top) / CH + top;
              sample(p, sx, sy);
            });
}

void FilterSkew(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double FactorX, double FactorY,
                TInterpolationKind Interpolation) {
  if (!Is24(Src)) return;
  const int W = Src.Width(), H = Src.Height();
  // Any shift beyond 2^30 makes a bitmap over the size cap, which is
  // refused below; the clamp only keeps the arithmetic in range.
  constexpr int64_t kMaxShift = int64_t(1) << 30;
  const int64_t SX0 = std::clamp<int64_t>(-Round(FactorX * H), -kMaxShift, kMaxShift);
  const int64_t SY0 = std::clamp<int64_t>(-Round(FactorY * W), -kMaxShift, kMaxShift);
  const int64_t NewW = W + std::abs(SX0), NewH = H + std::abs(SY0);
  // The shear spreads over NewH - 1 rows and NewW - 1 columns: a result one
  // pixel high or wide has none to spread over, and is left unsheared.
  if ((FactorX == 0 && FactorY == 0) || NewW == 1 || NewH == 1) {
    if (&Src != &Dst) Dst.Assign(Src);
    return;
  }
  // A size over the cap is refused before Dst is touched.
  CheckBitmapSize(NewW, NewH, 24);
  TFilterProgressScope progress{int(NewH)};
  if (!progress) return;
  std::unique_ptr<TBitmap> copy;
  const TBitmap& src = StableSource(Src, Dst, copy);
  NewBitmap24(Dst, int(NewW), int(NewH), BackColor);
  TScanLinesManagerEx sampler(src, WholeImageRect);
  SetupSampler(sampler, BackColor, Interpolation);
  std::vector<double> columnShift(static_cast<size_t>(NewW));
  for (int64_t i = 0; i < NewW; ++i)
    columnShift[size_t(i)] = double(SY0 < 1 ? i * -SY0 : SY0 * (NewW - 1 - i)) / double(NewW - 1);
  WithSampler(sampler, [&](auto sample) {
    ParallelRows(
        0, int(NewH), 4,
        [&](int r0, int r1) {
          for (int r = r0; r < r1; ++r) {
            const double HX = double(SX0 < 1 ? r * -SX0 : SX0 * (NewH - 1 - r)) / double(NewH - 1);
            TPixel24* row = reinterpret_cast<TPixel24*>(Dst.ScanLine(r));
            for (int i = 0; i < int(NewW); ++i) sample(row[i], i - HX, r - columnShift[size_t(i)]);
          }
        },
        [&](int done) { return progress.Step(done); });
  });
}

void FilterSkewInPlace(TBitmap& Bitmap, TColor BackColor, TInterpolationKind Interpolation,
                       double FactorX, double FactorY) {
  const TBitmap copy(Bitmap);
  FilterSkew(copy, Bitmap, BackColor, FactorX, FactorY, Interpolation);
}

void FilterEllipse(const TBitmap& Src, TBitmap& Dst, TColor BackColor, TRect Rect,
                   TInterpolationKind Interpolation) {
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  const double W = Rect.Width(), H = Rect.Height();
  const double D = std::max(W, H), KX = W / D, KY = H / D, R = D / 2;
  const int left = Rect.Left, top = Rect.Top;
  const TRect bounds{Rect.Left + 2, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2};
  MapPixels(Src, Dst, BackColor, Interpolation, Rect, bounds, Rect.Height(),
            [&](int x, int y, TPixel24& p, auto& sample) {
              const double v = (y - top) / KY, u = (x - left) / KX;
              const double CV = std::sqrt(2 * R * v - v * v), CU = std::sqrt(2 * R * u - u * u);
              const double su = CV != 0 ? R + R * (u - R) / CV : 0;
              const double sv = CU != 0 ? R + R * (v - R) / CU : 0;
              sample(p, su * KX + left, sv * KY + top);
            });
}

void FilterTwirl(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double Angle, TRect Rect,
                 TInterpolationKind Interpolation) {
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  const int CX = (Rect.Left + Rect.Right) / 2, CY = (Rect.Top + Rect.Bottom) / 2;
  const int R = std::max(CX - Rect.Left, CY - Rect.Top);
  if (R == 0) return;  // a single pixel: d / R would be 0 / 0
  const double A = Angle * kPi / 8;
  if (A == 0) {
    // No turn: the rect itself. Sampling would land a rounding error away
    // from each pixel, and the samplers' rule that anything above 254 is
    // 255 would then lift some 254s.
    TFilterProgressScope progress(Rect.Height());
    if (!progress || &Src == &Dst) return;
    TRect r = Rect;
    if (!IntersectRect(r, r, GraphicRect(Src))) return;
    for (int y = r.Top; y < r.Bottom; ++y)
      std::memcpy(Dst.ScanLine(y) + size_t(r.Left) * 3, Src.ScanLine(y) + size_t(r.Left) * 3,
                  size_t(r.Width()) * 3);
    return;
  }
  MapPixels(Src, Dst, BackColor, Interpolation, Rect, Rect, Rect.Height(),
            [&](int x, int y, TPixel24& p, auto& sample) {
              const double dx = x - CX, dy = y - CY;
              const double d = std::hypot(dx, dy);
              const double a = std::atan2(dy, dx) + (1 - d / R) * A;
              sample(p, CX + d * std::cos(a), CY + d * std::sin(a));
            });
}

void FilterLens(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double Strength, TRect Rect,
                TInterpolationKind Interpolation) {
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  const double W = Rect.Width(), H = Rect.Height();
  const double HX = W / 2, HY = H / 2, R = std::min(W, H) * Strength;
  const int left = Rect.Left, top = Rect.Top;
  const bool keepOutside = BackColor == clNone;
  const TPixel24 back = ColorToPixel24(BackColor);
  MapPixels(Src, Dst, BackColor, Interpolation, Rect, Rect, Rect.Height(),
            [&](int x, int y, TPixel24& p, auto& sample) {
              const double dx = (x - left) - HX, dy = (y - top) - HY;
              const double d = std::sqrt(dx * dx + dy * dy);
              if (R - 0.03 > d) {
                if (d < 0.03) {
                  sample(p, HX + left, HY + top);
                } else {
                  const double w = Strength * ((1 / (1 - d / R) - 1) * (R / 2));
                  sample(p, HX + dx * w / d + left, HY + dy * w / d + top);
                }
              } else if (!keepOutside) {
                p = back;
              }
            });
}

void FilterRipple(const TBitmap& Src, TBitmap& Dst, int Wavelength, int Amplitude, bool Vertical,
                  TRect Rect) {
  if (Wavelength == 0) return;  // the phase would be a division by zero
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  std::unique_ptr<TBitmap> copy;
  TScanLinesManagerEx sampler(StableSource(Src, Dst, copy), WholeImageRect);
  sampler.SetInterpolation(ikBilinear);
  // Without Vertical the displacement depends on the column only.
  std::vector<double> sourceX;
  if (!Vertical) {
    sourceX.resize(size_t(Rect.Width()));
    for (int x = Rect.Left; x < Rect.Right; ++x)
      sourceX[size_t(x - Rect.Left)] = x + Amplitude * std::sin(kPi * (x - Rect.Left) / Wavelength);
  }
  ParallelRows(
      Rect.Top, Rect.Bottom, 4,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          TPixel24* row = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
          const double rowY = Vertical ? y + Amplitude * std::sin(kPi * (y - Rect.Top) / Wavelength) : y;
          for (int x = Rect.Left; x < Rect.Right; ++x) {
            const double sx = Vertical ? x : sourceX[size_t(x - Rect.Left)];
            if (sampler.IsInside(ikNearest, sx, rowY)) sampler.SampleBilinear(row[x], sx, rowY);
          }
        }
      },
      [&](int done) { return progress.Step(done); });
}

void FilterRippleInPlace(TBitmap& Graphic, int Wavelength, int Amplitude, bool Vertical,
                         TRect Rect) {
  if (Wavelength == 0) return;
  const TBitmap copy(Graphic);
  FilterRipple(copy, Graphic, Wavelength, Amplitude, Vertical, Rect);
}

void FilterReflection(const TBitmap& Src, TBitmap& Dst, int Phase, int Period, TColor Color,
                      TRect Rect) {
  if (Period == 0) return;  // the phase would be a division by zero
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Src) ||
      !IntersectRect(Rect, Rect, GraphicRect(Dst)))
    return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  const double H = Rect.Height();
  const double P = Phase * 2 * kPi / Period, A = H / 16;
  std::unique_ptr<TBitmap> copy;
  TScanLinesManagerEx sampler(StableSource(Src, Dst, copy), WholeImageRect);
  sampler.BackColor = ColorToPixel24(Color);
  sampler.SetInterpolation(ikBilinear);
  ParallelRows(
      Rect.Top, Rect.Bottom, 4,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          const int d = y - Rect.Top;
          const double s = std::sin((H - d) * 16 / (d + 1) + P);
          const double sy = y + s * (d + 24) * A / H + 2;
          TPixel24* row = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
          for (int x = Rect.Left; x < Rect.Right; ++x) sampler.SampleBilinear(row[x], x, sy);
        }
      },
      [&](int done) { return progress.Step(done); });
}

void BrushBulge(TBitmap& Bitmap, TRect Rect, double Strength) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  const int W = Rect.Width(), H = Rect.Height(), left = Rect.Left, top = Rect.Top;
  const double HX = W / 2.0, HY = H / 2.0, K = std::min(W, H) * 1.33;
  const int M = std::min(W, H) / 2 - 2;
  if (Strength > 1) Strength = 1;
  const double S = Strength * 0.17;
  const int count = NextBrushCall();
  BrushPixels(Bitmap, Rect, IsOdd(count) ? ikLagrange : ikBicubic,
              [&](int x, int y, TPixel24& p, auto& sample) {
                const double dx = (x - left) - HX, dy = (y - top) - HY;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (!(d < M)) return;
                if (d < 0.03) {
                  sample(p, HX + left, HY + top);
                  return;
                }
                const double B = (M - d) / M;
                const double C = (1 / (1 - d / K) - 1) * (K / 2) * 1.33;
                const double lensX = HX + dx * C / d + left, lensY = HY + dy * C / d + top;
                sample(p, x + (lensX - x) * B * S, y + (lensY - y) * B * S);
              });
}

void BrushSwirl(TBitmap& Bitmap, bool Clockwise, TRect Rect, double Strength) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  const int CX = (Rect.Left + Rect.Right) / 2, CY = (Rect.Top + Rect.Bottom) / 2;
  const int R = std::max(CX - Rect.Left, CY - Rect.Top);
  const int M = std::min(CX - Rect.Left, CY - Rect.Top) - 2;
  const double F = Clockwise ? 0.0667588438887831 : -0.0667588438887831;
  if (Strength > 1) Strength = 1;
  const int count = NextBrushCall();
  BrushPixels(Bitmap, Rect, count % 4 == 0 ? ikBicubic : ikLagrange,
              [&](int x, int y, TPixel24& p, auto& sample) {
                const int d = blur_detail::IntDistanceFast(x - CX, y - CY);
                if (d >= M) return;
                if (d == 0) {
                  sample(p, x + 0.77, y - 0.77);
                  return;
                }
                const double dx = x - CX, dy = y - CY;
                const double r = std::hypot(dx, dy);
                const double e = Strength * (M - d) / M;
                const double a = std::atan2(dx, dy) + (1 - r / R) * F * e;
                sample(p, CX + r * std::sin(a), CY + r * std::cos(a));
              });
}

void BrushPinch(TBitmap& Bitmap, bool Outward, TRect Rect, double Strength) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  const int HW = (Rect.Right - Rect.Left) / 2, HH = (Rect.Bottom - Rect.Top) / 2;
  const int CX = (Rect.Left + Rect.Right) / 2, CY = (Rect.Top + Rect.Bottom) / 2;
  const int M = std::min(CX - Rect.Left, CY - Rect.Top) - 2;
  const double T = std::min(1.0, Strength / 2 + 0.5);
  const int count = NextBrushCall();
  // A zero half-size leaves no pixel within M either; G would be infinite.
  if (HW == 0 || HH == 0 || M <= 0) return;
  const double G = (Outward ? 17.33 : -17.33) / 100 / HW / HH;
  const int left = Rect.Left, top = Rect.Top;
  BrushPixels(Bitmap, Rect, IsOdd(count) ? ikLagrange : ikBicubic,
              [&](int x, int y, TPixel24& p, auto& sample) {
                const int d = blur_detail::IntDistanceFast(x - CX, y - CY);
                if (d >= M) return;
                const double u = double(M - d) / M * T;
                const int a = x - left - HW, v = y - top - HH;
                const double gu = G * (u * u);
                sample(p, x - gu * a * (double(v) * v), y - gu * (double(a) * a) * v);
              });
}

int BrushDistortionCallCount() { return gBrushCallCount.load(); }
void SetBrushDistortionCallCount(int Count) { gBrushCallCount.store(Count); }
