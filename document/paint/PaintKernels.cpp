/*
 * Paints single dabs of brush, blur, smudge, clone, pattern, airbrush and art effects into 24-bit
 * bitmaps, and builds the tips and textures they use. The disc-shaped stamps first clip their
 * square with StampBox, then read each pixel's distance from a table cached per radius and turn it
 * into a blending weight. Stamps that carry a layer mask merge through it, otherwise they blend
 * straight into the colours. Cached tables and the rainbow counter outlive a single stamp, so
 * successive dabs share them. Stamps that read pixels they also write copy those pixels first.
 */
#include "document/paint/PaintKernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel/ArtisticFilters.h"
#include "pixel/Blurs.h"
#include "pixel/Convolution.h"
#include "pixel/ColorUtils.h"
#include "pixel/Distortions.h"
#include "pixel/Gradients.h"
#include "pixel/InstructionSet.h"
#include "pixel/LayerMerge.h"
#include "pixel/NoiseTextures.h"
#include "pixel/OutlineDrawers.h"
#include "pixel/PatternOverlays.h"
#include "pixel/PixelFilters.h"
#include "pixel/Pixel24.h"
#include "pixel/Polygon24.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"

// The 256-bit vector forms are always inlined into their callers.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Shared by StampColor and AirbrushStamp, so a rainbow stroke continues its hues from one dab to
// the next, whichever of the two draws it.
int gRainbowCounter = 0;

// An empty bitmap counts as no mask, so callers may pass either a null pointer or an empty bitmap.
bool HasMask(const TBitmap* m) { return m != nullptr && !m->Empty(); }

// A mask usable beside Dst: present and at least Dst's size.
bool UsableMask(const TBitmap* m, const TBitmap& Dst) {
  // The stamps index the mask with Dst's own coordinates and three bytes a pixel, so a smaller
  // mask or another pixel format would send those reads and writes to the wrong bytes.
  return HasMask(m) && m->Width() >= Dst.Width() && m->Height() >= Dst.Height() &&
         m->PixelFormat() == TPixelFormat::pf24bit;
}

// The cast holds only for a 24-bit bitmap; the stamps test the pixel format before they call this.
TPixel24* Row(TBitmap& b, int y) { return reinterpret_cast<TPixel24*>(b.ScanLine(y)); }
const TPixel24* Row(const TBitmap& b, int y) { return reinterpret_cast<const TPixel24*>(b.ScanLine(y)); }

// The integer distances of the offsets (dx, dy), |dx|, |dy| <= R, for the
// last radius asked: one table per stroke instead of a root per pixel.
class TDistanceTable {
 public:
  // Returns a square of (2R + 1) by (2R + 1) entries, row by row, with offset (dx, dy) at (dy + R)
  // * side + dx + R. For R = 4, offset (-3, 0) is entry 4 * 9 + 1 = 37. The pointer holds until a
  // call with another radius rebuilds the table. R must not be negative.
  const int* For(int R) {
    if (R != radius_) {
      radius_ = R;
      const int side = 2 * R + 1;
      table_.assign(size_t(side) * side, 0);
      for (int dy = -R; dy <= R; ++dy)
        for (int dx = -R; dx <= R; ++dx) table_[size_t(dy + R) * side + (dx + R)] = IntDistance(0, 0, dx, dy);
    }
    return table_.data();
  }

 private:
  // No real radius equals -1, so the first request builds the table.
  int radius_ = -1;
  std::vector<int> table_;
};

TDistanceTable gDistances;

// Calls f(i, j, d) for every pixel of Box (stamp about (X, Y), radius R)
// with d < R, row by row from the top, left to right.
template <class F>
void ForStampPixels(const TRect& Box, int X, int Y, int R, F&& f) {
  const int* dist = gDistances.For(R);
  const int side = 2 * R + 1;
  for (int j = Box.Top; j < Box.Bottom; ++j) {
    // Shifts the row pointer so that drow can be indexed by the bitmap column itself: column i
    // lands on table column i - X + R. Box must lie inside the stamp's square, as StampBox
    // guarantees, or the index leaves the table.
    const int* drow = dist + size_t(j - Y + R) * side + R - X;
    for (int i = Box.Left; i < Box.Right; ++i) {
      const int d = drow[i];
      // The test is strict: pixels at distance R itself are skipped, although the box of 2R + 1
      // pixels a side includes them.
      if (d < R) f(i, j, d);
    }
  }
}

// Merge with weight t: through the layer's alpha when it has one.
inline void MergeWeight(TPixel24& D, uint8_t* MaskPixel, int t, const TPixel24& C) {
  // With a mask the merge is called even for weight 0; without one a weight of 0 or less leaves
  // the pixel untouched.
  if (MaskPixel != nullptr) MergePixelIntoMaskedLayer(D, MaskPixel, t, C);
  else if (t > 0) BlendPixelWeight(D, t, C);
}

// A null Mask gives a null pointer, which MergeWeight takes as a layer without alpha.
inline uint8_t* MaskAt(TBitmap* Mask, int x, int y) {
  return Mask == nullptr ? nullptr : Mask->ScanLine(y) + size_t(x) * 3;
}

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

// Clips the stamp's square to both Rect and the bitmap. With centre (5, 5) and radius 10 on a 100
// by 100 bitmap, columns -5 to 15 become Left 0, Right 16. The result is empty when nothing is
// left to paint, and callers must test for that before they size buffers from it.
TRect StampBox(const TBitmap& Dst, int X, int Y, int Radius, TRect Rect) {
  TRect clip, box;
  if (!IntersectRect(clip, Rect, ::Rect(0, 0, Dst.Width(), Dst.Height()))) return TRect{};
  IntersectRect(box, ::Rect(X - Radius, Y - Radius, X + Radius + 1, Y + Radius + 1), clip);
  return box;
}

int RainbowCounter() { return gRainbowCounter; }
// Any count may be stored, since the remainder is taken when a colour is made, not here.
void SetRainbowCounter(int Value) { gRainbowCounter = Value; }

// The hue is taken one step ahead of the counter: a counter of 0 gives hue 1, and 359 gives hue 0.
// Every call moves the counter on, so call it once per dab and not once per pixel.
TColor NextRainbowColor() {
  const TColor c = HSVToColor((gRainbowCounter + 1) % 360, 255, 255);
  ++gRainbowCounter;
  return c;
}

void FillEllipseRect(TBitmap& Bitmap, TRect Rect) {
  TPolygon24 p;
  p.AddEllipse(Rect);
  p.Fill(Bitmap, clBlack);
}

// Draws a tip of 2r + 1 pixels a side, its shape in black on white. A negative r counts as 0 and
// gives a single pixel. Kind 0 is the full square, Kind 2 a slanted line; the last branch draws a
// round tip and also takes Kind 1 when r is 20 or less.
void MakeBrushTip(TBitmap& Bitmap, int Kind, int r) {
  r = std::max(r, 0);
  const int s = 2 * r + 1;
  Bitmap.Clear();
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(s, s);
  const TRect all = Rect(0, 0, s, s);
  const auto fill = [&](uint8_t v) {
    for (int y = 0; y < s; ++y) std::fill_n(Bitmap.ScanLine(y), size_t(s) * 3, v);
  };
  if (Kind == 0) {
    fill(0);
    return;
  }
  fill(255);
  if (Kind == 1 && r > 20) {
    // The disc stops 4 pixels short of the edge, which leaves the blur of radius 3 room to fade
    // out inside the bitmap.
    PaintSoftDisc(Bitmap, clBlack, r, r, r - 4, 57, all);
    GaussianBlurMask(&Bitmap, all, 3);
  } else if (Kind == 2) {
    int t = r / 10;
    // Keeps the line thickness odd and at least 1. For r = 40, t goes from 4 to 5, w is 6 and s is
    // 81, so the line runs from (5, 75) to (75, 5) and is blurred in 3 passes.
    if (t % 2 == 0) ++t;
    const int w = t + 1;
    DrawThickLine(Bitmap, t, s - w, s - w, t, clBlack, clBlack, w, false, all);
    Blur3x3Repeat(&Bitmap, w / 2, all);
  } else {
    // The margin grows with the tip so that the blurred rim is not cut off: r = 100 gives a margin
    // of 3 and a blur radius of 1. The lower limit of 1 keeps small tips smoothed as well.
    const int t = r / 40 + 1;
    FillEllipseRect(Bitmap, Rect(t, t, s - t, s - t));
    GaussianBlurMask(&Bitmap, all, std::max(1, t / 2));
  }
}

// Works in place at the bitmap's present size, which the caller sets beforehand; an empty bitmap
// is left alone. The blur comes last so that it softens the result of both gradients.
void Make3DTexture(TBitmap& Bitmap, TColor Color) {
  if (Bitmap.Empty()) return;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  const TRect all = Rect(0, 0, Bitmap.Width(), Bitmap.Height());
  DrawDiagonalGradient(Bitmap, clWhite, Color, 6, true, all);
  DrawDiagonalGradient(Bitmap, clBlack, Color, 8, true, all);
  GaussianBlur(&Bitmap, all, 2);
}

// Replaces Bitmap with a new square tile, 32 pixels a side for charcoal and 96 otherwise, whatever
// it held before. The speckle comes from the pixel position alone; the scatter step after it is
// the one that receives ReseedFromClock.
void MakePaperTexture(TBitmap& Bitmap, bool Charcoal, bool ReseedFromClock) {
  const int side = Charcoal ? 32 : 96;
  Bitmap = TBitmap(side, side, TPixelFormat::pf24bit);
  for (int y = 0; y < side; ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    for (int x = 0; x < side; ++x) {
      // A fixed hash of the position: about one pixel in three is paper.
      uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ (Charcoal ? 0x9E3779B9u : 0u);
      // The shifts fold high bits into the low ones so that neighbouring positions do not form a
      // visible grid in h % 3. Unsigned multiplication wraps by definition, so the same tile comes
      // out on every run.
      h ^= h >> 13;
      h *= 0x5BD1E995u;
      h ^= h >> 15;
      std::fill_n(row + 3 * x, 3, uint8_t(h % 3 == 0 ? 255 : 0));
    }
  }
  const TRect all = Rect(0, 0, side, side);
  if (Charcoal) BlendRectWithColor24(Bitmap, clBlack, 22, all);
  ScatterPixels24(Bitmap, 1, 0, all, ReseedFromClock);
  SmoothRect24(&Bitmap, 100, all);
}

// With clNone the whole dab gets one rainbow colour, and the counter advances even when the dab
// falls outside Rect. Empty DstAlpha and Texture bitmaps are passed on as null.
void StampColor(const TBitmap& Tip, TColor Color, TBitmap& Dst, TBitmap* DstAlpha, int Left, int Top,
                int Pressure, TRect Rect, const TBitmap* Texture) {
  if (Color == clNone) Color = NextRainbowColor();
  MergeColorThroughMaskIntoLayer(Tip, Color, ::Rect(0, 0, Tip.Width(), Tip.Height()), Dst,
                                 HasMask(DstAlpha) ? DstAlpha : nullptr, Left, Top, Rect, Pressure,
                                 HasMask(Texture) ? Texture : nullptr);
}

void StampBitmap(const TBitmap& Src, const TBitmap* SrcMask, TBitmap& Dst, TBitmap* DstAlpha, int Left,
                 int Top, TRect Rect, int Pressure) {
  MergeBitmapIntoLayer(Src, HasMask(SrcMask) ? SrcMask : nullptr, ::Rect(0, 0, Src.Width(), Src.Height()),
                       Dst, HasMask(DstAlpha) ? DstAlpha : nullptr, Left, Top, Rect,
                       std::min(Pressure, 100));
}

// Blends each pixel of the disc toward the average of its 3 by 3 neighbourhood. Dst is written in
// place, so three row buffers keep the colours from before the stamp; otherwise the rows above
// would feed blurred values into the rows below.
void BlurStamp(TBitmap& Dst, int X, int Y, int Radius, int Strength, TRect Rect) {
  if (Strength < 1 || Radius <= 0 || Dst.PixelFormat() != TPixelFormat::pf24bit) return;
  Strength = std::min(Strength, 100);
  const TRect box = StampBox(Dst, X, Y, Radius, Rect);
  if (box.IsEmpty()) return;
  const int R = Radius, Ri = R / 4, w = box.Width();
  std::vector<TPixel24> prev(static_cast<size_t>(w)), cur(static_cast<size_t>(w)), next(static_cast<size_t>(w));
  const auto copyRow = [&](std::vector<TPixel24>& to, int y) {
    std::copy_n(Row(Dst, y) + box.Left, w, to.data());
  };
  copyRow(cur, box.Top);
  // The first row has no row above it inside the box, so it serves as its own previous row.
  prev = cur;
  const int* dist = gDistances.For(R);
  const int side = 2 * R + 1;
  for (int j = box.Top; j < box.Bottom; ++j) {
    // The next row is still untouched; the last row is its own next.
    if (j + 1 < box.Bottom) copyRow(next, j + 1);
    else next = cur;
    TPixel24* d = Row(Dst, j);
    const int* drow = dist + size_t(j - Y + R) * side + R - X;
    for (int i = box.Left; i < box.Right; ++i) {
      const int dd = drow[i];
      if (dd >= R) continue;
      const int wgt = FalloffWeight(dd, R, Ri, Strength);
      const int c = i - box.Left;
      // At the box's left and right edges the pixel itself stands in for the missing neighbour, so
      // nine samples are always summed and the division by 9 holds. Pixels outside the box are not
      // read.
      const int l = c > 0 ? c - 1 : c, r = c + 1 < w ? c + 1 : c;
      int sb = 0, sg = 0, sr = 0;
      for (const auto* row : {&prev, &cur, &next}) {
        for (const int k : {l, c, r}) {
          const TPixel24& p = (*row)[size_t(k)];
          sb += p.B;
          sg += p.G;
          sr += p.R;
        }
      }
      BlendPixelPercent(d[i], wgt, TPixel24{uint8_t(sb / 9), uint8_t(sg / 9), uint8_t(sr / 9)});
    }
    // The two swaps rotate the buffers without copying: the current row becomes the previous one,
    // the next becomes the current, and the oldest buffer is free to be overwritten in the next
    // round.
    std::swap(prev, cur);
    std::swap(cur, next);
  }
}

namespace {

// The smudge's weights as bytes, three a pixel, for the whole stamp square
// of radius R about its centre (0 outside the disc): one table per radius
// and pressure, kept for the stroke's next stamps.
class TSmudgeWeights {
 public:
  // Rebuilds when either the radius or the pressure differs from the last request. Pressure must
  // already be limited to 100, as SmudgeStamp does, to suit the byte weights of MixBytes100.
  const uint8_t* For(int R, int Pressure) {
    if (R != radius_ || Pressure != pressure_) {
      radius_ = R;
      pressure_ = Pressure;
      const int side = 2 * R + 1, Ri = R / 3;
      const int* dist = gDistances.For(R);
      table_.assign(size_t(side) * side * 3, 0);
      for (size_t k = 0; k < size_t(side) * side; ++k)
        if (dist[k] < R) std::fill_n(&table_[3 * k], 3, uint8_t(FalloffWeight(dist[k], R, Ri, Pressure)));
    }
    return table_.data();
  }

 private:
  int radius_ = -1, pressure_ = -1;
  std::vector<uint8_t> table_;
};

// Each thread keeps its own table, so a pointer from For holds until the same thread asks for
// another radius or pressure.
thread_local TSmudgeWeights gSmudgeWeights;

// Bytes D move toward S by W percent each (W <= 100): d + w (s - d) div
// 100, sixteen bytes at a time in 16-bit lanes (|w (s - d)| <= 25500), the
// division truncating toward zero as the scalar one does.
typedef uint8_t TBytes16 __attribute__((vector_size(16)));
// Twice the width of the byte vector, so that all sixteen products fit in one value; where the
// target has no 256-bit registers, the compiler splits the work into smaller steps.
typedef int16_t TShorts16 __attribute__((vector_size(32)));

// Compiled once into each of the two wrappers below, so both share one formula. With D = 200, S =
// 100 and W = 50 the byte becomes 200 - 5000 / 100 = 150. Truncation means small differences may
// not move at all: D = 10, S = 13, W = 30 gives 90 / 100 = 0 and stays 10.
inline __attribute__((always_inline)) void MixBytes100Body(uint8_t* D, const uint8_t* S, const uint8_t* W,
                                                             size_t N) {
  size_t k = 0;
  for (; k + 16 <= N; k += 16) {
    TBytes16 d, s, w;
    // Copying through memcpy allows any address, which is needed because a row's first byte
    // depends on the box's left edge.
    std::memcpy(&d, D + k, 16);
    std::memcpy(&s, S + k, 16);
    std::memcpy(&w, W + k, 16);
    const TShorts16 dd = __builtin_convertvector(d, TShorts16);
    const TShorts16 r = dd + __builtin_convertvector(w, TShorts16) * (__builtin_convertvector(s, TShorts16) - dd) / 100;
    const TBytes16 out = __builtin_convertvector(r, TBytes16);
    std::memcpy(D + k, &out, 16);
  }
  // Takes the bytes left over after the last full sixteen. A box 11 pixels wide has 33 bytes: two
  // vectors and one byte here.
  for (; k < N; ++k) {
    const int d = D[k];
    D[k] = uint8_t(d + int(W[k]) * (int(S[k]) - d) / 100);
  }
}

__attribute__((target("avx2"))) void MixBytes100Avx2(uint8_t* D, const uint8_t* S, const uint8_t* W, size_t N) {
  MixBytes100Body(D, S, W, N);
}
void MixBytes100Baseline(uint8_t* D, const uint8_t* S, const uint8_t* W, size_t N) { MixBytes100Body(D, S, W, N); }

void MixBytes100(uint8_t* D, const uint8_t* S, const uint8_t* W, size_t N) {
  // The choice is made on the first call and kept for the rest of the run, so later rows pay only
  // for a call through a pointer.
  static const auto mix = PickForInstructionSet(&MixBytes100Baseline, &MixBytes100Avx2, &MixBytes100Avx2);
  mix(D, S, W, N);
}

}  // namespace

// Every pixel moves toward the saved copy's pixel at its own place shifted
// by the step; the copy is taken before the first write, so the pixels can
// be mixed a row of bytes at a time with a weight byte per channel.
void SmudgeStamp(TBitmap& Dst, TBitmap* DstAlpha, int X, int Y, int Radius, int Pressure, int DX, int DY,
                 TRect Rect) {
  if (Pressure <= 0 || Radius <= 0 || Dst.PixelFormat() != TPixelFormat::pf24bit) return;
  Pressure = std::min(Pressure, 100);
  const TRect box = StampBox(Dst, X, Y, Radius, Rect);
  if (box.IsEmpty()) return;
  // Only the direction of the step counts, not its length: (-12, 3) becomes (-1, 1).
  const int sx = Sign(DX), sy = Sign(DY);
  TRect shifted = box, src, clip;
  OffsetRect(shifted, sx, sy);
  IntersectRect(clip, Rect, ::Rect(0, 0, Dst.Width(), Dst.Height()));
  // Gives up when the shifted box has no pixel inside the clip, since the row mixing below needs
  // at least one column and one row in the copy.
  if (!IntersectRect(src, shifted, clip)) return;
  TBitmap* alpha = UsableMask(DstAlpha, Dst) ? DstAlpha : nullptr;
  const int tw = src.Width(), th = src.Height();
  std::vector<TPixel24> tmp(size_t(tw) * th), tmpA;
  for (int y = 0; y < th; ++y) std::copy_n(Row(Dst, src.Top + y) + src.Left, tw, tmp.data() + size_t(y) * tw);
  if (alpha != nullptr) {
    tmpA.resize(tmp.size());
    for (int y = 0; y < th; ++y)
      std::copy_n(Row(*alpha, src.Top + y) + src.Left, tw, tmpA.data() + size_t(y) * tw);
  }
  // Pixel (i, j) takes the copy's pixel at column i + sx - box.Left and row
  // j + sy - box.Top, each clamped to the copy.
  const int bw = box.Width(), side = 2 * Radius + 1;
  // Columns lo .. hi - 1 of the box read the copy's row as it lies; those
  // before and after take its first or last pixel.
  const int lo = std::clamp(-sx, 0, bw), hi = std::clamp(tw - sx, lo, bw);
  std::vector<TPixel24> from(static_cast<size_t>(bw));
  const uint8_t* weights = gSmudgeWeights.For(Radius, Pressure);
  // Builds one source row in from, then mixes it into Plane. Colour and alpha go through the same
  // steps with the same weights, so a layer's transparency is dragged along with its colours.
  const auto mixRow = [&](TBitmap& Plane, const std::vector<TPixel24>& Copy, int j, const uint8_t* W) {
    const TPixel24* t = Copy.data() + size_t(std::clamp(j + sy - box.Top, 0, th - 1)) * tw;
    std::fill(from.begin(), from.begin() + lo, t[0]);
    std::copy_n(t + lo + sx, hi - lo, from.begin() + lo);
    std::fill(from.begin() + hi, from.end(), t[tw - 1]);
    MixBytes100(reinterpret_cast<uint8_t*>(Row(Plane, j) + box.Left), reinterpret_cast<const uint8_t*>(from.data()),
                W, size_t(bw) * 3);
  };
  for (int j = box.Top; j < box.Bottom; ++j) {
    // Starts at the weight of the box's first column; a stamp cut off at the left must skip the
    // part of the table that belongs to the missing columns.
    const uint8_t* w = weights + (size_t(j - Y + Radius) * side + size_t(box.Left - X + Radius)) * 3;
    mixRow(Dst, tmp, j, w);
    if (alpha != nullptr) mixRow(*alpha, tmpA, j, w);
  }
}

// Source pixel (i + DX, j + DY) is painted onto Dst pixel (i, j). A source mask at least as large
// as the image decides what is transparent; failing that, the image's transparent colour does.
void CloneStamp(const TBitmap& SrcImage, const TBitmap* SrcMask, TBitmap& Dst, TBitmap* DstAlpha, int X,
                int Y, int Radius, int DX, int DY, int Pressure, TRect Rect, bool Precise) {
  if (Pressure <= 0 || Radius <= 0 || Dst.PixelFormat() != TPixelFormat::pf24bit ||
      SrcImage.PixelFormat() != TPixelFormat::pf24bit)
    return;
  const TRect box = StampBox(Dst, X, Y, Radius, Rect);
  if (box.IsEmpty()) return;
  const bool maskMode = HasMask(SrcMask) && SrcMask->Width() >= SrcImage.Width() &&
                        SrcMask->Height() >= SrcImage.Height();
  const bool keyMode = !maskMode && SrcImage.Transparent();
  const TPixel24 key = keyMode ? ColorToPixel24(SrcImage.TransparentColor()) : TPixel24{};
  TBitmap* alpha = UsableMask(DstAlpha, Dst) ? DstAlpha : nullptr;
  // Precise makes the inner radius equal to the outer one; otherwise it is a third of it.
  const int Ri = Precise ? Radius : Radius / 3;
  // Converts percent to the 0 to 255 scale, rounding down: a pressure of 50 gives 127.
  const int t0 = std::min(Pressure, 100) * 255 / 100;
  // The weight of each distance inside the disc, and the box's rows and
  // columns whose source pixel lies inside the source image.
  std::vector<int> weights(static_cast<size_t>(Radius));
  // Distances are whole numbers below Radius, so one weight for each is enough and the pixel loop
  // only has to look it up.
  for (int d = 0; d < Radius; ++d) weights[size_t(d)] = FalloffWeight(d, Radius, Ri, t0);
  // Keeps i + DX inside the source. With DX = -30 and a box starting at column 20, painting starts
  // at column 30, where the source column is 0. Rows need no separate test, because the loop over
  // them does not run when j0 reaches j1.
  const int i0 = std::max(box.Left, -DX), i1 = std::min(box.Right, SrcImage.Width() - DX);
  const int j0 = std::max(box.Top, -DY), j1 = std::min(box.Bottom, SrcImage.Height() - DY);
  if (i0 >= i1) return;
  const int* dist = gDistances.For(Radius);
  const int side = 2 * Radius + 1;
  for (int j = j0; j < j1; ++j) {
    const int* drow = dist + size_t(j - Y + Radius) * side + Radius - X;
    TPixel24* d = Row(Dst, j);
    const TPixel24* s = Row(SrcImage, j + DY);
    const uint8_t* m = maskMode ? SrcMask->ScanLine(j + DY) : nullptr;
    uint8_t* a = alpha != nullptr ? alpha->ScanLine(j) : nullptr;
    for (int i = i0; i < i1; ++i) {
      const int dd = drow[i];
      if (dd >= Radius) continue;
      int t = weights[size_t(dd)];
      const TPixel24 c = s[i + DX];
      // The mask is inverted: 0 lets the full weight through and 255 blocks the pixel. A weight of
      // 127 under a mask value of 51 becomes 127 * 204 / 255 = 101.
      if (maskMode) t = t * (255 - m[size_t(i + DX) * 3]) / 255;
      else if (keyMode && c == key) t = 0;
      MergeWeight(d[i], a != nullptr ? a + size_t(i) * 3 : nullptr, t, c);
    }
  }
}

void PatternStamp(const TBitmap& Pattern, const TBitmap* PatternMask, TBitmap& Dst, TBitmap* DstAlpha,
                  int X, int Y, int Radius, int Pressure, TRect Rect, bool Precise) {
  if (Pressure <= 0 || Radius <= 0 || Pattern.Empty() || Dst.PixelFormat() != TPixelFormat::pf24bit ||
      Pattern.PixelFormat() != TPixelFormat::pf24bit)
    return;
  const TRect box = StampBox(Dst, X, Y, Radius, Rect);
  if (box.IsEmpty()) return;
  const bool maskMode = HasMask(PatternMask) && PatternMask->Width() >= Pattern.Width() &&
                        PatternMask->Height() >= Pattern.Height();
  TBitmap* alpha = UsableMask(DstAlpha, Dst) ? DstAlpha : nullptr;
  const int Ri = Precise ? Radius : Radius / 3;
  const int t0 = std::min(Pressure, 100) * 255 / 100;
  const int pw = Pattern.Width(), ph = Pattern.Height();
  ForStampPixels(box, X, Y, Radius, [&](int i, int j, int d) {
    // The pattern is anchored at Dst's top left corner and not at the stamp, so overlapping dabs
    // continue the same tiling. For a pattern 16 wide, column 37 reads column 5. The clipped box
    // has no negative coordinates, and the empty-pattern test above rules out division by zero.
    const int pi = i % pw, pj = j % ph;
    int t = FalloffWeight(d, Radius, Ri, t0);
    if (maskMode) t = t * (255 - PatternMask->ScanLine(pj)[size_t(pi) * 3]) / 255;
    MergeWeight(Row(Dst, j)[i], MaskAt(alpha, i, j), t, Row(Pattern, pj)[pi]);
  });
}

void AirbrushStamp(TBitmap& Dst, TBitmap* DstAlpha, int X, int Y, int Radius, int Pressure, TColor Color,
                   int Dispersion, TRect Rect, bool ReseedFromClock) {
  if (Pressure <= 0 || Dispersion < 0 || Radius <= 0 || Dst.PixelFormat() != TPixelFormat::pf24bit) return;
  if (ReseedFromClock) Randomize();
  const TRect box = StampBox(Dst, X, Y, Radius, Rect);
  if (box.IsEmpty()) return;
  // Comes after the empty-box test, so a dab that paints nothing uses up no rainbow colour. One
  // colour serves the whole dab.
  if (Color == clNone) Color = NextRainbowColor();
  const TPixel24 c = ColorToPixel24(Color);
  TBitmap* alpha = UsableMask(DstAlpha, Dst) ? DstAlpha : nullptr;
  const int Ri = Radius / 4;
  const int t0 = std::min(Pressure, 100) * 255 / 100;
  ForStampPixels(box, X, Y, Radius, [&](int i, int j, int d) {
    // Paints about one disc pixel in Dispersion: 4 leaves roughly a quarter of them. With 0 or 1
    // every pixel of the disc gets through.
    if (Dispersion > 0 && Random(Dispersion) != 0) return;
    MergeWeight(Row(Dst, j)[i], MaskAt(alpha, i, j), FalloffWeight(d, Radius, Ri, t0), c);
  });
}

// Orders the two colours by brightness, whichever was the foreground, then pulls them to opposite
// sides of mid grey when both are light or both are dark, so that a two-colour picture keeps some
// contrast.
void TwoToneColors(TColor Foreground, TColor Background, TColor& Dark, TColor& Light) {
  // System colours are turned into real RGB values first, because the luminance and blending below
  // work on colour channels.
  Light = ColorToRGB(Background);
  Dark = ColorToRGB(Foreground);
  if (ColorLuminance(Light) < ColorLuminance(Dark)) std::swap(Light, Dark);
  if (ColorLuminance(Dark) > 128) Dark = BlendColor(Dark, clBlack, 50);
  if (ColorLuminance(Light) < 128) Light = BlendColor(Light, clWhite, 50);
}

namespace {

// Changes the temporary copy T in place. The two colours matter only for mode 11, and a mode not
// listed leaves T as it was.
void ApplyArtEffect(TBitmap& T, int Mode, TColor Foreground, TColor Background) {
  const TRect all = Rect(0, 0, T.Width(), T.Height());
  switch (Mode) {
    case 0: FilterPoints(T, 8, 6, clNone, all); break;
    case 1: ScatterPixels24(T, 7, 0, all); break;
    case 2: FilterSmudge(T, 1, all); break;
    case 3: FilterOilPaint(T, 1, all); break;
    case 4: FilterKnife(T, 1, all); break;
    case 5: FilterAquarelle(T, 1, true, false, all); break;
    case 6: FilterPastels(T, 5, false, false, all); break;
    case 7:
      // The second ripple, with its flag reversed, works on the result of the first.
      FilterRippleInPlace(T, 7, 7, false, all);
      FilterRippleInPlace(T, 7, 7, true, all);
      break;
    case 8:
      HueShiftRect24(T, 33, all);
      SaturationRect24(T, 7, all);
      break;
    case 9: GrayscaleRect24(T, all); break;
    case 10:
      // Grey comes first so that the three channels are equal; the unequal gammas that follow then
      // become a tint.
      GrayscaleRect24(T, all);
      ChannelGammaRect24(T, all, 1.2, 1, 0.5);
      break;
    case 11: {
      TColor dark, light;
      TwoToneColors(Foreground, Background, dark, light);
      ThresholdRect24(T, 128, dark, light, all);
      break;
    }
    default: break;
  }
}

}  // namespace

// Copies the box, runs the effect over the whole rectangle, and blends the result back through the
// disc's weights. The effect sees only the pixels inside the box.
void ArtBrushStamp(TBitmap& Dst, const TBitmap& Source, int X, int Y, int Radius, int Strength, int Mode,
                   TRect Rect, TColor Foreground, TColor Background) {
  if (Strength <= 0 || Radius <= 0 || Mode < 0 || Mode >= ArtBrushModeCount ||
      Dst.PixelFormat() != TPixelFormat::pf24bit)
    return;
  Strength = std::min(Strength, 100);
  // Mode 8 starts from the current pixels of Dst, so overlapping dabs shift the hue further each
  // time. The other modes start from Source.
  const TBitmap& src = Mode == 8 ? Dst : Source;
  if (src.PixelFormat() != TPixelFormat::pf24bit) return;
  const TRect box = StampBox(Dst, X, Y, Radius, Rect);
  if (box.IsEmpty()) return;
  const int w = box.Width(), h = box.Height();
  TBitmap tmp(w, h);
  for (int y = 0; y < h; ++y) {
    TPixel24* t = Row(tmp, y);
    const int sy = box.Top + y;
    for (int x = 0; x < w; ++x) {
      const int sx = box.Left + x;
      // Source may be smaller than Dst; places beyond its edges are treated as white.
      t[x] = (sx < src.Width() && sy < src.Height()) ? Row(src, sy)[sx] : TPixel24{255, 255, 255};
    }
  }
  ApplyArtEffect(tmp, Mode, Foreground, Background);
  const int Ri = Radius / 3;
  ForStampPixels(box, X, Y, Radius, [&](int i, int j, int d) {
    // tmp begins at the box's corner, so the box's origin is subtracted to find the pixel that
    // belongs to (i, j).
    BlendPixelPercent(Row(Dst, j)[i], FalloffWeight(d, Radius, Ri, Strength),
                      Row(tmp, j - box.Top)[i - box.Left]);
  });
}
