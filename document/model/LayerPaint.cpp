#include "document/model/LayerPaint.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/model/ShadowCache.h"
#include "pixel/BlendModes.h"
#include "pixel/BlendRows.h"
#include "pixel/Blurs.h"
#include "pixel/LayerMerge.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

const TBitmap* MaskOrNull(const TBitmap& Mask) { return Mask.Empty() ? nullptr : &Mask; }

// A rectangle from 64-bit corners, saturated into the 32-bit range.
TRect SaturatedRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  return {ClampToInt32(l), ClampToInt32(t), ClampToInt32(r), ClampToInt32(b)};
}

TRect SizedRect(int64_t l, int64_t t, int64_t w, int64_t h) { return SaturatedRect(l, t, l + w, t + h); }

// Extents in 64 bits: a saturated rectangle may span more than 2^31.
int64_t Width64(const TRect& r) { return int64_t(r.Right) - r.Left; }
int64_t Height64(const TRect& r) { return int64_t(r.Bottom) - r.Top; }

constexpr int kPixelsPerBand = 1 << 15;

int RowsPerBand(int width) { return std::max(1, kPixelsPerBand / std::max(1, width)); }

// Every byte of Rect (clipped) of a grey mask set to Value.
void FillMaskRect(TBitmap& Mask, TRect Rect, uint8_t Value) {
  if (!Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  const size_t bytes = size_t(Rect.Width()) * 3;
  for (int y = Rect.Top; y < Rect.Bottom; ++y)
    std::memset(Mask.ScanLine(y) + 3 * int64_t(Rect.Left), Value, bytes);
}

// The grain of the "Diffusion" style: a well-mixed 32-bit hash of the
// position (a fixed pattern that looks like noise), scaled to 0..Amount-1
// the way Random(Amount) scales its seed.
constexpr uint32_t Mix32(uint32_t h) noexcept {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

int64_t GrainAt(int64_t X, int64_t Y, int Amount) noexcept {
  const uint32_t h = Mix32(uint32_t(X) ^ Mix32(uint32_t(Y) + 0x9E3779B9u));
  return int64_t((uint64_t(h) * uint64_t(Amount)) >> 32);
}

// MaskGrain on a mask that is the window at (OriginX, OriginY) of a larger
// shadow mask: the grain follows the larger mask's coordinates, so a window
// gets exactly the pixels the whole mask would.
void MaskGrainAt(TBitmap& Mask, int Amount, TRect Rect, int OriginX, int OriginY) {
  if (Amount <= 0 || !Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  const int64_t half = Amount / 2;
  ParallelRows(Rect.Top, Rect.Bottom, RowsPerBand(Rect.Width()), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = Mask.ScanLine(y) + 3 * int64_t(Rect.Left);
      const int64_t gy = int64_t(y) + OriginY;
      for (int x = Rect.Left; x < Rect.Right; ++x, p += 3) {
        const int v = p[0];
        if (v == 255) continue;
        const int64_t g = v + GrainAt(int64_t(x) + OriginX, gy, Amount) - half;
        p[0] = p[1] = p[2] = uint8_t(std::clamp<int64_t>(g, 0, 255));
      }
    }
  });
}

void SoftenShadowMask(TBitmap& Mask, const TLayerShadow& Shadow, int Size, TRect Rect, int OriginX,
                      int OriginY) {
  ShadowBlur(Mask, Size, Rect);
  if (Shadow.Diffusion && Size > 0) MaskGrainAt(Mask, 133, Rect, OriginX, OriginY);
}

// How far the softening of a shadow mask reaches from a pixel: the blur's
// half-width (the Gaussian's kept taps, which stop at 100 whatever the
// size). Pixels further from a window's edge than this get exactly the
// values of the whole mask; the grain is per pixel.
int ShadowReach(int Size) {
  if (Size <= 1) return std::max(Size, 0);
  TGaussianKernel scratch;
  return int(GaussianKernelFor(Size / 2, scratch).Size);
}

// Index i (0 <= i < DstLen) of an axis of length DstLen showing SrcLen
// samples, nearest neighbour: Trunc(i x SrcLen / DstLen), capped at the
// last sample. Exact in integers; both lengths are below 2^32, so the
// product fits in 64 unsigned bits.
int64_t NearestIndex(int64_t i, int64_t SrcLen, int64_t DstLen) {
  const uint64_t q = uint64_t(i) * uint64_t(SrcLen) / uint64_t(DstLen);
  return int64_t(std::min<uint64_t>(q, uint64_t(SrcLen - 1)));
}

// The window Work of the softened shadow mask of a layer of LW x LH pixels
// (its mask stretched to that size, none: opaque), into T.
void BuildShadowWindow(const TBitmap& LayerMask, int64_t LW, int64_t LH, const TLayerShadow& Shadow, TRect Work,
                       TBitmap& T) {
  NewBitmap24(T, Work.Width(), Work.Height(), clWhite);
  if (T.Empty()) return;
  const int sz = Shadow.Size;
  const TRect whole = GraphicRect(T);
  const TRect silhouette = SizedRect(int64_t(sz) - Work.Left, int64_t(sz) - Work.Top, LW, LH);
  if (!LayerMask.Empty())
    StretchCopy24(LayerMask, GraphicRect(LayerMask), T, silhouette, whole);
  else
    FillMaskRect(T, silhouette, 0);  // a mask-less layer is opaque
  SoftenShadowMask(T, Shadow, sz, whole, Work.Left, Work.Top);
}

// PaintShadowThroughMask where T is the window at TOrigin of a shadow mask
// of TW x TH pixels; outside the window that mask is white.
void PaintShadowWindow(const TBitmap& T, TPoint TOrigin, int64_t TW, int64_t TH, TBitmap& Dst,
                       const TBitmap& LayerMask, int Percent, TColor Colour, TRect ClipDst,
                       const TRect& ShadowDst, const TRect& LayerDst) {
  if (!Is24(Dst) || !Is24(T) || T.Empty() || TW <= 0 || TH <= 0) return;
  if (!LayerMask.Empty() && !Is24(LayerMask)) return;
  if (Percent <= 0) return;
  Percent = std::min(Percent, 100);
  if (!ClipRectToGraphic(ClipDst, Dst) || !IntersectRect(ClipDst, ClipDst, ShadowDst)) return;

  const bool layerMaskGiven = !LayerMask.Empty();
  const int n = ClipDst.Width();
  // Per column: the window column of T (-1 outside the window), and the
  // layer mask column (-1 outside LayerDst).
  std::vector<int> tCol(static_cast<size_t>(n)), lCol(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int x = ClipDst.Left + i;
    const int64_t tx = NearestIndex(int64_t(x) - ShadowDst.Left, TW, Width64(ShadowDst)) - TOrigin.X;
    tCol[size_t(i)] = tx >= 0 && tx < T.Width() ? int(tx) : -1;
    int64_t lx = -1;
    if (x >= LayerDst.Left && x < LayerDst.Right)
      lx = layerMaskGiven ? NearestIndex(int64_t(x) - LayerDst.Left, LayerMask.Width(), Width64(LayerDst)) : 0;
    lCol[size_t(i)] = int(lx);
  }
  // At scale one the columns run in a few spans, each reading T and the
  // layer mask at consecutive columns: those go through the row weights.
  struct TSpan {
    int Begin, End, T0, L0;
    bool InLayer;
  };
  std::vector<TSpan> spans;
  for (int i = 0; i < n; ++i) {
    const int tx = tCol[size_t(i)], lx = lCol[size_t(i)];
    if (tx < 0) continue;
    const bool inLayer = lx >= 0;
    if (!spans.empty()) {
      TSpan& b = spans.back();
      const int k = i - b.Begin;
      if (b.End == i && b.InLayer == inLayer && tx == b.T0 + k && (!inLayer || !layerMaskGiven || lx == b.L0 + k)) {
        b.End = i + 1;
        continue;
      }
    }
    spans.push_back({i, i + 1, tx, lx, inLayer});
  }
  const bool bySpans = spans.size() <= 8;

  const TPixel24 colour = ColorToPixel24(Colour);
  // The colour repeated along a block, the row the weights mix in.
  constexpr int block = 256;
  uint8_t colourRow[3 * block];
  for (int i = 0; i < block; ++i) std::memcpy(colourRow + 3 * i, &colour, 3);

  ParallelRows(ClipDst.Top, ClipDst.Bottom, RowsPerBand(n), [&](int y0, int y1) {
    uint8_t w[3 * block];
    for (int y = y0; y < y1; ++y) {
      const int64_t ty = NearestIndex(int64_t(y) - ShadowDst.Top, TH, Height64(ShadowDst)) - TOrigin.Y;
      if (ty < 0 || ty >= T.Height()) continue;  // white there
      const bool inLayerRow = y >= LayerDst.Top && y < LayerDst.Bottom;
      const uint8_t* lRow = nullptr;
      if (inLayerRow && layerMaskGiven)
        lRow = LayerMask.ScanLine(int(NearestIndex(int64_t(y) - LayerDst.Top, LayerMask.Height(), Height64(LayerDst))));
      const uint8_t* tRow = T.ScanLine(int(ty));
      uint8_t* d = Dst.ScanLine(y) + 3 * int64_t(ClipDst.Left);
      if (bySpans) {
        for (const TSpan& span : spans) {
          const uint8_t* l = nullptr;
          if (span.InLayer && inLayerRow) {
            if (!lRow) continue;  // under an opaque layer nothing shows
            l = lRow + 3 * int64_t(span.L0);
          }
          const uint8_t* t = tRow + 3 * int64_t(span.T0);
          for (int j = 0; j < span.End - span.Begin; j += block) {
            const int k = std::min(block, span.End - span.Begin - j);
            blend_rows::ShadowWeightRow(t + 3 * j, l ? l + 3 * j : nullptr, Percent, w, k);
            blend_rows::MixRowWeighted100(d + 3 * size_t(span.Begin + j), colourRow, w, 3 * k);
          }
        }
        continue;
      }
      // Each pixel's weight out of 100 (0 leaves it as it is, 100 is the
      // colour), then the mix of the block in one vector pass.
      for (int i0 = 0; i0 < n; i0 += block) {
        const int k = std::min(block, n - i0);
        for (int j = 0; j < k; ++j) {
          const int i = i0 + j;
          const int tx = tCol[size_t(i)];
          int e = 0;
          if (tx >= 0) {
            const int t = tRow[3 * tx];
            if (inLayerRow && lCol[size_t(i)] >= 0) {
              // The knock-out: the shadow shows only as far as the layer is
              // transparent there (an empty mask: the layer is opaque).
              const int l = lRow ? lRow[3 * lCol[size_t(i)]] : 0;
              e = l * (255 - t) / 255;
            } else {
              e = 255 - t;
            }
          }
          w[3 * j] = w[3 * j + 1] = w[3 * j + 2] = uint8_t(Percent * e / 255);
        }
        blend_rows::MixRowWeighted100(d + 3 * size_t(i0), colourRow, w, 3 * k);
      }
    }
  });
}

}  // namespace

// ---- One layer ------------------------------------------------------------

void PaintLayerAt(const TBitmap& Image, TBitmap& Dst, int X, int BlendMode, const TBitmap& Mask,
                  int Opacity, TRect Rect, int Y) {
  if (BlendMode != 0)
    BlendBitmap(Image, GraphicRect(Image), Dst, X, Y, Rect, Opacity, MaskOrNull(Mask), BlendMode);
  else
    PaintLayerPlain(Image, Dst, X, Mask, Opacity, Rect, Y);
}

void PaintLayerPlain(const TBitmap& Image, TBitmap& Dst, int X, const TBitmap& Mask, int Opacity,
                     TRect Rect, int Y) {
  if (!Mask.Empty())
    BlendBitmap(Image, GraphicRect(Image), Dst, X, Y, Rect, Opacity, &Mask, 0);  // the masked merge's bytes
  else if (Image.Transparent())
    MergeBitmap24ColorKey(Image, GraphicRect(Image), Dst, X, Y, Rect, Opacity, Image.TransparentColor(), 0);
  else
    MergeBitmap24(Image, GraphicRect(Image), Dst, X, Y, Rect, Opacity);
}

void PaintLayerTransformed(const TBitmap& Image, TBitmap& Dst, TRect DstRect, int BlendMode,
                           const TBitmap& Mask, int Opacity, TTransformation& Transformation,
                           TRect ClipRect) {
  BlendBitmapTransformed(Image, Dst, DstRect, BlendMode, Opacity, MaskOrNull(Mask), Transformation, ClipRect);
}

namespace {

// The corrections one after the other, as ApplyAdjustment defines them.
void AdjustStepByStep(TBitmap& Bitmap, const TLayerAdjustment& Adjustment, int Opacity, TRect Rect) {
  if (Adjustment.Brightness != 0) BrightnessRect24(Bitmap, Adjustment.Brightness * Opacity / 100, Rect);
  if (Adjustment.Contrast != 0) ContrastRect24(Bitmap, Adjustment.Contrast * Opacity / 100, Rect);
  if (Adjustment.Saturation != 0) SaturationRect24(Bitmap, Adjustment.Saturation * Opacity / 100, Rect);
  if (Adjustment.Hue != 0) HueShiftRect24(Bitmap, Adjustment.Hue * Opacity / 100, Rect);
  if (Adjustment.Gamma != 1.0) GammaRect24(Bitmap, Rect, (Adjustment.Gamma - 1.0) * Opacity / 100.0 + 1.0);
}

}  // namespace

void ApplyAdjustment(TBitmap& Bitmap, const TLayerAdjustment& Adjustment, int Opacity, TRect Rect) {
  if (!ClipRectToGraphic(Rect, Bitmap)) return;
  if (!Is24(Bitmap) || Adjustment.Saturation * Opacity / 100 != 0 || Adjustment.Hue * Opacity / 100 != 0) {
    AdjustStepByStep(Bitmap, Adjustment, Opacity, Rect);
    return;
  }
  // Brightness, contrast and gamma each map every byte through one table:
  // their composition, taken from a ramp of the 256 greys, is one pass.
  TBitmap ramp(256, 1, TPixelFormat::pf24bit);
  uint8_t* r = ramp.ScanLine(0);
  for (int v = 0; v < 256; ++v) r[3 * v] = r[3 * v + 1] = r[3 * v + 2] = uint8_t(v);
  AdjustStepByStep(ramp, Adjustment, Opacity, GraphicRect(ramp));
  uint8_t table[256];
  bool identity = true;
  for (int v = 0; v < 256; ++v) {
    table[v] = r[3 * v];
    identity = identity && table[v] == v;
  }
  if (identity) return;
  const size_t bytes = size_t(Rect.Width()) * 3;
  ParallelRows(Rect.Top, Rect.Bottom, RowsPerBand(Rect.Width()), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      MapBytes(Bitmap.ScanLine(y) + 3 * int64_t(Rect.Left), bytes, table);
    }
  });
}

void PaintColorLayer(TBitmap& Dst, TColor Colour, int Opacity, int BlendMode, bool Invert, TRect Rect) {
  const int p = Invert ? -Opacity : Opacity;
  if (BlendMode != 0)
    BlendRectWithColorMode(Colour, p, Dst, BlendMode, Rect);
  else
    BlendRectWithColor24(Dst, Colour, p, Rect);
}

void PaintColorLayerIntoLayer(TColor Colour, int BlendMode, TBitmap& Dst, int Opacity, TRect Rect,
                              bool Invert, TBitmap& DstMask) {
  const int p = Invert ? -Opacity : Opacity;
  MergeColorRectIntoLayerBlend(Colour, BlendMode, Dst, p, Rect, DstMask.Empty() ? nullptr : &DstMask);
}

void MergeLayerBitmapInto(const TBitmap& Image, const TBitmap& Mask, int BlendMode, int Opacity,
                          TRect Rect, int Y, int X, TBitmap& DstMask, TBitmap& Dst) {
  MergeBitmapIntoLayerBlend(Image, MaskOrNull(Mask), GraphicRect(Image), BlendMode, Dst,
                            DstMask.Empty() ? nullptr : &DstMask, X, Y, Rect, Opacity);
}

// ---- Drop shadows ---------------------------------------------------------

TRect ShadowRect(TRect LayerRect, const TLayerShadow& Shadow) {
  const int64_t s = Shadow.Size, dx = Shadow.DX, dy = Shadow.DY;
  return SaturatedRect(LayerRect.Left - s + dx, LayerRect.Top - s + dy, LayerRect.Right + s + dx,
                       LayerRect.Bottom + s + dy);
}

void ShadowBlur(TBitmap& Mask, int Size, TRect Rect) {
  if (Size <= 0) return;
  if (Size == 1)
    Blur3x3(&Mask, Rect);
  else
    GaussianBlurMask(&Mask, Rect, Size / 2);
}

void ShadowBlurGrain(TBitmap& Mask, int Size, TRect Rect) {
  if (Size <= 0) return;
  ShadowBlur(Mask, Size, Rect);
  MaskGrain(Mask, 133, Rect);
}

void MaskGrain(TBitmap& Mask, int Amount, TRect Rect) { MaskGrainAt(Mask, Amount, Rect, 0, 0); }

void BuildShadowMask(const TBitmap& LayerMask, TBitmap& ShadowMask, int W, int H, const TLayerShadow& Shadow) {
  NewBitmap24(ShadowMask, std::max(W, 0), std::max(H, 0), clWhite);
  if (ShadowMask.Empty()) return;
  const int sz = Shadow.Size;
  const TRect whole = GraphicRect(ShadowMask);
  // The layer's rectangle within the shadow rectangle, and where it lies
  // once the shadow is moved by (DX, DY).
  const int64_t lw = int64_t(W) - 2 * int64_t(sz), lh = int64_t(H) - 2 * int64_t(sz);
  const int64_t kx = int64_t(sz) - Shadow.DX, ky = int64_t(sz) - Shadow.DY;
  if (!LayerMask.Empty())
    CopyBitmap24Rect(LayerMask, GraphicRect(LayerMask), ShadowMask, sz, sz, whole);
  else
    FillMaskRect(ShadowMask, SizedRect(sz, sz, lw, lh), 0);  // a mask-less layer is opaque
  SoftenShadowMask(ShadowMask, Shadow, sz, whole, 0, 0);
  if (!LayerMask.Empty())
    PaintColorThroughMask(LayerMask, GraphicRect(LayerMask), ShadowMask, ClampToInt32(kx), ClampToInt32(ky),
                          whole, clWhite, 100);
  else
    FillMaskRect(ShadowMask, SizedRect(kx, ky, lw, lh), 255);
}

void PaintShadowThroughMask(const TBitmap& T, TBitmap& Dst, const TBitmap& LayerMask, int Percent,
                            TColor Colour, TRect ClipDst, TRect ShadowDst, TRect LayerDst) {
  PaintShadowWindow(T, TPoint{0, 0}, T.Width(), T.Height(), Dst, LayerMask, Percent, Colour, ClipDst,
                    ShadowDst, LayerDst);
}

bool PrepareShadowScaled(TShadowDrawing& Out, const TBitmap& LayerMask, const TBitmap& Dst, TRect LayerDoc,
                         const TLayerShadow& Shadow, int LayerOpacity, TRect ClipDst, TRect ClipDoc, TRect ShadowDst,
                         TRect ShadowDoc, TRect LayerDst) {
  if (!Is24(Dst) || !ClipRectToGraphic(ClipDst, Dst)) return false;
  if (ClipDoc.IsEmpty() || LayerDst.IsEmpty() || ShadowDst.IsEmpty() || ShadowDoc.IsEmpty()) return false;
  if (!LayerMask.Empty() && !Is24(LayerMask)) return false;

  TLayerShadow shadow = Shadow;
  if (Width64(ShadowDst) < Width64(ShadowDoc) || Height64(ShadowDst) < Height64(ShadowDoc)) {
    // Zoomed out: build the shadow at the display scale.
    const double p = Width64(ShadowDst) > Height64(ShadowDst) ? double(Width64(ShadowDst)) / double(Width64(ShadowDoc))
                                                              : double(Height64(ShadowDst)) / double(Height64(ShadowDoc));
    shadow.DX = TruncToInt(shadow.DX * p);
    shadow.DY = TruncToInt(shadow.DY * p);
    if (shadow.Size != 0) shadow.Size = std::max(TruncToInt(shadow.Size * p), 1);
    LayerDoc = SizedRect(TruncToInt(LayerDoc.Left * p), TruncToInt(LayerDoc.Top * p), Width64(LayerDst),
                         Height64(LayerDst));
    ShadowDoc = ShadowRect(LayerDoc, shadow);
    ShadowDst = SizedRect(ShadowDst.Left, ShadowDst.Top, Width64(ShadowDoc), Height64(ShadowDoc));
    ClipDoc = SizedRect(TruncToInt(ClipDoc.Left * p), TruncToInt(ClipDoc.Top * p), ClipDst.Width(),
                        ClipDst.Height());
  }
  if (!IntersectRect(ClipDst, ClipDst, ShadowDst) || !IntersectRect(ClipDoc, ClipDoc, ShadowDoc)) return false;

  // The shadow mask T covers ShadowDoc. The painted pixels read the
  // columns and rows of T that ClipDst maps to; the window of T built is
  // those grown by the blur's reach (outside it T stays white, and within
  // the reach of the painted part it is exactly the whole mask).
  const int sz = shadow.Size, grow = ShadowReach(sz);
  const int64_t tw = Width64(ShadowDoc), th = Height64(ShadowDoc);
  const int64_t sw = Width64(ShadowDst), sh = Height64(ShadowDst);
  const int64_t tx0 = NearestIndex(int64_t(ClipDst.Left) - ShadowDst.Left, tw, sw);
  const int64_t tx1 = NearestIndex(int64_t(ClipDst.Right) - 1 - ShadowDst.Left, tw, sw) + 1;
  const int64_t ty0 = NearestIndex(int64_t(ClipDst.Top) - ShadowDst.Top, th, sh);
  const int64_t ty1 = NearestIndex(int64_t(ClipDst.Bottom) - 1 - ShadowDst.Top, th, sh) + 1;
  TRect work = SaturatedRect(tx0 - grow, ty0 - grow, tx1 + grow, ty1 + grow);
  if (!IntersectRect(work, work, SaturatedRect(0, 0, tw, th))) return false;

  // A whole mask kept from an earlier composition, or built whole and kept
  // when the same shadow is asked for again.
  TShadowCache& cache = TShadowCache::Instance();
  // The key's fingerprint reads the whole layer mask: a clip that needs only
  // a sliver of the shadow (a scrolled-in band) builds that window instead.
  const bool cacheable =
      tw * th * 3 <= TShadowCache::EntryLimit && int64_t(work.Width()) * work.Height() * 16 >= tw * th;
  TShadowKey key;
  std::shared_ptr<const TBitmap> kept;
  bool askedBefore = false;
  if (cacheable) {
    key.MaskPrint = MaskFingerprint(LayerMask);
    key.MaskWidth = LayerMask.Width();
    key.MaskHeight = LayerMask.Height();
    key.LayerWidth = Width64(LayerDoc);
    key.LayerHeight = Height64(LayerDoc);
    key.Size = sz;
    key.Grain = Shadow.Diffusion && sz > 0;
    kept = cache.Find(key, askedBefore);
    if (!kept && askedBefore) {
      auto whole = std::make_shared<TBitmap>();
      BuildShadowWindow(LayerMask, Width64(LayerDoc), Height64(LayerDoc), shadow, SaturatedRect(0, 0, tw, th), *whole);
      if (whole->Width() == tw && whole->Height() == th) {
        kept = whole;
        cache.Store(key, kept);
      }
    }
  }
  Out.Kept = kept;
  Out.Origin = TPoint{0, 0};
  if (!kept) {
    BuildShadowWindow(LayerMask, Width64(LayerDoc), Height64(LayerDoc), shadow, work, Out.Window);
    Out.Origin = work.TopLeft();
  }
  Out.LayerMask = &LayerMask;
  Out.TW = tw;
  Out.TH = th;
  Out.Percent = std::clamp(LayerOpacity, 0, 100) * std::clamp(Shadow.Opacity, 0, 100) / 100;
  Out.Colour = Shadow.Colour;
  Out.ClipDst = ClipDst;
  Out.ShadowDst = ShadowDst;
  Out.LayerDst = LayerDst;
  return true;
}

void PaintPreparedShadow(const TShadowDrawing& Shadow, TBitmap& Dst, TRect BandDst) {
  if (!Shadow.LayerMask || !IntersectRect(BandDst, BandDst, Shadow.ClipDst)) return;
  PaintShadowWindow(Shadow.Kept ? *Shadow.Kept : Shadow.Window, Shadow.Origin, Shadow.TW, Shadow.TH, Dst,
                    *Shadow.LayerMask, Shadow.Percent, Shadow.Colour, BandDst, Shadow.ShadowDst, Shadow.LayerDst);
}

void DrawShadowScaled(const TBitmap& LayerMask, TBitmap& Dst, TRect LayerDoc, const TLayerShadow& Shadow,
                      int LayerOpacity, TRect ClipDst, TRect ClipDoc, TRect ShadowDst, TRect ShadowDoc,
                      TRect LayerDst) {
  TShadowDrawing s;
  if (PrepareShadowScaled(s, LayerMask, Dst, LayerDoc, Shadow, LayerOpacity, ClipDst, ClipDoc, ShadowDst, ShadowDoc,
                          LayerDst))
    PaintPreparedShadow(s, Dst, s.ClipDst);
}
