// Merges into a layer through the blend modes, negative merges, and the
// colour, stamp and pattern merges. Clipping and mask rules are those of
// MergeBitmapIntoLayer: rectangles clipped to their bitmaps, bitmaps that
// are not 24-bit and masks that do not cover what is read do nothing, and
// a source that is the layer or its mask is read as it was before the call.
#include <algorithm>
#include <cstring>

#include "pixel/BlendModes.h"
#include "pixel/LayerMerge.h"
#include "pixel/RectUtils.h"
#include "pixel/RegionChecks.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

using namespace blend_detail;
using namespace region_checks;

namespace {

// A bitmap the call reads, or a copy of it when the call also writes it.
struct TReadCopy {
  const TBitmap* Use = nullptr;
  TBitmap Copy;
  TReadCopy(const TBitmap* b, const TBitmap& Dst, const TBitmap* DstMask) : Use(b) {
    if (b && (b == &Dst || b == DstMask)) {
      Copy = *b;
      Use = &Copy;
    }
  }
};


// The layer's mask, when given, is 24-bit and covers R; answers the mask to
// use (nullptr for none) through Mask, false when the call must do nothing.
bool LayerMaskUsable(TBitmap*& DstMask, const TRect& R) {
  if (!Given(DstMask)) {
    DstMask = nullptr;
    return true;
  }
  return Is24(*DstMask) && Covers(*DstMask, R);
}

// ---- Pixel merges for one function type. -----------------------------------

template <class F>
void MergeBlend(TPixel24& D, uint8_t& M, int A, const TPixel24& C) {
  if (A <= 0) return;
  if (A > 255) A = 255;
  const int alpha = 255 - M;
  if (alpha == 0) {
    D = C;  // a transparent pixel takes the paint itself
    M = uint8_t(255 - A);
  } else if (alpha == 255) {
    PixelAlpha<F>(D, A, C);
  } else if (A == 255) {
    Pixel<F>(D, C);
    M = 0;
  } else {
    const int c = std::clamp(A + alpha - alpha * A / 255, 0, 255);
    M = uint8_t(255 - c);
    if (c > 0) PixelAlpha<F>(D, A * 255 / c, C);
  }
}

template <class F>
void MergeNegative(TPixel24& D, uint8_t& M, int A, const TPixel24& C) {
  if (A >= 0) return;
  if (A < -255) A = -255;
  const int alpha = 255 - M;
  if (alpha == 0) return;
  if (alpha == 255) {
    PixelExtrapolate255<F>(D, C, A);
  } else if (A == -255) {
    PixelExtrapolate255<F>(D, C, -255);
    M = 0;
  } else {
    // With A negative this lowers the alpha.
    const int c = std::clamp(A + alpha - alpha * A / 255, 0, 255);
    M = uint8_t(255 - c);
    if (c > 0) PixelExtrapolate255<F>(D, C, A * 255 / c);
  }
}

// The three kinds of pixel merge, each on a pixel of a mask bitmap (the
// value read from the first byte and, when the merge sets it, written to
// all three) or on a layer without a mask (the rule of an opaque pixel).
struct TNormalMerge {
  template <class F>
  static void Masked(TPixel24& D, uint8_t* M, int A, const TPixel24& C) {
    MergePixelIntoMaskedLayer(D, M, A, C);
  }
  template <class F>
  static void Opaque(TPixel24& D, int A, const TPixel24& C) {
    if (A > 0) BlendPixelWeight(D, A, C);
  }
};
struct TBlendMerge {
  template <class F>
  static void Masked(TPixel24& D, uint8_t* M, int A, const TPixel24& C) {
    if (A <= 0) return;
    uint8_t m = M[0];
    if (m == 0) {
      Opaque<F>(D, A, C);
      return;
    }
    MergeBlend<F>(D, m, A, C);
    M[0] = M[1] = M[2] = m;
  }
  template <class F>
  static void Opaque(TPixel24& D, int A, const TPixel24& C) {
    if (A > 0) PixelAlpha<F>(D, std::min(A, 255), C);
  }
};
struct TNegativeMerge {
  template <class F>
  static void Masked(TPixel24& D, uint8_t* M, int A, const TPixel24& C) {
    if (A >= 0) return;
    uint8_t m = M[0];
    if (m == 0) {
      Opaque<F>(D, A, C);
      return;
    }
    if (m == 255) return;  // nothing to push on a transparent pixel
    MergeNegative<F>(D, m, A, C);
    M[0] = M[1] = M[2] = m;
  }
  template <class F>
  static void Opaque(TPixel24& D, int A, const TPixel24& C) {
    if (A < 0) PixelExtrapolate255<F>(D, C, std::max(A, -255));
  }
};

// Rows of R of the layer: Pixel(x, y, d, maskPixel or nullptr) per pixel.
template <class F, class Fn>
void ForLayerPixels(TBitmap& Dst, TBitmap* DstMask, const TRect& R, Fn&& fn) {
  const int n = R.Width();
  RunRows<F>(R.Top, R.Bottom, n, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      auto* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + R.Left;
      uint8_t* dm = DstMask ? DstMask->ScanLine(y) + 3 * int64_t(R.Left) : nullptr;
      fn(y, d, dm, n);
    }
  });
}

// One colour over R with the same weight everywhere.
template <class Kind, class F>
void MergeColorRows(TBitmap& Dst, TBitmap* DstMask, const TRect& R, int w, const TPixel24& c) {
  ForLayerPixels<F>(Dst, DstMask, R, [&](int, TPixel24* d, uint8_t* dm, int n) {
    if (dm) {
      for (int i = 0; i < n; ++i) Kind::template Masked<F>(d[i], dm + 3 * i, w, c);
    } else {
      for (int i = 0; i < n; ++i) Kind::template Opaque<F>(d[i], w, c);
    }
  });
}

// a mod m taken into 0..m-1, in 64 bits so a far origin cannot overflow.
int WrapIndex(int64_t a, int m) {
  const int64_t r = a % m;
  return int(r < 0 ? r + m : r);
}

// A tiled grey bitmap read along a row: the byte at column Start and on,
// wrapping at the width.
struct TTiledRow {
  const uint8_t* Row;
  int Width;
  int Column;
  uint8_t Next() {
    const uint8_t v = Row[3 * Column];
    if (++Column == Width) Column = 0;
    return v;
  }
};

}  // namespace

// ---- Pixel merges ---------------------------------------------------------------

void MergePixelIntoLayerBlend(TPixel24& D, uint8_t& M, int A, const TPixel24& C) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { MergeBlend<decltype(f)>(D, M, A, C); });
}

void MergePixelIntoLayerNegative(TPixel24& D, uint8_t& M, int A, const TPixel24& C) {
  WithBlendMode(CurrentBlendMode(), [&](auto f) { MergeNegative<decltype(f)>(D, M, A, C); });
}

// ---- Region merges ----------------------------------------------------------------

void MergeBitmapIntoLayerBlend(const TBitmap& Src, const TBitmap* SrcMask, TRect SrcRect, int Mode,
                               TBitmap& Dst, TBitmap* DstMask, int X, int Y, TRect DstRect,
                               int Opacity) {
  if (Mode == 0) {
    MergeBitmapIntoLayer(Src, SrcMask, SrcRect, Dst, DstMask, X, Y, DstRect, Opacity);
    return;
  }
  if (Opacity <= 0 || !Is24(Src) || !Is24(Dst)) return;
  if (!Given(SrcMask)) SrcMask = nullptr;
  if (SrcMask && !Is24(*SrcMask)) return;
  if (!ClipRectToGraphic(SrcRect, Src) || !ClipRectToGraphic(DstRect, Dst)) return;
  if (!IntersectRect(DstRect, DstRect, PlacedRect(X, Y, SrcRect.Width(), SrcRect.Height()))) return;
  SelectBlendMode(Mode);
  if (!LayerMaskUsable(DstMask, DstRect)) return;
  const int dx = SrcRect.Left - X, dy = SrcRect.Top - Y;
  TRect read = DstRect;
  OffsetRect(read, dx, dy);
  if (SrcMask && !Covers(*SrcMask, read)) return;

  // Reading what this call writes would smear: read from copies instead.
  const TBitmap* src = &Src;
  const TBitmap* srcMask = SrcMask;
  TBitmap srcCopy, maskCopy;
  int ox = 0, oy = 0;
  if (&Src == &Dst || &Src == DstMask || (SrcMask && (SrcMask == &Dst || SrcMask == DstMask))) {
    srcCopy = CopyRegion(Src, read);
    src = &srcCopy;
    if (SrcMask) {
      maskCopy = CopyRegion(*SrcMask, read);
      srcMask = &maskCopy;
    }
    ox = read.Left;
    oy = read.Top;
  }

  const int w0 = std::min(Opacity, 100) * 255 / 100;
  WithBlendMode(Mode, [&](auto f) {
    using F = decltype(f);
    ForLayerPixels<F>(Dst, DstMask, DstRect, [&](int y, TPixel24* d, uint8_t* dm, int n) {
      const int sy = y + dy - oy, sx0 = DstRect.Left + dx - ox;
      const auto* s = reinterpret_cast<const TPixel24*>(src->ScanLine(sy)) + sx0;
      const uint8_t* sm = srcMask ? srcMask->ScanLine(sy) + 3 * int64_t(sx0) : nullptr;
      for (int i = 0; i < n; ++i) {
        const int w = sm ? w0 * (255 - sm[3 * i]) / 255 : w0;
        if (dm) TBlendMerge::Masked<F>(d[i], dm + 3 * i, w, s[i]);
        else TBlendMerge::Opaque<F>(d[i], w, s[i]);
      }
    });
  });
}

void MergeColorThroughMaskIntoLayer(const TBitmap& Stamp, TColor Colour, TRect StampRect, TBitmap& Dst,
                                    TBitmap* DstMask, int X, int Y, TRect DstRect, int Opacity,
                                    const TBitmap* Pattern) {
  if (Opacity <= 0 || !Is24(Stamp) || !Is24(Dst)) return;
  if (!Given(Pattern)) Pattern = nullptr;
  if (Pattern && !Is24(*Pattern)) return;
  if (!ClipRectToGraphic(StampRect, Stamp) || !ClipRectToGraphic(DstRect, Dst)) return;
  if (!IntersectRect(DstRect, DstRect, PlacedRect(X, Y, StampRect.Width(), StampRect.Height()))) return;
  if (!LayerMaskUsable(DstMask, DstRect)) return;
  const int dx = StampRect.Left - X, dy = StampRect.Top - Y;
  TRect read = DstRect;
  OffsetRect(read, dx, dy);

  const TBitmap* stamp = &Stamp;
  TBitmap stampCopy;
  int ox = 0, oy = 0;
  if (&Stamp == &Dst || &Stamp == DstMask) {
    stampCopy = CopyRegion(Stamp, read);
    stamp = &stampCopy;
    ox = read.Left;
    oy = read.Top;
  }
  const TReadCopy pattern(Pattern, Dst, DstMask);

  const TPixel24 c = ColorToPixel24(Colour);
  const int w0 = std::min(Opacity, 100) * 255 / 100;
  ForLayerPixels<TNormal>(Dst, DstMask, DstRect, [&](int y, TPixel24* d, uint8_t* dm, int n) {
    const int sx0 = DstRect.Left + dx - ox;
    const uint8_t* st = stamp->ScanLine(y + dy - oy) + 3 * int64_t(sx0);
    TTiledRow pat{};
    if (pattern.Use) {
      const TBitmap& p = *pattern.Use;
      pat = {p.ScanLine(y % p.Height()), p.Width(), DstRect.Left % p.Width()};
    }
    for (int i = 0; i < n; ++i) {
      int w = w0 * (255 - st[3 * i]) / 255;
      if (pattern.Use) w = w * (255 - pat.Next()) / 255;
      if (dm) TNormalMerge::Masked<TNormal>(d[i], dm + 3 * i, w, c);
      else TNormalMerge::Opaque<TNormal>(d[i], w, c);
    }
  });
}

void MergeColorRectIntoLayer(TColor Colour, TBitmap& Dst, TBitmap* DstMask, int Opacity, TRect Rect) {
  if (Opacity == 0 || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  if (Opacity < 0) {
    MergeColorRectIntoLayerNegative(Colour, Dst, DstMask, Opacity, Rect);
    return;
  }
  if (!LayerMaskUsable(DstMask, Rect)) return;
  MergeColorRows<TNormalMerge, TNormal>(Dst, DstMask, Rect, std::min(Opacity, 100) * 255 / 100,
                                        ColorToPixel24(Colour));
}

void MergeColorRectIntoLayerBlend(TColor Colour, int Mode, TBitmap& Dst, int Opacity, TRect Rect,
                                  TBitmap* DstMask) {
  if (Opacity == 0 || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  if (Mode == 0) {
    MergeColorRectIntoLayer(Colour, Dst, DstMask, Opacity, Rect);
    return;
  }
  if (Opacity < 0) {
    MergeColorRectIntoLayerNegativeBlend(Colour, Mode, Dst, DstMask, Opacity, Rect);
    return;
  }
  SelectBlendMode(Mode);
  if (!LayerMaskUsable(DstMask, Rect)) return;
  const TPixel24 c = ColorToPixel24(Colour);
  const int w0 = std::min(Opacity, 100) * 255 / 100;
  WithBlendMode(Mode, [&](auto f) { MergeColorRows<TBlendMerge, decltype(f)>(Dst, DstMask, Rect, w0, c); });
}

void MergeColorRectIntoLayerNegative(TColor Colour, TBitmap& Dst, TBitmap* DstMask, int Opacity,
                                     TRect Rect) {
  MergeColorRectIntoLayerNegativeBlend(Colour, 0, Dst, DstMask, Opacity, Rect);
}

void MergeColorRectIntoLayerNegativeBlend(TColor Colour, int Mode, TBitmap& Dst, TBitmap* DstMask,
                                          int Opacity, TRect Rect) {
  SelectBlendMode(Mode);
  const int d = std::max(Opacity, -100) * 255 / 100;
  if (d >= 0 || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst) || !LayerMaskUsable(DstMask, Rect)) return;
  const TPixel24 c = ColorToPixel24(Colour);
  WithBlendMode(Mode, [&](auto f) { MergeColorRows<TNegativeMerge, decltype(f)>(Dst, DstMask, Rect, d, c); });
}

void MergePatternIntoLayer(const TBitmap& PatternImage, const TBitmap* PatternMask, TBitmap& Dst,
                           TBitmap* DstMask, int OriginX, int OriginY, TRect DstRect, int Opacity,
                           const TBitmap* SecondMask) {
  if (Opacity <= 0 || !Is24(PatternImage) || PatternImage.Empty() || !Is24(Dst)) return;
  if (!Given(PatternMask)) PatternMask = nullptr;
  if (!Given(SecondMask)) SecondMask = nullptr;
  // The pattern mask tiles with the pattern, so it must cover the pattern.
  if (PatternMask && (!Is24(*PatternMask) || !Covers(*PatternMask, GraphicRect(PatternImage)))) return;
  if (SecondMask && !Is24(*SecondMask)) return;
  if (!ClipRectToGraphic(DstRect, Dst) || !LayerMaskUsable(DstMask, DstRect)) return;

  const TReadCopy pattern(&PatternImage, Dst, DstMask), patternMask(PatternMask, Dst, DstMask),
      second(SecondMask, Dst, DstMask);
  const int pw = PatternImage.Width(), ph = PatternImage.Height();
  const int w0 = std::min(Opacity, 100) * 255 / 100;
  ForLayerPixels<TNormal>(Dst, DstMask, DstRect, [&](int y, TPixel24* d, uint8_t* dm, int n) {
    const int row = WrapIndex(int64_t(y) - OriginY, ph);
    int col = WrapIndex(int64_t(DstRect.Left) - OriginX, pw);
    const auto* p = reinterpret_cast<const TPixel24*>(pattern.Use->ScanLine(row));
    const uint8_t* pm = patternMask.Use ? patternMask.Use->ScanLine(row) : nullptr;
    TTiledRow sec{};
    if (second.Use) {
      const TBitmap& s = *second.Use;
      sec = {s.ScanLine(y % s.Height()), s.Width(), DstRect.Left % s.Width()};
    }
    for (int i = 0; i < n; ++i) {
      int w = pm ? w0 * (255 - pm[3 * col]) / 255 : w0;
      if (second.Use) w = w * (255 - sec.Next()) / 255;
      if (dm) TNormalMerge::Masked<TNormal>(d[i], dm + 3 * i, w, p[col]);
      else TNormalMerge::Opaque<TNormal>(d[i], w, p[col]);
      if (++col == pw) col = 0;
    }
  });
}
