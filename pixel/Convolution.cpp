#include "pixel/Convolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

// The in-place row ring of the scanline manager gives exactly the result of
// filtering from an unchanged copy of the rectangle with its border pixels
// repeated outward. Here that copy is kept small: the rectangle's rows are
// split into bands that run in parallel; before they start, the rows around
// every seam between two bands are saved, and each band keeps its own ring
// of the unchanged rows its window still needs, each padded with repeats of
// its end pixels so that taps need no column clamping. Large temporary
// buffers are avoided on purpose: first touching fresh memory costs more
// than the filters themselves.

namespace {

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

// The unchanged rows of a rectangle for an in-place filter whose window
// reaches Radius rows up and down, split into row bands.
class TBandedSource {
 public:
  TBandedSource(const TBitmap& Bitmap, const TRect& Rect, int Radius)
      : bitmap_(Bitmap), rect_(Rect), height_(Rect.Height()), radius_(Radius) {
    // Bands of at least a few windows, so the seam copies stay a fraction
    // of the rectangle.
    const int64_t minRows = std::max<int64_t>(16, 8 * int64_t(Radius));
    const int bands = TThreadPool::Shared().BandCount(
        0, height_, int(std::min<int64_t>(minRows, std::numeric_limits<int>::max())));
    for (int i = 0; i <= bands; ++i) begins_.push_back(int(int64_t(height_) * i / bands));
    const size_t rowBytes = RowBytes();
    seams_.resize(size_t(bands) + 1);
    for (int i = 1; i < bands; ++i) {
      TSeam& seam = seams_[size_t(i)];
      seam.First = std::max(0, begins_[size_t(i)] - radius_);
      const int last = int(std::min<int64_t>(height_, int64_t(begins_[size_t(i)]) + radius_));
      seam.Rows.resize(size_t(last - seam.First) * rowBytes);
      for (int p = seam.First; p < last; ++p)
        std::memcpy(seam.Rows.data() + size_t(p - seam.First) * rowBytes, BitmapRow(p), rowBytes);
    }
  }

  int Width() const { return rect_.Width(); }
  int Height() const { return height_; }
  int Bands() const { return int(begins_.size()) - 1; }
  int Begin(int band) const { return begins_[size_t(band)]; }
  size_t RowBytes() const { return size_t(rect_.Width()) * 3; }

  // Row P (rectangle-relative) as it was before the call, for a band that
  // has not yet written its rows from P on.
  const uint8_t* Row(int band, int P) const {
    if (P < begins_[size_t(band)]) return SeamRow(band, P);
    if (P >= begins_[size_t(band) + 1]) return SeamRow(band + 1, P);
    return BitmapRow(P);
  }

 private:
  struct TSeam {
    int First = 0;
    std::vector<uint8_t> Rows;
  };
  const uint8_t* BitmapRow(int P) const {
    return bitmap_.ScanLine(rect_.Top + P) + size_t(rect_.Left) * 3;
  }
  const uint8_t* SeamRow(int seam, int P) const {
    const TSeam& s = seams_[size_t(seam)];
    return s.Rows.data() + size_t(P - s.First) * RowBytes();
  }

  const TBitmap& bitmap_;
  TRect rect_;
  int height_, radius_;
  std::vector<int> begins_;
  std::vector<TSeam> seams_;
};

// Runs band(index, yBegin, yEnd) for every band on the pool, reporting the
// rows of the bands done. False when the progress said stop.
template <class F>
bool RunBands(const TBandedSource& src, F&& band) {
  const int bands = src.Bands(), h = src.Height();
  return ParallelRows(
      0, bands, 1,
      [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) band(i, src.Begin(i), src.Begin(i + 1));
      },
      [&](int bandsDone) { return FilterProgressStep(1, int(int64_t(h) * bandsDone / bands)); });
}

// A band's window of unchanged rows: rows P are kept in slot P mod
// (2 Radius + 1), padded with Pad repeats of their end pixels. Rows are
// loaded in increasing order, each before the band writes it.
class TRowRing {
 public:
  TRowRing(const TBandedSource& src, int band, int radius, int pad)
      : src_(src), band_(band), slots_(2 * radius + 1), pad_(pad),
        rowBytes_((size_t(src.Width()) + 2 * size_t(pad)) * 3),
        data_(rowBytes_ * size_t(slots_)), next_(std::max(0, src.Begin(band) - radius)) {}

  // Makes rows up to min(P, Height - 1) available.
  void LoadUpTo(int P) {
    for (P = std::min(P, src_.Height() - 1); next_ <= P; ++next_) Load(next_);
  }
  // The padded row P, clamped into the rectangle; its pixel X (-Pad <= X <
  // Width + Pad) starts at byte 3 x (X + Pad).
  const uint8_t* Row(int P) const {
    P = P < 0 ? 0 : P >= src_.Height() ? src_.Height() - 1 : P;
    return data_.data() + rowBytes_ * size_t(P % slots_);
  }
  const uint8_t* Pixels(int P) const { return Row(P) + size_t(pad_) * 3; }

 private:
  void Load(int P) {
    const uint8_t* s = src_.Row(band_, P);
    uint8_t* d = data_.data() + rowBytes_ * size_t(P % slots_);
    const size_t w = size_t(src_.Width());
    for (int i = 0; i < pad_; ++i) std::memcpy(d + size_t(i) * 3, s, 3);
    std::memcpy(d + size_t(pad_) * 3, s, w * 3);
    for (int i = 0; i < pad_; ++i) std::memcpy(d + (size_t(pad_) + w + size_t(i)) * 3, s + (w - 1) * 3, 3);
  }

  const TBandedSource& src_;
  int band_, slots_, pad_;
  size_t rowBytes_;
  std::vector<uint8_t> data_;
  int next_;  // the next row to load
};

// ---------------------------------------------------------------------------
// Convolution.

// c values beyond +-2^30 give the same clamped channel as the exact value
// for every strength (the change exceeds 255 either way), and keep
// Strength x (c - old) inside 64 bits.
constexpr int64_t kCLimit = int64_t(1) << 30;
constexpr int64_t ClampC(int64_t c) { return c > kCLimit ? kCLimit : c < -kCLimit ? -kCLimit : c; }

constexpr uint8_t ClampByte64(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

enum class TFinish { Copy, Strength, Threshold };

struct TTap {
  int32_t Weight;
  int Row;      // kernel row offset ky
  int ByteOff;  // 3 x (kx + hx): offset into a padded row
};

struct TConvolution {
  std::vector<TTap> Taps;  // non-zero weights, in kernel order
  int HalfX = 0, HalfY = 0;
  int32_t Divisor = 1, Offset = 0;
  bool Wide = false;  // sums may leave 32 bits: accumulate in 64
  // S -> c (or the final byte for Copy) for S in [SMin, SMin + size).
  int64_t SMin = 0;
  std::vector<int32_t> CTable;
  std::vector<uint8_t> ByteTable;

  int64_t C(int64_t S) const { return S / Divisor + Offset; }
};

// Tables replace the per-channel division when the sum range is small.
constexpr int64_t kMaxTable = int64_t(1) << 20;

TConvolution PrepareConvolution(const TFilterMatrix& M, TFinish finish) {
  TConvolution k;
  k.HalfX = (M.Cols - 1) / 2;
  k.HalfY = (M.Rows - 1) / 2;
  k.Divisor = M.Divisor;
  k.Offset = M.Offset;
  int64_t pos = 0, neg = 0;
  for (int ky = -k.HalfY; ky <= k.HalfY; ++ky)
    for (int kx = -k.HalfX; kx <= k.HalfX; ++kx) {
      const int32_t w = M.Values[size_t((ky + M.Rows / 2) * M.Cols + kx + M.Cols / 2)];
      if (w == 0) continue;  // adds nothing to any sum
      k.Taps.push_back({w, ky, 3 * (kx + k.HalfX)});
      (w > 0 ? pos : neg) += w;
    }
  const int64_t sMax = 255 * pos, sMin = 255 * neg;
  k.Wide = sMax > std::numeric_limits<int32_t>::max() || sMin < std::numeric_limits<int32_t>::min();
  k.SMin = sMin;
  const int64_t size = sMax - sMin + 1;
  if (size <= kMaxTable && finish != TFinish::Threshold) {
    if (finish == TFinish::Copy) {
      k.ByteTable.resize(size_t(size));
      for (int64_t s = sMin; s <= sMax; ++s) k.ByteTable[size_t(s - sMin)] = ClampByte64(k.C(s));
    } else {
      k.CTable.resize(size_t(size));
      for (int64_t s = sMin; s <= sMax; ++s) k.CTable[size_t(s - sMin)] = int32_t(ClampC(k.C(s)));
    }
  }
  return k;
}

// acc[i] := sum over the taps of weight x row byte, for n bytes. Blocks of
// a fixed 16 bytes keep the partial sums in vector registers.
template <class TAcc>
void AccumulateRow(const TConvolution& k, const uint8_t* const* tapPtr, size_t n, TAcc* acc) {
  const size_t taps = k.Taps.size();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    TAcc a[16] = {};
    for (size_t t = 0; t < taps; ++t) {
      const uint8_t* s = tapPtr[t] + i;
      const TAcc w = TAcc(k.Taps[t].Weight);
      for (int j = 0; j < 16; ++j) a[j] += w * TAcc(s[j]);
    }
    std::memcpy(acc + i, a, sizeof(a));
  }
  for (; i < n; ++i) {
    TAcc a = 0;
    for (size_t t = 0; t < taps; ++t) a += TAcc(k.Taps[t].Weight) * TAcc(tapPtr[t][i]);
    acc[i] = a;
  }
}

template <class TAcc>
void FinishRow(const TConvolution& k, TFinish finish, int strength, int threshold,
               const TAcc* acc, const uint8_t* old, uint8_t* out, size_t n) {
  switch (finish) {
    case TFinish::Copy:
      if (!k.ByteTable.empty()) {
        for (size_t i = 0; i < n; ++i) out[i] = k.ByteTable[size_t(int64_t(acc[i]) - k.SMin)];
      } else {
        for (size_t i = 0; i < n; ++i) out[i] = ClampByte64(k.C(acc[i]));
      }
      break;
    case TFinish::Strength:
      for (size_t i = 0; i < n; ++i) {
        const int64_t c =
            k.CTable.empty() ? ClampC(k.C(acc[i])) : int64_t(k.CTable[size_t(int64_t(acc[i]) - k.SMin)]);
        out[i] = ClampByte64(old[i] + int64_t(strength) * (c - old[i]) / 100);
      }
      break;
    case TFinish::Threshold: {
      const int64_t limit = int64_t(std::clamp(threshold, 0, 255)) * 3;
      for (size_t i = 0; i + 3 <= n; i += 3) {
        const int64_t c0 = k.C(acc[i]), c1 = k.C(acc[i + 1]), c2 = k.C(acc[i + 2]);
        const int64_t d = int64_t(old[i]) + old[i + 1] + old[i + 2] - (c0 + c1 + c2);
        if ((d < 0 ? -d : d) >= limit) {
          out[i] = ClampByte64(old[i] + int64_t(strength) * (ClampC(c0) - old[i]) / 100);
          out[i + 1] = ClampByte64(old[i + 1] + int64_t(strength) * (ClampC(c1) - old[i + 1]) / 100);
          out[i + 2] = ClampByte64(old[i + 2] + int64_t(strength) * (ClampC(c2) - old[i + 2]) / 100);
        } else {
          std::memcpy(out + i, old + i, 3);
        }
      }
      break;
    }
  }
}

template <class TAcc>
void ConvolveBand(const TConvolution& k, TFinish finish, int strength, int threshold,
                  const TBandedSource& src, int band, TBitmap& bitmap, const TRect& rect,
                  int yBegin, int yEnd) {
  const size_t n = src.RowBytes();
  TRowRing ring(src, band, k.HalfY, k.HalfX);
  std::vector<TAcc> acc(n);
  std::vector<const uint8_t*> tapPtr(k.Taps.size());
  for (int y = yBegin; y < yEnd; ++y) {
    ring.LoadUpTo(y + k.HalfY);
    for (size_t t = 0; t < k.Taps.size(); ++t)
      tapPtr[t] = ring.Row(y + k.Taps[t].Row) + k.Taps[t].ByteOff;
    AccumulateRow(k, tapPtr.data(), n, acc.data());
    FinishRow(k, finish, strength, threshold, acc.data(), ring.Pixels(y),
              bitmap.ScanLine(rect.Top + y) + size_t(rect.Left) * 3, n);
  }
}

// The rows of an already clipped rectangle of a 24-bit bitmap whose progress
// has begun.
void ConvolveRows(TBitmap& bitmap, const TFilterMatrix& matrix, TRect rect, TFinish finish,
                  int strength, int threshold) {
  const TConvolution k = PrepareConvolution(matrix, finish);
  const TBandedSource src(bitmap, rect, k.HalfY);
  RunBands(src, [&](int band, int b, int e) {
    if (k.Wide) ConvolveBand<int64_t>(k, finish, strength, threshold, src, band, bitmap, rect, b, e);
    else ConvolveBand<int32_t>(k, finish, strength, threshold, src, band, bitmap, rect, b, e);
  });
}

bool Applicable(const TBitmap* Bitmap, const TFilterMatrix* Matrix) {
  return Bitmap != nullptr && Matrix != nullptr && Matrix->IsValid() && Matrix->Divisor != 0;
}

// The inner loops' own guard: they expect a clipped rectangle of a 24-bit
// bitmap but must never write outside it.
bool InnerRect(const TBitmap* Bitmap, const TFilterMatrix* Matrix, TRect& Rect) {
  return Applicable(Bitmap, Matrix) && Is24(*Bitmap) &&
         IntersectRect(Rect, Rect, TRect{0, 0, Bitmap->Width(), Bitmap->Height()});
}

}  // namespace

// ---------------------------------------------------------------------------
// TFilterMatrix and the factories.

TFilterMatrix::TFilterMatrix(int32_t Cols, int32_t Rows)
    : Cols(Cols > 0 && Rows > 0 ? Cols : 0), Rows(Cols > 0 && Rows > 0 ? Rows : 0) {
  Values.assign(size_t(this->Cols) * size_t(this->Rows), 0);
}

int64_t TFilterMatrix::Sum() const {
  int64_t s = 0;
  for (int32_t v : Values) s += v;
  return s;
}

bool TFilterMatrix::IsValid() const {
  return Cols > 0 && Rows > 0 && Values.size() == size_t(Cols) * size_t(Rows);
}

std::unique_ptr<TFilterMatrix> MatrixFromKernel3x3(const TKernelConst3x3& K) {
  auto m = std::make_unique<TFilterMatrix>(3, 3);
  m->Values.assign(std::begin(K.Values), std::end(K.Values));
  m->Divisor = K.Divisor;
  m->Offset = K.Offset;
  return m;
}

std::unique_ptr<TFilterMatrix> MatrixFromKernel5x5(const TKernelConst5x5& K) {
  auto m = std::make_unique<TFilterMatrix>(5, 5);
  m->Values.assign(std::begin(K.Values), std::end(K.Values));
  m->Divisor = K.Divisor;
  m->Offset = K.Offset;
  return m;
}

std::unique_ptr<TFilterMatrix> SharpenMatrix5x5(int Amount) {
  const int a = std::clamp(Amount, 1, 50);
  auto m = MatrixFromKernel5x5(KernelSharpen5);
  m->SetValue(2, 2, 344 - 4 * a);
  m->Divisor = 224 - 4 * a;
  return m;
}

std::unique_ptr<TFilterMatrix> UnsharpMatrix(int Radius, double Falloff, double Gain) {
  if (Radius < 0) return nullptr;
  const int size = 2 * Radius + 1;
  auto m = std::make_unique<TFilterMatrix>(size, size);
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j) {
      const double di = i - Radius, dj = j - Radius;
      const int64_t d = Round(std::sqrt(di * di + dj * dj));
      if (d <= Radius) m->SetValue(j, i, -RoundToInt(Falloff * double(Radius - d) + 1));
    }
  m->SetValue(Radius, Radius, ClampToInt32(-Round(Gain * double(m->Sum() + 1))));
  m->Divisor = ClampToInt32(m->Sum());
  return m;
}

// ---------------------------------------------------------------------------
// Applying a matrix.

void ConvolveRectStrength24(TBitmap* Bitmap, const TFilterMatrix* Matrix, int Strength,
                            TRect Rect) {
  TFilterProgressEndGuard end;
  if (!InnerRect(Bitmap, Matrix, Rect)) return;
  ConvolveRows(*Bitmap, *Matrix, Rect, TFinish::Strength, Strength, 0);
}

void ConvolveRect24(TBitmap* Bitmap, const TFilterMatrix* Matrix, TRect Rect) {
  TFilterProgressEndGuard end;
  if (!InnerRect(Bitmap, Matrix, Rect)) return;
  ConvolveRows(*Bitmap, *Matrix, Rect, TFinish::Copy, 100, 0);
}

void ApplyFilterMatrix(TBitmap* Bitmap, const TFilterMatrix* Matrix, int Strength, TRect Rect,
                       int Threshold) {
  // Divisor 0 would divide by zero: such a matrix is not applied.
  if (!Applicable(Bitmap, Matrix) || Strength <= 0) return;
  if (!IntersectRect(Rect, Rect, TRect{0, 0, Bitmap->Width(), Bitmap->Height()})) return;
  if (!FilterProgressStep(0, Rect.Height())) return;
  Strength = std::min(Strength, 500);
  try {
    Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  } catch (...) {
    FilterProgressStep(2, 0);
    throw;
  }
  if (Threshold <= 0) {
    // The inner loops end the progress.
    if (Strength == 100) ConvolveRect24(Bitmap, Matrix, Rect);
    else ConvolveRectStrength24(Bitmap, Matrix, Strength, Rect);
    return;
  }
  TFilterProgressEndGuard end;
  ConvolveRows(*Bitmap, *Matrix, Rect, TFinish::Threshold, Strength, Threshold);
}

namespace {
void ApplyKernel(TBitmap* Bitmap, std::unique_ptr<TFilterMatrix> Matrix, int Strength, TRect Rect) {
  ApplyFilterMatrix(Bitmap, Matrix.get(), Strength, Rect, 0);
}
}  // namespace

void SmoothRect24(TBitmap* Bitmap, int Strength, TRect Rect) {
  ApplyKernel(Bitmap, MatrixFromKernel3x3(KernelSmooth), Strength, Rect);
}

void BlurRect3x3(TBitmap* Bitmap, int Strength, bool Gaussian, TRect Rect) {
  ApplyKernel(Bitmap, MatrixFromKernel3x3(Gaussian ? KernelGaussian3 : KernelSoften), Strength,
              Rect);
}

void ApplyKernel3x3(TBitmap* Bitmap, const TKernelConst3x3& Kernel, int Strength, TRect Rect) {
  ApplyKernel(Bitmap, MatrixFromKernel3x3(Kernel), Strength, Rect);
}

void SharpenRect5x5(TBitmap* Bitmap, int Amount, int Strength, TRect Rect) {
  ApplyKernel(Bitmap, SharpenMatrix5x5(Amount), Strength, Rect);
}

// ---------------------------------------------------------------------------
// Rank filters.

namespace {

// Clips the rectangle; false when there is nothing to do.
bool ClipRankRect(TBitmap* Bitmap, int Radius, TRect& Rect) {
  if (Bitmap == nullptr || Radius <= 0) return false;
  return ClipRectToGraphic(Rect, *Bitmap);
}

// A window wider than the rectangle holds all of it whatever its size, and
// repeated edge pixels never change a minimum or maximum.
int MinMaxRadius(int Radius, const TRect& Rect) {
  return std::min(Radius, std::max(Rect.Width(), Rect.Height()));
}

inline int PixelSum(const uint8_t* p) { return p[0] + p[1] + p[2]; }

// Pixels handled together by the vectorised loops.
constexpr int kLanes = 16;

// Minimum / maximum by channel sum, first in scan order on ties. The window
// over the clamped rectangle is separable: the winner of the square is the
// winner, by (sum, row), among the winners by (sum, column) of its rows.
// Keys are the sums (765 - sum for the maximum), so the smallest key with
// the first position wins in both cases. Radii up to kVectorMinMaxRadius
// compare 16 pixels at a time (O(r) per pixel); larger ones take a sliding
// minimum in O(1) per pixel.
constexpr int kVectorMinMaxRadius = 64;
constexpr int kWordLanes = 8;
typedef int16_t TWordLanes __attribute__((vector_size(2 * kWordLanes)));

inline TWordLanes LoadWords(const int16_t* p) {
  TWordLanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreWords(int16_t* p, TWordLanes v) { std::memcpy(p, &v, sizeof v); }

void RankMinMax(TBitmap& bitmap, int r, const TRect& rect, bool maximum) {
  const TBandedSource src(bitmap, rect, r);
  const int w = rect.Width(), h = rect.Height();
  const int k = 2 * r + 1, np = w + 2 * r;
  const bool vector = r <= kVectorMinMaxRadius;
  // Rows of lanes are read in whole blocks: room for the last one.
  const size_t keyStride = size_t(np) + kLanes, winStride = size_t(w) + kLanes;
  RunBands(src, [&](int band, int yBegin, int yEnd) {
    TRowRing ring(src, band, r, r);
    // Per window row: the row winner's key and its column offset 0..2r.
    std::vector<int16_t> winKey(size_t(k) * winStride);
    std::vector<int32_t> winOff(size_t(k) * winStride);
    std::vector<int16_t> keys(keyStride), offsets(vector ? winStride : 0);
    std::vector<uint64_t> pre(vector ? 0 : size_t(np)), suf(pre.size()), packed(pre.size());
    int next = std::max(0, yBegin - r);
    auto addRow = [&](int p) {
      const uint8_t* row = ring.Row(p);
      for (int i = 0; i < np; ++i) {
        const int s = PixelSum(row + size_t(i) * 3);
        keys[size_t(i)] = int16_t(maximum ? 765 - s : s);
      }
      int16_t* wk = winKey.data() + size_t(p % k) * winStride;
      int32_t* wo = winOff.data() + size_t(p % k) * winStride;
      if (vector) {
        for (int x0 = 0; x0 < w; x0 += kWordLanes) {
          TWordLanes best = LoadWords(keys.data() + x0), at = TWordLanes{};
          for (int i = 1; i < k; ++i) {
            const TWordLanes c = LoadWords(keys.data() + x0 + i);
            const TWordLanes better = c < best;  // strictly: the left one keeps ties
            best = better ? c : best;
            at = better ? TWordLanes{} + int16_t(i) : at;
          }
          StoreWords(wk + x0, best);
          StoreWords(offsets.data() + x0, at);
        }
        for (int x = 0; x < w; ++x) wo[x] = offsets[size_t(x)];
        return;
      }
      // van Herk / Gil-Werman: block prefix and suffix minima of (key,
      // padded column), three comparisons per pixel.
      for (int i = 0; i < np; ++i) packed[size_t(i)] = uint64_t(keys[size_t(i)]) << 32 | uint32_t(i);
      for (int b = 0; b < np; b += k) {
        const int e = std::min(np, b + k);
        pre[size_t(b)] = packed[size_t(b)];
        for (int i = b + 1; i < e; ++i) pre[size_t(i)] = std::min(pre[size_t(i - 1)], packed[size_t(i)]);
        suf[size_t(e - 1)] = packed[size_t(e - 1)];
        for (int i = e - 2; i >= b; --i) suf[size_t(i)] = std::min(suf[size_t(i + 1)], packed[size_t(i)]);
      }
      for (int x = 0; x < w; ++x) {
        // The window of x covers padded columns x .. x + 2r.
        const uint64_t best = std::min(suf[size_t(x)], pre[size_t(x + k - 1)]);
        wk[x] = int16_t(best >> 32);
        wo[x] = int32_t(uint32_t(best)) - x;
      }
    };
    std::vector<int16_t> bestRow(winStride);
    for (int y = yBegin; y < yEnd; ++y) {
      const int top = std::max(0, y - r), bottom = std::min(h - 1, y + r);
      ring.LoadUpTo(bottom);
      for (; next <= bottom; ++next) addRow(next);
      uint8_t* out = bitmap.ScanLine(rect.Top + y) + size_t(rect.Left) * 3;
      auto emit = [&](int x, int row) {
        const int32_t off = winOff[size_t(row % k) * winStride + size_t(x)];
        std::memcpy(out + size_t(x) * 3, ring.Row(row) + size_t(x + off) * 3, 3);
      };
      if (bottom - top < 32767) {
        for (int x0 = 0; x0 < w; x0 += kWordLanes) {
          TWordLanes best = LoadWords(winKey.data() + size_t(top % k) * winStride + x0), at = TWordLanes{};
          for (int yy = top + 1; yy <= bottom; ++yy) {
            const TWordLanes c = LoadWords(winKey.data() + size_t(yy % k) * winStride + x0);
            const TWordLanes better = c < best;  // strictly: the upper row keeps ties
            best = better ? c : best;
            at = better ? TWordLanes{} + int16_t(yy - top) : at;
          }
          StoreWords(bestRow.data() + x0, at);
        }
        for (int x = 0; x < w; ++x) emit(x, top + bestRow[size_t(x)]);
        continue;
      }
      for (int x = 0; x < w; ++x) {
        int best = top;
        for (int yy = top + 1; yy <= bottom; ++yy)
          if (winKey[size_t(yy % k) * winStride + size_t(x)] < winKey[size_t(best % k) * winStride + size_t(x)])
            best = yy;
        emit(x, best);
      }
    }
  });
}

// A histogram of 256 values that tracks the lowest value at which the count
// from below reaches Rank (Huang's running median).
struct TRunningRank {
  int Hist[256] = {};
  int Rank = 1;
  int Median = 0;  // the lowest value whose cumulative count reaches Rank
  int Below = 0;   // the count of values below Median

  void Add(int v) {
    ++Hist[v];
    if (v < Median) ++Below;
  }
  void Remove(int v) {
    --Hist[v];
    if (v < Median) --Below;
  }
  int Find() {
    while (Below >= Rank) Below -= Hist[--Median];
    while (Below + Hist[Median] < Rank) Below += Hist[Median++];
    return Median;
  }
  void Clear() {
    std::memset(Hist, 0, sizeof(Hist));
    Median = Below = 0;
  }
};

inline uint8_t Brightness(const uint8_t* p) { return uint8_t(PixelSum(p) / 3); }

// Writes the new value of a changed channel: old + Strength x (m - old) / 100.
inline uint8_t MixChannel(int old, int m, int strength) {
  return ClampByte64(old + int64_t(strength) * (m - old) / 100);
}

// Small windows (up to 5 x 5) find their rank with a selection network on
// 16 pixels at a time (byte min / max, vectorised); larger ones keep running
// histograms.
constexpr int kNetworkMaxRadius = 2;

// The compare-exchanges of Batcher's odd-even merge sort on n values (wires
// at n and above hold +infinity, so their comparators drop out) that the
// value of rank `target` depends on.
std::vector<std::pair<int, int>> SelectionNetwork(int n, int target) {
  int size = 1;
  while (size < n) size *= 2;
  std::vector<std::pair<int, int>> all;
  for (int p = 1; p < size; p *= 2)
    for (int k = p; k >= 1; k /= 2)
      for (int j = k % p; j + k < size; j += 2 * k)
        for (int i = 0; i < k && i + j + k < size; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
            all.push_back({i + j, i + j + k});
  std::vector<bool> needed(size_t(n), false);
  needed[size_t(target)] = true;
  std::vector<std::pair<int, int>> kept;
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (needed[size_t(it->first)] || needed[size_t(it->second)]) {
      needed[size_t(it->first)] = needed[size_t(it->second)] = true;
      kept.push_back(*it);
    }
  return {kept.rbegin(), kept.rend()};
}

// For kLanes adjacent windows whose values (scan order) are in In[0..n-1]:
// Value gets the value of the network's rank, and FindLast the last window
// position holding it (for the median by brightness). GCC vector types make
// each compare-exchange two byte-wise min / max instructions.
typedef uint8_t TByteLanes __attribute__((vector_size(kLanes)));

struct TLaneBlock {
  TByteLanes In[25];
  TByteLanes Work[25];
  TByteLanes Value;
  TByteLanes Last;

  void Load(int p, const uint8_t* src) { std::memcpy(&In[p], src, kLanes); }
  void Select(const std::vector<std::pair<int, int>>& network, int n, int target) {
    for (int p = 0; p < n; ++p) Work[p] = In[p];
    for (const auto& [a, b] : network) {
      const TByteLanes x = Work[a], y = Work[b];
      Work[a] = x < y ? x : y;
      Work[b] = x < y ? y : x;
    }
    Value = Work[target];
  }
  void FindLast(int n) {
    Last = TByteLanes{};
    for (int p = 0; p < n; ++p) {
      const TByteLanes at = TByteLanes{} + uint8_t(p);
      Last = In[p] == Value ? at : Last;
    }
  }
};

void RankMedian(TBitmap& bitmap, int r, const TRect& rect, bool simple, int strength,
                int limit) {
  const TBandedSource src(bitmap, rect, r);
  const int w = rect.Width(), h = rect.Height();
  const int k = 2 * r + 1, np = w + 2 * r;
  const int n = k * k, rank = n / 2;
  const bool network = r <= kNetworkMaxRadius;
  const std::vector<std::pair<int, int>> pairs = network ? SelectionNetwork(n, rank - 1)
                                                         : std::vector<std::pair<int, int>>();
  // Level rows are read a block of lanes at a time: room for the last one.
  const size_t levelStride = size_t(np) + kLanes;
  RunBands(src, [&](int band, int yBegin, int yEnd) {
    TRowRing ring(src, band, r, r);
    // The brightness of the ring's padded rows, in the same slots.
    std::vector<uint8_t> level(size_t(k) * levelStride);
    int next = std::max(0, yBegin - r);
    auto levelRow = [&](int p) {
      p = p < 0 ? 0 : p >= h ? h - 1 : p;
      return level.data() + size_t(p % k) * levelStride;
    };
    TRunningRank hist;
    hist.Rank = rank;
    TLaneBlock block;
    std::vector<const uint8_t*> rows(static_cast<size_t>(k));
    for (int y = yBegin; y < yEnd; ++y) {
      const int top = std::max(0, y - r), bottom = std::min(h - 1, y + r);
      ring.LoadUpTo(bottom);
      for (; next <= bottom; ++next) {
        const uint8_t* row = ring.Row(next);
        uint8_t* l = level.data() + size_t(next % k) * levelStride;
        for (int i = 0; i < np; ++i) l[i] = Brightness(row + size_t(i) * 3);
      }
      // The window's rows with their repeats at the rectangle's ends.
      for (int j = 0; j < k; ++j) rows[size_t(j)] = levelRow(y - r + j);
      uint8_t* out = bitmap.ScanLine(rect.Top + y) + size_t(rect.Left) * 3;
      const uint8_t* oldRow = ring.Pixels(y);
      auto write = [&](int x, const uint8_t* pick) {
        uint8_t* o = out + size_t(x) * 3;
        if (simple) {
          std::memcpy(o, pick, 3);
        } else {
          const uint8_t* old = oldRow + size_t(x) * 3;
          const int d = PixelSum(old) - PixelSum(pick);
          if ((d < 0 ? -d : d) >= limit)
            for (int c = 0; c < 3; ++c) o[c] = MixChannel(old[c], pick[c], strength);
        }
      };
      if (network) {
        for (int x0 = 0; x0 < w; x0 += kLanes) {
          for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) block.Load(j * k + i, rows[size_t(j)] + x0 + i);
          block.Select(pairs, n, rank - 1);
          block.FindLast(n);
          for (int l = 0; l < kLanes && x0 + l < w; ++l) {
            const int p = block.Last[l], j = p / k, i = p % k;
            write(x0 + l, ring.Row(y - r + j) + size_t(x0 + l + i) * 3);
          }
        }
        continue;
      }
      hist.Clear();
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) hist.Add(rows[size_t(j)][i]);
      for (int x = 0; x < w; ++x) {
        if (x > 0)
          for (int j = 0; j < k; ++j) {
            hist.Remove(rows[size_t(j)][x - 1]);
            hist.Add(rows[size_t(j)][x + k - 1]);
          }
        const int m = hist.Find();
        // The last window pixel at that level in scan order: search the
        // window backwards (repeated edge pixels are the same pixel).
        const uint8_t* pick = nullptr;
        for (int yy = bottom; yy >= top && pick == nullptr; --yy) {
          const uint8_t* l = levelRow(yy);
          for (int i = x + k - 1; i >= x; --i)
            if (l[i] == m) {
              pick = ring.Row(yy) + size_t(i) * 3;
              break;
            }
        }
        write(x, pick);
      }
    }
  });
}

// Per-channel medians, each mixed in where that channel moves by at least
// limit.
void RankMedianChannels(TBitmap& bitmap, int r, const TRect& rect, int strength, int limit) {
  const TBandedSource src(bitmap, rect, r);
  const int w = rect.Width(), h = rect.Height();
  const int k = 2 * r + 1, np = w + 2 * r;
  const int n = k * k, rank = n / 2;
  const bool network = r <= kNetworkMaxRadius;
  const std::vector<std::pair<int, int>> pairs = network ? SelectionNetwork(n, rank - 1)
                                                         : std::vector<std::pair<int, int>>();
  const size_t planeStride = size_t(np) + kLanes;
  RunBands(src, [&](int band, int yBegin, int yEnd) {
    TRowRing ring(src, band, r, r);
    TRunningRank hist[3];
    for (auto& hc : hist) hc.Rank = rank;
    // The network reads each channel as its own plane, in the ring's slots.
    std::vector<uint8_t> planes(network ? size_t(k) * 3 * planeStride : 0);
    int next = std::max(0, yBegin - r);
    auto plane = [&](int p, int c) {
      p = p < 0 ? 0 : p >= h ? h - 1 : p;
      return planes.data() + (size_t(p % k) * 3 + size_t(c)) * planeStride;
    };
    TLaneBlock block;
    std::vector<const uint8_t*> rows(static_cast<size_t>(k));
    for (int y = yBegin; y < yEnd; ++y) {
      ring.LoadUpTo(y + r);
      uint8_t* out = bitmap.ScanLine(rect.Top + y) + size_t(rect.Left) * 3;
      const uint8_t* old = ring.Pixels(y);
      if (network) {
        for (const int last = std::min(h - 1, y + r); next <= last; ++next) {
          const uint8_t* row = ring.Row(next);
          for (int c = 0; c < 3; ++c) {
            uint8_t* d = plane(next, c);
            for (int i = 0; i < np; ++i) d[i] = row[size_t(i) * 3 + size_t(c)];
          }
        }
        for (int c = 0; c < 3; ++c)
          for (int x0 = 0; x0 < w; x0 += kLanes) {
            for (int j = 0; j < k; ++j) {
              const uint8_t* pr = plane(y - r + j, c);
              for (int i = 0; i < k; ++i) block.Load(j * k + i, pr + x0 + i);
            }
            block.Select(pairs, n, rank - 1);
            for (int l = 0; l < kLanes && x0 + l < w; ++l) {
              const size_t at = size_t(x0 + l) * 3 + size_t(c);
              const int o = old[at], m = block.Value[l];
              if (std::abs(o - m) >= limit) out[at] = MixChannel(o, m, strength);
            }
          }
        continue;
      }
      for (int j = 0; j < k; ++j) rows[size_t(j)] = ring.Row(y - r + j);
      for (int c = 0; c < 3; ++c) {
        hist[c].Clear();
        for (int j = 0; j < k; ++j)
          for (int i = 0; i < k; ++i) hist[c].Add(rows[size_t(j)][size_t(i) * 3 + size_t(c)]);
      }
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          TRunningRank& hc = hist[c];
          if (x > 0)
            for (int j = 0; j < k; ++j) {
              hc.Remove(rows[size_t(j)][size_t(x - 1) * 3 + size_t(c)]);
              hc.Add(rows[size_t(j)][size_t(x + k - 1) * 3 + size_t(c)]);
            }
          const int m = hc.Find();
          const int o = old[size_t(x) * 3 + size_t(c)];
          if (std::abs(o - m) >= limit) out[size_t(x) * 3 + size_t(c)] = MixChannel(o, m, strength);
        }
      }
    }
  });
}

}  // namespace

void MinimumFilter24(TBitmap* Bitmap, int Radius, TRect Rect) {
  if (!ClipRankRect(Bitmap, Radius, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  RankMinMax(*Bitmap, MinMaxRadius(Radius, Rect), Rect, false);
}

void MaximumFilter24(TBitmap* Bitmap, int Radius, TRect Rect) {
  if (!ClipRankRect(Bitmap, Radius, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  RankMinMax(*Bitmap, MinMaxRadius(Radius, Rect), Rect, true);
}

void MedianFilterSimple24(TBitmap* Bitmap, int Radius, TRect Rect) {
  if (!ClipRankRect(Bitmap, Radius, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  RankMedian(*Bitmap, Radius, Rect, true, 100, 0);
}

void MedianFilter24(TBitmap* Bitmap, int Radius, int Strength, TRect Rect, int Threshold) {
  if (Strength <= 0 || !ClipRankRect(Bitmap, Radius, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  RankMedian(*Bitmap, Radius, Rect, false, std::min(Strength, 500),
             std::clamp(Threshold, 0, 255) * 3);
}

void MedianFilterChannels24(TBitmap* Bitmap, int Radius, int Strength, TRect Rect,
                            int Threshold) {
  if (Strength <= 0 || !ClipRankRect(Bitmap, Radius, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  RankMedianChannels(*Bitmap, Radius, Rect, std::min(Strength, 500), std::clamp(Threshold, 0, 255));
}
