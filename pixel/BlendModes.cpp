#include "pixel/BlendModes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <vector>

#include "pixel/BlendRows.h"
#include "pixel/RectUtils.h"
#include "pixel/RegionChecks.h"
#include "pixel/StretchCopy.h"
#include "pixel/ThreadPool.h"
#include "pixel/Transformation.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

using namespace blend_detail;
using namespace region_checks;

const char* const BlendModeNames[BlendModeCount] = {
    "Normal", "Diffusion", "Minimum", "Maximum", "Superposition", "Différence",
    "Produit", "Incrustation", "Teinte", "Saturation", "Luminosité", "Couleur"};

namespace {

// The current blend function, as an index 0..11. Region routines select
// it too but run on their own copy of the mode, so compositions running in
// bands on several threads never read another's choice.
std::atomic<int> gBlendMode{0};

int ModeIndex(int Mode) {
  const int m = Mode & 0x7F;
  return m < BlendModeCount ? m : 0;
}

// The four members of a blend: no mask at 100 %, no mask with an opacity,
// a mask at 100 %, a mask with an opacity.
enum class TMember { Full, Opacity, Masked, OpacityMasked };

template <TMember K>
using TMemberTag = std::integral_constant<TMember, K>;

template <class Fn>
decltype(auto) WithMember(bool masked, int opacity, Fn&& fn) {
  if (!masked) return opacity >= 100 ? fn(TMemberTag<TMember::Full>{}) : fn(TMemberTag<TMember::Opacity>{});
  return opacity >= 100 ? fn(TMemberTag<TMember::Masked>{}) : fn(TMemberTag<TMember::OpacityMasked>{});
}

// One pixel of member K. SkipClear: a mask value of 255 leaves the pixel
// without calling the function at all (so "Diffusion" does not draw).
template <class F, TMember K, bool SkipClear>
inline void ApplyMember(TPixel24& d, const TPixel24& s, int m, int opacity) {
  if constexpr (K == TMember::Full) {
    Pixel<F>(d, s);
  } else if constexpr (K == TMember::Opacity) {
    PixelOpacity<F>(d, opacity, s);
  } else {
    if (SkipClear && m == 255) return;
    if constexpr (K == TMember::Masked) PixelMasked<F>(d, m, s);
    else PixelOpacityMasked<F>(d, opacity, m, s);
  }
}

// Where the pixels of a source (and its mask) are read: Src itself, or a
// copy of the region read when Src or the mask is the destination. Origin
// is the source coordinate of the image's pixel (0, 0).
struct TSourceView {
  const TBitmap* Image = nullptr;
  const TBitmap* Mask = nullptr;
  int OX = 0, OY = 0;
  TBitmap ImageCopy, MaskCopy;

  // Read is the source rectangle that will be read (within Src).
  TSourceView(const TBitmap& Src, const TBitmap* SrcMask, const TBitmap& Dst, const TRect& Read)
      : Image(&Src), Mask(SrcMask) {
    if (&Src != &Dst && SrcMask != &Dst) return;
    ImageCopy = CopyRegion(Src, Read);
    Image = &ImageCopy;
    if (SrcMask) {
      MaskCopy = CopyRegion(*SrcMask, Read);
      Mask = &MaskCopy;
    }
    OX = Read.Left;
    OY = Read.Top;
  }
  TSourceView(const TSourceView&) = delete;
  TSourceView& operator=(const TSourceView&) = delete;
};

// The clipped source rectangle and the destination rectangle of a placed
// blend, or false when nothing is to be done.
bool ClipPlaced(const TBitmap& Src, TRect& SrcRect, const TBitmap& Dst, int X, int Y, TRect& DstRect) {
  if (!ClipRectToGraphic(SrcRect, Src) || !ClipRectToGraphic(DstRect, Dst)) return false;
  return IntersectRect(DstRect, DstRect, PlacedRect(X, Y, SrcRect.Width(), SrcRect.Height()));
}

// ---- Rows through the row forms (every mode but "Diffusion"): the
// function's results for a block of pixels, then mixed in by the member's
// weights, with the per-pixel operations' arithmetic.

constexpr int kRowBlock = 256;

template <TMember K>
void ApplyRowBlock(uint8_t* d, const uint8_t* r, const uint8_t* m, int n, int opacity, uint8_t* w) {
  const int bytes = 3 * n;
  if constexpr (K == TMember::Full) {
    std::memcpy(d, r, size_t(bytes));
  } else if constexpr (K == TMember::Opacity) {
    blend_rows::MixRow100(d, r, opacity, bytes);
  } else {
    // A mask value of 255 weighs 0 and leaves the pixel as it is.
    blend_rows::MaskWeightRow(m, K == TMember::Masked ? 100 : opacity, w, n);
    blend_rows::MixRow255(d, r, w, bytes);
  }
}

// n pixels of d from the source row s (and mask row m) by mode.
template <TMember K>
void BlendRowByBlocks(int mode, uint8_t* d, const uint8_t* s, const uint8_t* m, int n, int opacity) {
  uint8_t r[3 * kRowBlock], w[3 * kRowBlock];
  for (int i = 0; i < n; i += kRowBlock) {
    const int c = std::min(kRowBlock, n - i);
    const size_t at = 3 * size_t(i);
    // "Normal"'s result is the source itself.
    if (mode != 0) blend_rows::ResultRow(mode, s + at, d + at, r, c);
    ApplyRowBlock<K>(d + at, mode != 0 ? r : s + at, m ? m + at : nullptr, c, opacity, w);
  }
}

// ---- BlendBitmap: each destination pixel reads the source at a fixed offset.

template <TMember K>
void BlendPlacedRows(int mode, const TSourceView& v, int dx, int dy, TBitmap& Dst, const TRect& R, int opacity) {
  const int n = R.Width();
  const int sx0 = R.Left + dx - v.OX;
  constexpr bool masked = K == TMember::Masked || K == TMember::OpacityMasked;
  ParallelRows(R.Top, R.Bottom, std::max(1, kPixelsPerBand / std::max(1, n)), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int sy = y + dy - v.OY;
      const uint8_t* s = v.Image->ScanLine(sy) + 3 * int64_t(sx0);
      const uint8_t* m = masked ? v.Mask->ScanLine(sy) + 3 * int64_t(sx0) : nullptr;
      BlendRowByBlocks<K>(mode, Dst.ScanLine(y) + 3 * int64_t(R.Left), s, m, n, opacity);
    }
  });
}

template <class F, TMember K>
void BlendPlaced(const TSourceView& v, int dx, int dy, TBitmap& Dst, const TRect& R, int opacity) {
  const int n = R.Width();
  const int sx0 = R.Left + dx - v.OX;
  RunRows<F>(R.Top, R.Bottom, n, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int sy = y + dy - v.OY;
      const auto* s = reinterpret_cast<const TPixel24*>(v.Image->ScanLine(sy)) + sx0;
      auto* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + R.Left;
      if constexpr (K == TMember::Full || K == TMember::Opacity) {
        for (int i = 0; i < n; ++i) ApplyMember<F, K, true>(d[i], s[i], 0, opacity);
      } else {
        const uint8_t* m = v.Mask->ScanLine(sy) + 3 * int64_t(sx0);
        for (int i = 0; i < n; ++i) ApplyMember<F, K, true>(d[i], s[i], m[3 * i], opacity);
      }
    }
  });
}

// ---- BlendBitmapStretched: column and row index tables, nearest neighbour.

// The row forms on the source pixels and mask bytes gathered by the column
// table, block by block.
template <TMember K>
void BlendIndexedRows(int mode, const TSourceView& v, const std::vector<int>& cols, const std::vector<int>& rows,
                      TBitmap& Dst, const TRect& R, int opacity) {
  const int n = R.Width();
  constexpr bool masked = K == TMember::Masked || K == TMember::OpacityMasked;
  ParallelRows(R.Top, R.Bottom, std::max(1, kPixelsPerBand / std::max(1, n)), [&](int y0, int y1) {
    uint8_t s[3 * kRowBlock], m[3 * kRowBlock], r[3 * kRowBlock], w[3 * kRowBlock];
    for (int y = y0; y < y1; ++y) {
      const int sy = rows[size_t(y - R.Top)];
      const uint8_t* srcRow = v.Image->ScanLine(sy);
      const uint8_t* maskRow = masked ? v.Mask->ScanLine(sy) : nullptr;
      uint8_t* d = Dst.ScanLine(y) + 3 * int64_t(R.Left);
      for (int i = 0; i < n; i += kRowBlock) {
        const int c = std::min(kRowBlock, n - i);
        for (int k = 0; k < c; ++k) {
          const int u = cols[size_t(i + k)];
          std::memcpy(s + 3 * k, srcRow + 3 * int64_t(u), 3);
          if (masked) m[3 * k] = maskRow[3 * int64_t(u)];
        }
        uint8_t* dd = d + 3 * size_t(i);
        blend_rows::ResultRow(mode, s, dd, r, c);
        ApplyRowBlock<K>(dd, r, m, c, opacity, w);
      }
    }
  });
}

template <class F, TMember K>
void BlendIndexed(const TSourceView& v, const std::vector<int>& cols, const std::vector<int>& rows,
                  TBitmap& Dst, const TRect& R, int opacity) {
  const int n = R.Width();
  RunRows<F>(R.Top, R.Bottom, n, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int sy = rows[size_t(y - R.Top)];
      const auto* s = reinterpret_cast<const TPixel24*>(v.Image->ScanLine(sy));
      const uint8_t* m = K == TMember::Masked || K == TMember::OpacityMasked ? v.Mask->ScanLine(sy) : nullptr;
      auto* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + R.Left;
      for (int i = 0; i < n; ++i) {
        const int u = cols[size_t(i)];
        ApplyMember<F, K, true>(d[i], s[u], m ? m[3 * u] : 0, opacity);
      }
    }
  });
}

// ---- BlendBitmapTransformed: every pixel mapped back on its own.

// The affine and projective reverse mappings with the prepared matrix (the
// formulas of their ReverseTransform, without a virtual call per pixel),
// and any other transformation through its own method.
struct TAffineMap {
  TMatrix3 M;
  void operator()(int X, int Y, double& U, double& V) const {
    const double x = X, y = Y;
    U = x * M[0][0] + y * M[1][0] + M[2][0];
    V = x * M[0][1] + y * M[1][1] + M[2][1];
  }
};
struct TProjectiveMap {
  TMatrix3 M;
  void operator()(int X, int Y, double& U, double& V) const { ProjectivePoint(M, X, Y, U, V); }
};
struct TVirtualMap {
  const TTransformation* T;
  void operator()(int X, int Y, double& U, double& V) const { T->ReverseTransform(X, Y, U, V); }
};

template <class F, TMember K, class Map>
void BlendMapped(const TSourceView& v, const TRect& SR, const Map& map, const std::vector<int>& colArg,
                 const std::vector<int>& rowArg, TBitmap& Dst, const TRect& R, int opacity) {
  const int n = R.Width();
  constexpr bool masked = K == TMember::Masked || K == TMember::OpacityMasked;
  RunRows<F>(R.Top, R.Bottom, n, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int yArg = rowArg[size_t(y - R.Top)];
      auto* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + R.Left;
      for (int i = 0; i < n; ++i) {
        double U, V;
        map(colArg[size_t(i)], yArg, U, V);
        const int64_t u = Round(U), w = Round(V);
        if (u < SR.Left || u >= SR.Right || w < SR.Top || w >= SR.Bottom) continue;
        const int sx = int(u) - v.OX, sy = int(w) - v.OY;
        const TPixel24& s = reinterpret_cast<const TPixel24*>(v.Image->ScanLine(sy))[sx];
        const int m = masked ? v.Mask->ScanLine(sy)[3 * sx] : 0;
        // A mask value of 255 still goes through the pixel operation here,
        // where it changes nothing.
        ApplyMember<F, K, false>(d[i], s, m, opacity);
      }
    }
  });
}

// ---- Colour fills.

enum class TFill { Full, Opacity, Extrapolate };

template <class F, TFill K>
void FillRows(TBitmap& Bitmap, const TRect& R, int percent, const TPixel24& c) {
  const int n = R.Width();
  RunRows<F>(R.Top, R.Bottom, n, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      auto* d = reinterpret_cast<TPixel24*>(Bitmap.ScanLine(y)) + R.Left;
      for (int i = 0; i < n; ++i) {
        if constexpr (K == TFill::Full) Pixel<F>(d[i], c);
        else if constexpr (K == TFill::Opacity) PixelOpacity<F>(d[i], percent, c);
        else PixelExtrapolate<F>(d[i], c, percent);
      }
    }
  });
}

// The row forms for one colour, at full strength or mixed by a percentage.
template <TFill K>
void FillRowsByBlocks(int mode, TBitmap& Bitmap, const TRect& R, int percent, const TPixel24& c) {
  const int n = R.Width();
  blend_rows::TOneSource source;
  blend_rows::PrepareOneSource(source, mode, c);
  ParallelRows(R.Top, R.Bottom, std::max(1, kPixelsPerBand / std::max(1, n)), [&](int y0, int y1) {
    uint8_t r[3 * kRowBlock];
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(y) + 3 * int64_t(R.Left);
      for (int i = 0; i < n; i += kRowBlock) {
        const int k = std::min(kRowBlock, n - i);
        uint8_t* dd = d + 3 * size_t(i);
        blend_rows::ResultRowOneSource(source, dd, r, k);
        if constexpr (K == TFill::Full) std::memcpy(dd, r, 3 * size_t(k));
        else blend_rows::MixRow100(dd, r, percent, 3 * k);
      }
    }
  });
}

template <TFill K>
void FillByMode(int mode, TBitmap& Bitmap, TRect Rect, int percent, const TPixel24& c) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  if constexpr (K != TFill::Extrapolate) {
    if (blend_rows::HasRowForm(mode)) {
      FillRowsByBlocks<K>(mode, Bitmap, Rect, percent, c);
      return;
    }
  }
  WithBlendMode(mode, [&](auto f) { FillRows<decltype(f), K>(Bitmap, Rect, percent, c); });
}

}  // namespace

// ---- Mode selection and pixel operations -------------------------------------

void SelectBlendMode(int Mode) { gBlendMode.store(ModeIndex(Mode), std::memory_order_relaxed); }

int CurrentBlendMode() { return gBlendMode.load(std::memory_order_relaxed); }

TPixel24 BlendModeResult(const TPixel24& S, const TPixel24& D) {
  return WithBlendMode(CurrentBlendMode(), [&](auto f) { return decltype(f)::Blend(S, D); });
}

void BlendModePixel(TPixel24& D, const TPixel24& S) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { Pixel<decltype(f)>(D, S); });
}
void BlendModePixelOpacity(TPixel24& D, int Percent, const TPixel24& S) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { PixelOpacity<decltype(f)>(D, Percent, S); });
}
void BlendModePixelMasked(TPixel24& D, int M, const TPixel24& S) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { PixelMasked<decltype(f)>(D, M, S); });
}
void BlendModePixelOpacityMasked(TPixel24& D, int Percent, int M, const TPixel24& S) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { PixelOpacityMasked<decltype(f)>(D, Percent, M, S); });
}
void BlendModePixelAlpha(TPixel24& D, int A, const TPixel24& S) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { PixelAlpha<decltype(f)>(D, A, S); });
}
void BlendModePixelExtrapolate(TPixel24& D, const TPixel24& S, int Percent) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { PixelExtrapolate<decltype(f)>(D, S, Percent); });
}
void BlendModePixelExtrapolate255(TPixel24& D, const TPixel24& S, int A) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { PixelExtrapolate255<decltype(f)>(D, S, A); });
}

// ---- Bitmaps ------------------------------------------------------------------

void BlendBitmap(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y, TRect DstRect,
                 int Opacity, const TBitmap* Mask, int Mode) {
  if (Opacity <= 0) return;
  if (Opacity > 100) Opacity = 100;
  if (!Is24(Src) || !Is24(Dst)) return;
  if (!ClipPlaced(Src, SrcRect, Dst, X, Y, DstRect)) return;
  SelectBlendMode(Mode);
  const int mode = ModeIndex(Mode);
  if (!Given(Mask)) Mask = nullptr;
  const int dx = SrcRect.Left - X, dy = SrcRect.Top - Y;
  TRect read = DstRect;
  OffsetRect(read, dx, dy);
  if (Mask && (!Is24(*Mask) || !Covers(*Mask, read))) return;

  // "Normal" is the plain region blends, pixel for pixel (same clipping,
  // same formulas), which have vectorised rows.
  // "Normal" without a mask is the plain region copies and merges of
  // Pixel24.h (the same formulas); with a mask, the row forms' AVX2 weights.
  if (mode == 0 && !Mask) {
    if (Opacity == 100) CopyBitmap24Rect(Src, SrcRect, Dst, X, Y, DstRect);
    else MergeBitmap24(Src, SrcRect, Dst, X, Y, DstRect, Opacity);
    return;
  }
  const TSourceView view(Src, Mask, Dst, read);
  if (blend_rows::HasRowForm(mode)) {
    WithMember(Mask != nullptr, Opacity, [&](auto k) {
      BlendPlacedRows<decltype(k)::value>(mode, view, dx, dy, Dst, DstRect, Opacity);
    });
    return;
  }
  WithBlendMode(mode, [&](auto f) {
    WithMember(Mask != nullptr, Opacity, [&](auto k) {
      BlendPlaced<decltype(f), decltype(k)::value>(view, dx, dy, Dst, DstRect, Opacity);
    });
  });
}

void BlendBitmapStretched(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                          TRect ClipRect, int Mode, int Opacity, const TBitmap* Mask) {
  if (Opacity <= 0) return;
  if (Opacity > 100) Opacity = 100;
  if (!Is24(Src) || !Is24(Dst)) return;
  if (!ClipRectToGraphic(SrcRect, Src) || DstRect.IsEmpty() || !ClipRectToGraphic(ClipRect, Dst)) return;
  SelectBlendMode(Mode);
  const int mode = ModeIndex(Mode);

  const int64_t dstW = int64_t(DstRect.Right) - DstRect.Left, dstH = int64_t(DstRect.Bottom) - DstRect.Top;
  if (dstW == SrcRect.Width() && dstH == SrcRect.Height()) {
    BlendBitmap(Src, SrcRect, Dst, DstRect.Left, DstRect.Top, ClipRect, Opacity, Mask, Mode);
    return;
  }

  if (!IntersectRect(ClipRect, ClipRect, DstRect)) return;
  if (!Given(Mask)) Mask = nullptr;
  const long double fx = static_cast<long double>(dstW) / SrcRect.Width();
  const long double fy = static_cast<long double>(dstH) / SrcRect.Height();
  // The source column depends on x alone and the row on y alone.
  std::vector<int> cols(size_t(ClipRect.Width())), rows(size_t(ClipRect.Height()));
  for (int x = ClipRect.Left; x < ClipRect.Right; ++x)
    cols[size_t(x - ClipRect.Left)] = StretchNearestIndex(x, DstRect.Left, fx, SrcRect.Left, SrcRect.Right);
  for (int y = ClipRect.Top; y < ClipRect.Bottom; ++y)
    rows[size_t(y - ClipRect.Top)] = StretchNearestIndex(y, DstRect.Top, fy, SrcRect.Top, SrcRect.Bottom);
  // Both tables grow with the index, so their ends bound what is read.
  const TRect read{cols.front(), rows.front(), cols.back() + 1, rows.back() + 1};
  if (Mask && (!Is24(*Mask) || !Covers(*Mask, read))) return;

  const TSourceView view(Src, Mask, Dst, read);
  for (int& u : cols) u -= view.OX;
  for (int& v : rows) v -= view.OY;
  if (blend_rows::HasRowForm(mode)) {
    WithMember(Mask != nullptr, Opacity, [&](auto k) {
      BlendIndexedRows<decltype(k)::value>(mode, view, cols, rows, Dst, ClipRect, Opacity);
    });
    return;
  }
  WithBlendMode(mode, [&](auto f) {
    WithMember(Mask != nullptr, Opacity, [&](auto k) {
      BlendIndexed<decltype(f), decltype(k)::value>(view, cols, rows, Dst, ClipRect, Opacity);
    });
  });
}

void BlendBitmapTransformed(const TBitmap& Src, TBitmap& Dst, TRect DstRect, int Mode, int Opacity,
                            const TBitmap* Mask, TTransformation& Transformation, TRect ClipRect) {
  if (Opacity < 1) return;
  if (Opacity > 100) Opacity = 100;
  if (!Is24(Src) || !Is24(Dst)) return;
  if (Transformation.SourceRect.IsEmpty() || DstRect.IsEmpty() || !ClipRectToGraphic(ClipRect, Dst)) return;
  Transformation.PrepareTransform();
  SelectBlendMode(Mode);
  const int mode = ModeIndex(Mode);

  TRect bounds;
  Transformation.GetTransformedBounds(bounds);
  // The stretched shortcut draws the source rectangle upright: only right
  // when corner 0 stays the top-left, not for a mirror or the half turn.
  std::array<TPoint, 4> corners;
  Transformation.GetTransformedCorners(corners);
  if (corners[0] == bounds.TopLeft() &&
      (Transformation.IsAxisAlignedSameSize() || Transformation.IsAxisAligned())) {
    BlendBitmapStretched(Src, Transformation.SourceRect, Dst, DstRect, ClipRect, Mode, Opacity, Mask);
    return;
  }

  // Degenerate bounds show nothing (and would divide by zero below).
  if (bounds.IsEmpty()) return;
  TRect R;
  if (!IntersectRect(R, ClipRect, DstRect)) return;
  // Only pixels of Src can be read, whatever the source rectangle claims.
  TRect SR = Transformation.SourceRect;
  if (!ClipRectToGraphic(SR, Src)) return;
  if (!Given(Mask)) Mask = nullptr;
  if (Mask && (!Is24(*Mask) || !Covers(*Mask, SR))) return;

  const long double sx = static_cast<long double>(int64_t(DstRect.Right) - DstRect.Left) /
                         (int64_t(bounds.Right) - bounds.Left);
  const long double sy = static_cast<long double>(int64_t(DstRect.Bottom) - DstRect.Top) /
                         (int64_t(bounds.Bottom) - bounds.Top);
  // Rounded values are held within 2^62 so the differences below cannot
  // overflow, whatever the rectangles.
  auto round = [](long double v) { return std::clamp<int64_t>(Round(v), -(int64_t(1) << 62), int64_t(1) << 62); };
  const int64_t ox = round(DstRect.Left / sx) - bounds.Left;
  const int64_t oy = round(DstRect.Top / sy) - bounds.Top;
  // The point handed to ReverseTransform: its X depends on x alone, its Y
  // on y alone.
  std::vector<int> colArg(size_t(R.Width())), rowArg(size_t(R.Height()));
  for (int x = R.Left; x < R.Right; ++x) colArg[size_t(x - R.Left)] = ClampToInt32(round(x / sx) - ox);
  for (int y = R.Top; y < R.Bottom; ++y) rowArg[size_t(y - R.Top)] = ClampToInt32(round(y / sy) - oy);

  const TSourceView view(Src, Mask, Dst, SR);
  auto run = [&](const auto& map) {
    WithBlendMode(mode, [&](auto f) {
      WithMember(Mask != nullptr, Opacity, [&](auto k) {
        BlendMapped<decltype(f), decltype(k)::value>(view, SR, map, colArg, rowArg, Dst, R, Opacity);
      });
    });
  };
  if (const auto* a = dynamic_cast<const TAffineTransformation*>(&Transformation)) run(TAffineMap{a->Inverse});
  else if (const auto* p = dynamic_cast<const TProjectiveTransformation*>(&Transformation))
    run(TProjectiveMap{p->Reverse});
  else run(TVirtualMap{&Transformation});
}

// ---- Colour fills -----------------------------------------------------------------

void FillRectBlend(TBitmap& Bitmap, TRect Rect, uint32_t Pixel) {
  FillByMode<TFill::Full>(CurrentBlendMode(), Bitmap, Rect, 100, UnpackPixel24(Pixel));
}

void FillRectBlendExtrapolate(TBitmap& Bitmap, TRect Rect, int Percent, uint32_t Pixel) {
  FillByMode<TFill::Extrapolate>(CurrentBlendMode(), Bitmap, Rect, Percent, UnpackPixel24(Pixel));
}

void BlendRectWithColorMode(TColor Colour, int Percent, TBitmap& Bitmap, int Mode, TRect Rect) {
  if (Percent == 0) return;
  Percent = std::clamp(Percent, -100, 100);
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  SelectBlendMode(Mode);
  const int mode = ModeIndex(Mode);
  const TPixel24 c = ColorToPixel24(Colour);
  if (Percent == 100) FillByMode<TFill::Full>(mode, Bitmap, Rect, 100, c);
  else if (Percent < 0) FillByMode<TFill::Extrapolate>(mode, Bitmap, Rect, Percent, c);
  else FillByMode<TFill::Opacity>(mode, Bitmap, Rect, Percent, c);
}
