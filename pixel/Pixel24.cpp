#include "pixel/Pixel24.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// How a mask or alpha byte m becomes a blend weight out of 255:
// (Inverted ? 255 - m : m) x Percent div 100, Percent in 0..100.
struct TWeightRule {
  int percent;
  bool inverted;
};

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

// a mod m taken non-negative; 64-bit so an origin far off cannot overflow.
int WrapIndex(int64_t a, int m) {
  const int64_t r = a % m;
  return static_cast<int>(r < 0 ? r + m : r);
}

// ---------------------------------------------------------------------------
// Row kernels. A row of pixels is a plain byte array in which every byte is
// blended the same way, so the kernels work byte by byte; per-pixel weights
// are expanded to one weight per byte beforehand. The SSE2 paths compute
// exactly the scalar formula d + w x (s - d) div N (truncated toward zero) as
// d +/- (w x |s - d|) div N, with division identities that are exact over
// the whole range used: x div 255 = (x + 1 + x shr 8) shr 8 for x <= 65025,
// x div 100 = (x x 41944) shr 22 for x <= 25500.

#if defined(__SSE2__)
// d and s as bytes; wlo/whi the weights of bytes 0..7 and 8..15 as
// 16-bit lanes. Answers the blended bytes.
template <int Divisor>
inline __m128i Blend16(__m128i d, __m128i s, __m128i wlo, __m128i whi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i hi = _mm_max_epu8(d, s);
  const __m128i diff = _mm_sub_epi8(hi, _mm_min_epu8(d, s));  // |s - d|
  const __m128i up = _mm_cmpeq_epi8(hi, s);                   // s >= d
  __m128i xlo = _mm_mullo_epi16(_mm_unpacklo_epi8(diff, zero), wlo);
  __m128i xhi = _mm_mullo_epi16(_mm_unpackhi_epi8(diff, zero), whi);
  if constexpr (Divisor == 255) {
    const __m128i one = _mm_set1_epi16(1);
    xlo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(xlo, one), _mm_srli_epi16(xlo, 8)), 8);
    xhi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(xhi, one), _mm_srli_epi16(xhi, 8)), 8);
  } else {
    static_assert(Divisor == 100);
    const __m128i magic = _mm_set1_epi16(static_cast<short>(41944));
    xlo = _mm_srli_epi16(_mm_mulhi_epu16(xlo, magic), 6);
    xhi = _mm_srli_epi16(_mm_mulhi_epu16(xhi, magic), 6);
  }
  const __m128i q = _mm_packus_epi16(xlo, xhi);
  return _mm_or_si128(_mm_and_si128(up, _mm_add_epi8(d, q)),
                      _mm_andnot_si128(up, _mm_sub_epi8(d, q)));
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// d := d + Percent x (s - d) div 100 over n bytes, Percent in 0..100.
void BlendBytesPercent(uint8_t* d, const uint8_t* s, size_t n, int Percent) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi16(static_cast<short>(Percent));
  for (; i + 16 <= n; i += 16) Store(d + i, Blend16<100>(Load(d + i), Load(s + i), w, w));
#endif
  for (; i < n; ++i) d[i] = pixel_detail::Mix100(d[i], s[i], Percent);
}

// d := d + w x (s - d) div Divisor over n bytes, one weight per byte
// (0..Divisor).
template <int Divisor>
void BlendBytesWeighted(uint8_t* d, const uint8_t* s, const uint8_t* w, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i wv = Load(w + i);
    Store(d + i, Blend16<Divisor>(Load(d + i), Load(s + i), _mm_unpacklo_epi8(wv, zero),
                                  _mm_unpackhi_epi8(wv, zero)));
  }
#endif
  for (; i < n; ++i) {
    if constexpr (Divisor == 255) d[i] = uint8_t(d[i] + w[i] * (s[i] - d[i]) / 255);
    else d[i] = pixel_detail::Mix100(d[i], s[i], w[i]);
  }
}

#if defined(__SSE2__)
// Sixteen pixels are 48 bytes, three vectors; these helpers move bytes
// between the pixels of such a block.

// Every byte takes the value of the first byte of its pixel.
inline void SpreadFirstBytes(__m128i& v0, __m128i& v1, __m128i& v2) {
  const __m128i first0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
  const __m128i first1 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
  const __m128i first2 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
  const __m128i h0 = _mm_and_si128(v0, first0), h1 = _mm_and_si128(v1, first1),
                h2 = _mm_and_si128(v2, first2);
  auto spread = [](__m128i h) {
    return _mm_or_si128(h, _mm_or_si128(_mm_slli_si128(h, 1), _mm_slli_si128(h, 2)));
  };
  // Pixels 5 and 10 straddle a vector boundary.
  v0 = spread(h0);
  v1 = _mm_or_si128(spread(h1), _mm_or_si128(_mm_srli_si128(h0, 15), _mm_srli_si128(h0, 14)));
  v2 = _mm_or_si128(spread(h2), _mm_srli_si128(h1, 14));
}

// Each pixel's first byte becomes the OR of its three bytes; the other
// bytes are left undefined (SpreadFirstBytes masks them off).
inline void OrIntoFirstBytes(__m128i& v0, __m128i& v1, __m128i& v2) {
  auto down = [](__m128i v) {
    return _mm_or_si128(v, _mm_or_si128(_mm_srli_si128(v, 1), _mm_srli_si128(v, 2)));
  };
  // Pixel 5 ends in v1 (bytes 0, 1), pixel 10 in v2 (byte 0).
  v0 = _mm_or_si128(down(v0), _mm_or_si128(_mm_slli_si128(v1, 15), _mm_slli_si128(v1, 14)));
  v1 = _mm_or_si128(down(v1), _mm_slli_si128(v2, 14));
  v2 = down(v2);
}

// w x percent div 100 per byte, w x percent <= 25500.
inline __m128i ScalePercent(__m128i w, __m128i percent) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i magic = _mm_set1_epi16(static_cast<short>(41944));
  const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(w, zero), percent);
  const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(w, zero), percent);
  return _mm_packus_epi16(_mm_srli_epi16(_mm_mulhi_epu16(lo, magic), 6),
                          _mm_srli_epi16(_mm_mulhi_epu16(hi, magic), 6));
}
#endif

// One weight per byte from the first byte of each mask pixel.
void ExpandWeights(const uint8_t* mask, int pixels, const TWeightRule& rule, uint8_t* w) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i flip = rule.inverted ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  const __m128i percent = _mm_set1_epi16(static_cast<short>(rule.percent));
  for (; i + 16 <= pixels; i += 16, mask += 48, w += 48) {
    __m128i v0 = Load(mask), v1 = Load(mask + 16), v2 = Load(mask + 32);
    SpreadFirstBytes(v0, v1, v2);
    Store(w, ScalePercent(_mm_xor_si128(v0, flip), percent));
    Store(w + 16, ScalePercent(_mm_xor_si128(v1, flip), percent));
    Store(w + 32, ScalePercent(_mm_xor_si128(v2, flip), percent));
  }
#endif
  for (; i < pixels; ++i, mask += 3, w += 3) {
    const int m = rule.inverted ? 255 - mask[0] : mask[0];
    w[0] = w[1] = w[2] = uint8_t(m * rule.percent / 100);
  }
}

// Weight percent, or 0 where every channel of the pixel lies within
// tolerance of key (a negative tolerance keys out nothing).
void KeyWeights(const uint8_t* s, int pixels, TPixel24 key, int tolerance, int percent,
                uint8_t* w) {
  if (tolerance < 0) {
    std::memset(w, percent, size_t(pixels) * 3);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  uint8_t keyBytes[48];
  for (int k = 0; k < 16; ++k) std::memcpy(keyBytes + 3 * k, &key, 3);
  const __m128i k0 = Load(keyBytes), k1 = Load(keyBytes + 16), k2 = Load(keyBytes + 32);
  const __m128i tol = _mm_set1_epi8(static_cast<char>(std::min(tolerance, 255)));
  const __m128i weight = _mm_set1_epi8(static_cast<char>(percent));
  const __m128i zero = _mm_setzero_si128();
  // 0xFF in each byte farther than the tolerance from the key.
  auto far = [&](__m128i v, __m128i k) {
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(v, k), _mm_subs_epu8(k, v));
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(diff, tol), zero), _mm_set1_epi8(-1));
  };
  for (; i + 16 <= pixels; i += 16, s += 48, w += 48) {
    __m128i f0 = far(Load(s), k0), f1 = far(Load(s + 16), k1), f2 = far(Load(s + 32), k2);
    OrIntoFirstBytes(f0, f1, f2);
    SpreadFirstBytes(f0, f1, f2);
    Store(w, _mm_and_si128(f0, weight));
    Store(w + 16, _mm_and_si128(f1, weight));
    Store(w + 32, _mm_and_si128(f2, weight));
  }
#endif
  for (; i < pixels; ++i, s += 3, w += 3) {
    const bool keyed = std::abs(s[0] - key.B) <= tolerance &&
                       std::abs(s[1] - key.G) <= tolerance &&
                       std::abs(s[2] - key.R) <= tolerance;
    w[0] = w[1] = w[2] = keyed ? 0 : uint8_t(percent);
  }
}

// n pixels of the colour, the "source row" of the colour painters.
std::vector<uint8_t> ColorRow(TPixel24 c, int pixels) {
  std::vector<uint8_t> row(size_t(pixels) * 3);
  for (int i = 0; i < pixels; ++i) std::memcpy(&row[size_t(i) * 3], &c, 3);
  return row;
}

// Row buffers of one band of rows, so bands on different threads share
// nothing.
class TScratch {
 public:
  uint8_t* Row(int k, size_t bytes) {
    if (rows_[k].size() < bytes) rows_[k].resize(bytes);
    return rows_[k].data();
  }

 private:
  std::vector<uint8_t> rows_[3];
};

// Bands of at least this many pixels: below it a thread hand-off costs more
// than it saves.
int MinRowsPerBand(int width) { return std::max(1, (1 << 16) / std::max(width, 1)); }

// ---------------------------------------------------------------------------
// Placement.

struct TPlacement {
  TRect dst;  // destination pixels to visit
  int srcX;   // source column of dst.Left
  int srcY;   // source row of dst.Top
};

bool Place(const TBitmap& Src, TRect SrcRect, const TBitmap& Dst, int X, int Y, TRect DstRect,
           TPlacement& p) {
  if (!ClipRectToGraphic(SrcRect, Src)) return false;
  if (!ClipRectToGraphic(DstRect, Dst)) return false;
  const TRect placed{X, Y, ClampToInt32(int64_t(X) + SrcRect.Width()),
                     ClampToInt32(int64_t(Y) + SrcRect.Height())};
  if (!IntersectRect(p.dst, DstRect, placed)) return false;
  p.srcX = static_cast<int>(int64_t(p.dst.Left) - X + SrcRect.Left);
  p.srcY = static_cast<int>(int64_t(p.dst.Top) - Y + SrcRect.Top);
  return true;
}

// Placement plus the format checks every placed routine shares.
bool PlaceChecked(const TBitmap& Src, const TRect& SrcRect, const TBitmap& Dst, int X, int Y,
                  const TRect& DstRect, TPlacement& p) {
  return Is24(Src) && Is24(Dst) && Place(Src, SrcRect, Dst, X, Y, DstRect, p);
}

// True when a mask placed like the source covers every pixel it is read at.
bool Covers(const TBitmap& mask, const TPlacement& p) {
  return Is24(mask) && mask.Width() >= p.srcX + p.dst.Width() &&
         mask.Height() >= p.srcY + p.dst.Height();
}

// Calls rowFn(scratch, dst, src, mask, row, pixels) for every row of the
// placement, row counting from p.dst.Top; rows are independent, so they run
// in bands on the thread pool. When Src or Mask is Dst itself, rows run on
// this thread in the order that reads every source row before it is
// written, and each source row is copied aside first, so the result is that
// of a snapshot. A mask row needs no copy: every caller turns it into
// weights before it writes the row.
template <typename RowFn>
void ForEachPlacedRow(const TBitmap& Src, const TBitmap* Mask, TBitmap& Dst,
                      const TPlacement& p, const RowFn& rowFn) {
  const int w = p.dst.Width(), h = p.dst.Height();
  const size_t bytes = size_t(w) * 3;
  auto dstRow = [&](int row) { return Dst.ScanLine(p.dst.Top + row) + size_t(p.dst.Left) * 3; };
  auto srcRow = [&](const TBitmap& b, int row) {
    return b.ScanLine(p.srcY + row) + size_t(p.srcX) * 3;
  };
  auto maskRow = [&](int row) { return Mask ? srcRow(*Mask, row) : nullptr; };

  const bool srcAliased = &Src == &Dst;
  if (!srcAliased && Mask != &Dst) {
    ParallelRows(0, h, MinRowsPerBand(w), [&](int begin, int end) {
      TScratch scratch;
      for (int row = begin; row < end; ++row)
        rowFn(scratch, dstRow(row), srcRow(Src, row), maskRow(row), row, w);
    });
    return;
  }
  const bool upward = p.dst.Top > p.srcY;
  TScratch scratch;
  std::vector<uint8_t> srcCopy(srcAliased ? bytes : 0);
  for (int i = 0; i < h; ++i) {
    const int row = upward ? h - 1 - i : i;
    const uint8_t* s = srcRow(Src, row);
    if (srcAliased) s = static_cast<const uint8_t*>(std::memcpy(srcCopy.data(), s, bytes));
    rowFn(scratch, dstRow(row), s, maskRow(row), row, w);
  }
}

// The mask weights (255 - m) x percent div 100.
TWeightRule MaskWeights(int percent) { return {percent, true}; }

// Paints colour through a mask or alpha plane weighted by the rule.
void PaintColorWeighted(const TBitmap& Plane, const TRect& SrcRect, TBitmap& Dst, int X, int Y,
                        const TRect& DstRect, TColor Color, const TWeightRule& rule) {
  TPlacement p;
  if (!PlaceChecked(Plane, SrcRect, Dst, X, Y, DstRect, p)) return;
  const std::vector<uint8_t> colour = ColorRow(ColorToPixel24(Color), p.dst.Width());
  ForEachPlacedRow(Plane, nullptr, Dst, p,
                   [&](TScratch& scratch, uint8_t* d, const uint8_t* m, const uint8_t*, int,
                       int n) {
                     uint8_t* w = scratch.Row(0, colour.size());
                     ExpandWeights(m, n, rule, w);
                     BlendBytesWeighted<255>(d, colour.data(), w, colour.size());
                   });
}

// The masked merge weighted by the rule; the mask must be present.
void MergeMaskedWeighted(const TBitmap& Src, const TRect& SrcRect, TBitmap& Dst, int X, int Y,
                         const TRect& DstRect, const TBitmap& Mask, const TWeightRule& rule) {
  TPlacement p;
  if (!PlaceChecked(Src, SrcRect, Dst, X, Y, DstRect, p) || !Covers(Mask, p)) return;
  ForEachPlacedRow(Src, &Mask, Dst, p,
                   [&](TScratch& scratch, uint8_t* d, const uint8_t* s, const uint8_t* m, int,
                       int n) {
                     const size_t bytes = size_t(n) * 3;
                     uint8_t* w = scratch.Row(0, bytes);
                     ExpandWeights(m, n, rule, w);
                     BlendBytesWeighted<255>(d, s, w, bytes);
                   });
}

// ---------------------------------------------------------------------------
// Tiling.

// Writes `pixels` pixels of the pattern row, starting at pattern column
// `col`, repeating it as needed.
void TileRow(const uint8_t* patternRow, int patternWidth, int col, int pixels, uint8_t* out) {
  while (pixels > 0) {
    const int run = std::min(patternWidth - col, pixels);
    std::memcpy(out, patternRow + size_t(col) * 3, size_t(run) * 3);
    out += size_t(run) * 3;
    pixels -= run;
    col = 0;
  }
}

// A private copy when a pattern is the destination, so tiling reads the
// pattern as it was before the call.
const TBitmap& Unaliased(const TBitmap& pattern, const TBitmap& dst, TBitmap& copy) {
  if (&pattern != &dst) return pattern;
  copy = pattern;
  return copy;
}

struct TTiling {
  TRect rect;
  int col;  // pattern column of rect.Left
  int row;  // pattern row of rect.Top
};

bool PlaceTiling(const TBitmap& Pattern, const TBitmap& Dst, int OriginX, int OriginY,
                 TRect Rect, TTiling& t) {
  if (!Is24(Pattern) || !Is24(Dst) || Pattern.Empty()) return false;
  if (!ClipRectToGraphic(Rect, Dst)) return false;
  t.rect = Rect;
  t.col = WrapIndex(int64_t(Rect.Left) - OriginX, Pattern.Width());
  t.row = WrapIndex(int64_t(Rect.Top) - OriginY, Pattern.Height());
  return true;
}

// Calls rowFn(scratch, dst, patternRow, pixels) for every row of the tiled
// rectangle, in bands on the thread pool (the patterns are never the
// destination here: see Unaliased).
template <typename RowFn>
void ForEachTiledRow(const TTiling& t, int patternHeight, TBitmap& Dst, const RowFn& rowFn) {
  const int n = t.rect.Width();
  ParallelRows(t.rect.Top, t.rect.Bottom, MinRowsPerBand(n), [&](int begin, int end) {
    TScratch scratch;
    int row = WrapIndex(int64_t(t.row) + (begin - t.rect.Top), patternHeight);
    for (int y = begin; y < end; ++y, row = row + 1 == patternHeight ? 0 : row + 1)
      rowFn(scratch, Dst.ScanLine(y) + size_t(t.rect.Left) * 3, row, n);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Single pixels.

void ColorToPixel24(TColor Color, TPixel24& Pixel) noexcept {
  const TColor c = ColorToRGB(Color);
  Pixel = {uint8_t(GetBValue(c)), uint8_t(GetGValue(c)), uint8_t(GetRValue(c))};
}

TPixel24 ColorToPixel24(TColor Color) noexcept {
  TPixel24 p;
  ColorToPixel24(Color, p);
  return p;
}

TPixel24 GetBitmapPixel24(const TBitmap& Bitmap, int X, int Y) {
  if (!Is24(Bitmap) || X < 0 || Y < 0 || X >= Bitmap.Width() || Y >= Bitmap.Height()) return {};
  TPixel24 p;
  std::memcpy(&p, Bitmap.ScanLine(Y) + size_t(X) * 3, 3);
  return p;
}

// ---------------------------------------------------------------------------
// Placed region routines.

void CopyBitmap24Rect(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                      TRect DstRect) {
  TPlacement p;
  if (!PlaceChecked(Src, SrcRect, Dst, X, Y, DstRect, p)) return;
  // memmove: within one bitmap a row may overlap itself.
  ForEachPlacedRow(Src, nullptr, Dst, p,
                   [](TScratch&, uint8_t* d, const uint8_t* s, const uint8_t*, int, int n) {
                     std::memmove(d, s, size_t(n) * 3);
                   });
}

void CopyBitmap24Whole(const TBitmap& Src, TBitmap& Dst) {
  CopyBitmap24Rect(Src, WholeImageRect, Dst, 0, 0, WholeImageRect);
}

void CopyBitmap24At(const TBitmap& Src, TBitmap& Dst, int X, int Y) {
  CopyBitmap24Rect(Src, WholeImageRect, Dst, X, Y, WholeImageRect);
}

void MergeBitmap24(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                   TRect DstRect, int Percent) {
  if (Percent >= 100) return CopyBitmap24Rect(Src, SrcRect, Dst, X, Y, DstRect);
  if (Percent <= 0) return;
  TPlacement p;
  if (!PlaceChecked(Src, SrcRect, Dst, X, Y, DstRect, p)) return;
  ForEachPlacedRow(Src, nullptr, Dst, p,
                   [Percent](TScratch&, uint8_t* d, const uint8_t* s, const uint8_t*, int, int n) {
                     BlendBytesPercent(d, s, size_t(n) * 3, Percent);
                   });
}

void CopyBitmap24Masked(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                        TRect DstRect, const TBitmap* Mask) {
  if (!Mask || Mask->Empty()) return CopyBitmap24Rect(Src, SrcRect, Dst, X, Y, DstRect);
  MergeMaskedWeighted(Src, SrcRect, Dst, X, Y, DstRect, *Mask, MaskWeights(100));
}

void MergeBitmap24Masked(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                         TRect DstRect, int Percent, const TBitmap* Mask) {
  if (!Mask || Mask->Empty()) return MergeBitmap24(Src, SrcRect, Dst, X, Y, DstRect, Percent);
  if (Percent < 1) return;
  MergeMaskedWeighted(Src, SrcRect, Dst, X, Y, DstRect, *Mask,
                      MaskWeights(std::min(Percent, 100)));
}

void MergeBitmap24ColorKey(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                           TRect DstRect, int Percent, TColor KeyColor, int Tolerance) {
  if (KeyColor == clNone) return MergeBitmap24(Src, SrcRect, Dst, X, Y, DstRect, Percent);
  if (Percent <= 0) return;
  const int percent = std::min(Percent, 100);
  const TPixel24 key = ColorToPixel24(KeyColor);
  TPlacement p;
  if (!PlaceChecked(Src, SrcRect, Dst, X, Y, DstRect, p)) return;
  ForEachPlacedRow(Src, nullptr, Dst, p,
                   [&](TScratch& scratch, uint8_t* d, const uint8_t* s, const uint8_t*, int,
                       int n) {
                     const size_t bytes = size_t(n) * 3;
                     uint8_t* w = scratch.Row(0, bytes);
                     KeyWeights(s, n, key, Tolerance, percent, w);
                     BlendBytesWeighted<100>(d, s, w, bytes);
                   });
}

void PaintColorThroughMask(const TBitmap& Mask, TRect SrcRect, TBitmap& Dst, int X, int Y,
                           TRect DstRect, TColor Color, int Percent) {
  if (Percent <= 0) return;
  PaintColorWeighted(Mask, SrcRect, Dst, X, Y, DstRect, Color,
                     MaskWeights(std::min(Percent, 100)));
}

void PaintPatternThroughMask(const TBitmap& Mask, TRect SrcRect, TBitmap& Dst, int X, int Y,
                             TRect DstRect, const TBitmap& Pattern, int Percent) {
  if (Percent <= 0 || !Is24(Pattern) || Pattern.Empty()) return;
  TPlacement p;
  if (!PlaceChecked(Mask, SrcRect, Dst, X, Y, DstRect, p)) return;
  TBitmap patternCopy;
  const TBitmap& pattern = Unaliased(Pattern, Dst, patternCopy);
  const TWeightRule rule = MaskWeights(std::min(Percent, 100));
  // The pattern is anchored on the top-left of the painted rectangle.
  ForEachPlacedRow(Mask, nullptr, Dst, p,
                   [&](TScratch& scratch, uint8_t* d, const uint8_t* m, const uint8_t*, int row,
                       int n) {
                     const size_t bytes = size_t(n) * 3;
                     uint8_t* tile = scratch.Row(0, bytes);
                     uint8_t* w = scratch.Row(1, bytes);
                     TileRow(pattern.ScanLine(row % pattern.Height()), pattern.Width(), 0, n, tile);
                     ExpandWeights(m, n, rule, w);
                     BlendBytesWeighted<255>(d, tile, w, bytes);
                   });
}

void PaintColorWhereMaskInRange(const TBitmap& Mask, TRect SrcRect, TBitmap& Dst, int X,
                                int Y, TRect DstRect, TColor Color, int Low, int High) {
  if (Low > High) return;
  TPlacement p;
  if (!PlaceChecked(Mask, SrcRect, Dst, X, Y, DstRect, p)) return;
  const TPixel24 c = ColorToPixel24(Color);
  ForEachPlacedRow(Mask, nullptr, Dst, p,
                   [&](TScratch&, uint8_t* d, const uint8_t* m, const uint8_t*, int, int n) {
                     for (int i = 0; i < n; ++i, d += 3, m += 3)
                       if (m[0] >= Low && m[0] <= High) std::memcpy(d, &c, 3);
                   });
}

void PaintColorThroughAlpha(const TBitmap& Alpha, TRect SrcRect, TBitmap& Dst, int X, int Y,
                            TRect DstRect, TColor Color, int Percent) {
  if (Percent <= 0) return;
  PaintColorWeighted(Alpha, SrcRect, Dst, X, Y, DstRect, Color, {std::min(Percent, 100), false});
}

// ---------------------------------------------------------------------------
// Tiled region routines.

void TileBitmap24(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY, TRect Rect) {
  TTiling t;
  if (!PlaceTiling(Pattern, Dst, OriginX, OriginY, Rect, t)) return;
  TBitmap patternCopy;
  const TBitmap& pattern = Unaliased(Pattern, Dst, patternCopy);
  ForEachTiledRow(t, pattern.Height(), Dst, [&](TScratch&, uint8_t* d, int row, int n) {
    TileRow(pattern.ScanLine(row), pattern.Width(), t.col, n, d);
  });
}

void MergeTileBitmap24(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY,
                       TRect Rect, int Percent) {
  if (Percent >= 100) return TileBitmap24(Pattern, Dst, OriginX, OriginY, Rect);
  if (Percent <= 0) return;
  TTiling t;
  if (!PlaceTiling(Pattern, Dst, OriginX, OriginY, Rect, t)) return;
  TBitmap patternCopy;
  const TBitmap& pattern = Unaliased(Pattern, Dst, patternCopy);
  ForEachTiledRow(t, pattern.Height(), Dst, [&](TScratch& scratch, uint8_t* d, int row, int n) {
    const size_t bytes = size_t(n) * 3;
    uint8_t* tile = scratch.Row(0, bytes);
    TileRow(pattern.ScanLine(row), pattern.Width(), t.col, n, tile);
    BlendBytesPercent(d, tile, bytes, Percent);
  });
}

void MergeTileBitmap24Masked(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY,
                             TRect Rect, int Percent, const TBitmap* PatternMask) {
  if (!PatternMask || PatternMask->Empty())
    return MergeTileBitmap24(Pattern, Dst, OriginX, OriginY, Rect, Percent);
  if (Percent <= 0) return;
  TTiling t;
  if (!PlaceTiling(Pattern, Dst, OriginX, OriginY, Rect, t)) return;
  const int pw = Pattern.Width(), ph = Pattern.Height();
  if (!Is24(*PatternMask) || PatternMask->Width() < pw || PatternMask->Height() < ph) return;
  TBitmap patternCopy, maskCopy;
  const TBitmap& pattern = Unaliased(Pattern, Dst, patternCopy);
  const TBitmap& mask = Unaliased(*PatternMask, Dst, maskCopy);
  const TWeightRule rule = MaskWeights(std::min(Percent, 100));
  ForEachTiledRow(t, ph, Dst, [&](TScratch& scratch, uint8_t* d, int row, int n) {
    const size_t bytes = size_t(n) * 3;
    uint8_t* tile = scratch.Row(0, bytes);
    uint8_t* tileMask = scratch.Row(1, bytes);
    uint8_t* w = scratch.Row(2, bytes);
    TileRow(pattern.ScanLine(row), pw, t.col, n, tile);
    TileRow(mask.ScanLine(row), pw, t.col, n, tileMask);
    ExpandWeights(tileMask, n, rule, w);
    BlendBytesWeighted<255>(d, tile, w, bytes);
  });
}

void MergeTileBitmap24ColorKey(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY,
                               TRect Rect, int Percent, TColor KeyColor, int Tolerance) {
  if (KeyColor == clNone) return MergeTileBitmap24(Pattern, Dst, OriginX, OriginY, Rect, Percent);
  if (Percent <= 0) return;
  TTiling t;
  if (!PlaceTiling(Pattern, Dst, OriginX, OriginY, Rect, t)) return;
  TBitmap patternCopy;
  const TBitmap& pattern = Unaliased(Pattern, Dst, patternCopy);
  const int percent = std::min(Percent, 100), tolerance = std::max(Tolerance, 0);
  const TPixel24 key = ColorToPixel24(KeyColor);
  ForEachTiledRow(t, pattern.Height(), Dst, [&](TScratch& scratch, uint8_t* d, int row, int n) {
    const size_t bytes = size_t(n) * 3;
    uint8_t* tile = scratch.Row(0, bytes);
    uint8_t* w = scratch.Row(1, bytes);
    TileRow(pattern.ScanLine(row), pattern.Width(), t.col, n, tile);
    KeyWeights(tile, n, key, tolerance, percent, w);
    BlendBytesWeighted<100>(d, tile, w, bytes);
  });
}

// ---------------------------------------------------------------------------
// Bitmap set-up.

void AssignBitmap24(const TBitmap& Src, TBitmap& Dst) {
  if (!Is24(Src) || &Src == &Dst) return;
  const int w = Src.Width(), h = Src.Height();
  if (!Is24(Dst) || Dst.Width() != w || Dst.Height() != h) {
    Dst.Clear();
    Dst.SetPixelFormat(TPixelFormat::pf24bit);
    Dst.SetSize(w, h);
  }
  const size_t bytes = size_t(w) * 3;
  for (int y = 0; y < h; ++y) std::memcpy(Dst.ScanLine(y), Src.ScanLine(y), bytes);
  // Keep the automatic mode (bottom-left pixel) rather than freezing its
  // current colour.
  Dst.SetTransparentColor(Src.TransparentColorIsAuto() ? clDefault : Src.TransparentColor());
  Dst.SetTransparent(Src.Transparent());
}

void NewBitmap24(TBitmap& Bitmap, int Width, int Height, TColor Color) {
  Bitmap.Clear();
  Bitmap.SetTransparent(false);
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.Canvas().Brush.Color = Color;
  if (int64_t(std::max(Width, 0)) * std::max(Height, 0) < (int64_t(1) << 20)) {
    Bitmap.SetSize(Width, Height);
    return;
  }
  // A photo-sized bitmap: its rows (the same bytes SetSize writes, padding
  // zero) are filled on the pool, which also spreads the first touch of its
  // fresh memory over the threads.
  const TColor rgb = ColorToRGB(Bitmap.Canvas().Brush.Color);
  Bitmap.SetSizeUnfilled(Width, Height);
  const size_t stride = static_cast<size_t>(Bitmap.Stride());
  std::vector<uint8_t> pattern(stride, 0);
  for (int x = 0; x < Width; ++x) {
    pattern[3 * size_t(x)] = static_cast<uint8_t>(GetBValue(rgb));
    pattern[3 * size_t(x) + 1] = static_cast<uint8_t>(GetGValue(rgb));
    pattern[3 * size_t(x) + 2] = static_cast<uint8_t>(GetRValue(rgb));
  }
  ParallelRows(0, Height, MinRowsPerBand(Width), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) std::memcpy(Bitmap.ScanLine(y), pattern.data(), stride);
  });
  Bitmap.Changed();
}
