// Painting one layer onto a bitmap by its kind (bitmap or text layer with
// blend mode, opacity and mask; adjustment layer; colour layer) and the
// layer drop shadow: its rectangle, its silhouette mask, and drawing it
// straight onto a bitmap at any display scale. The document's composition
// and merges (LayerCompose.cpp) and the zoomed view build on these.
//
// Images are 24-bit; masks are 24-bit grey (255 - alpha, first byte read)
// of the image's size, and an empty mask means fully opaque. Rectangles
// exclude their right column and bottom row.
#pragma once

#include <cstdint>
#include <memory>

#include "document/model/layers.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TBitmap;
class TTransformation;

// ---- One layer ------------------------------------------------------------

// Image with its top-left at (X, Y) into Dst, within Rect: BlendMode 0 is
// PaintLayerPlain, any other BlendBitmap with the mask and opacity.
void PaintLayerAt(const TBitmap& Image, TBitmap& Dst, int X, int BlendMode, const TBitmap& Mask,
                  int Opacity, TRect Rect, int Y);
// The "Normal" member: through a non-empty mask; else, for an image whose
// Transparent flag is set, keyed on its transparent colour (tolerance 0);
// else a plain merge, all at Opacity percent.
void PaintLayerPlain(const TBitmap& Image, TBitmap& Dst, int X, const TBitmap& Mask, int Opacity,
                     TRect Rect, int Y);
// Image mapped by Transformation, its transformed bounds shown on DstRect
// (a zoomed copy of them on a display buffer), within ClipRect.
void PaintLayerTransformed(const TBitmap& Image, TBitmap& Dst, TRect DstRect, int BlendMode,
                           const TBitmap& Mask, int Opacity, TTransformation& Transformation,
                           TRect ClipRect);
// The corrections of an adjustment layer, each scaled by Opacity percent
// (Value x Opacity div 100), in the order brightness, contrast, saturation,
// hue; then, when Gamma is not exactly 1.0, the gamma
// (Gamma - 1) x Opacity / 100 + 1.
void ApplyAdjustment(TBitmap& Bitmap, const TLayerAdjustment& Adjustment, int Opacity, TRect Rect);
// A colour layer: Dst moves Opacity percent toward Colour through the blend
// mode, or away from it with Invert.
void PaintColorLayer(TBitmap& Dst, TColor Colour, int Opacity, int BlendMode, bool Invert, TRect Rect);
// The same into a layer that has a mask (empty: opaque), by the layer
// merge rule.
void PaintColorLayerIntoLayer(TColor Colour, int BlendMode, TBitmap& Dst, int Opacity, TRect Rect,
                              bool Invert, TBitmap& DstMask);
// The whole of Image (with its mask) placed at (X, Y) merged into the layer
// Dst and its mask DstMask (empty: opaque), within Rect.
void MergeLayerBitmapInto(const TBitmap& Image, const TBitmap& Mask, int BlendMode, int Opacity,
                          TRect Rect, int Y, int X, TBitmap& DstMask, TBitmap& Dst);

// ---- Drop shadows ---------------------------------------------------------

// LayerRect grown by Shadow.Size on every side, then moved by (DX, DY)
// (saturating, so values from a file cannot overflow).
TRect ShadowRect(TRect LayerRect, const TLayerShadow& Shadow);
// Softens a shadow mask within Rect: Size 1 a 3 x 3 mean, larger sizes a
// Gaussian of radius Size div 2; Size 0 or below nothing.
void ShadowBlur(TBitmap& Mask, int Size, TRect Rect);
// ShadowBlur, then the grain of the "Diffusion" style (MaskGrain 133);
// nothing for Size 0 or below.
void ShadowBlurGrain(TBitmap& Mask, int Size, TRect Rect);
// Every mask value v below 255 within Rect becomes v + g - Amount div 2,
// clamped to 0..255, where g in 0..Amount-1 is a fixed hash of the pixel's
// position in the mask. The grain is the same on every call, so every
// repaint, flatten and save of a shadow agrees; the program's random
// generator is not touched. Nothing for Amount 0 or below.
void MaskGrain(TBitmap& Mask, int Amount, TRect Rect);
// ShadowMask becomes the W x H mask of a shadow rectangle (ShadowRect of
// the layer's rectangle): the layer's silhouette at (Size, Size), softened
// (with grain for the "Diffusion" style), with the layer's own area knocked
// out in proportion to its alpha, so the shadow never shows through the
// layer. An empty layer mask is an opaque silhouette of the layer's
// rectangle, (W - 2 Size) x (H - 2 Size).
void BuildShadowMask(const TBitmap& LayerMask, TBitmap& ShadowMask, int W, int H,
                     const TLayerShadow& Shadow);
// Paints Colour at Percent onto the pixels of ClipDst through the shadow
// mask T shown on ShadowDst (nearest neighbour); inside LayerDst the shadow
// is weighed by the layer mask's transparency there (an empty layer mask
// hides the shadow under the whole layer).
void PaintShadowThroughMask(const TBitmap& T, TBitmap& Dst, const TBitmap& LayerMask, int Percent,
                            TColor Colour, TRect ClipDst, TRect ShadowDst, TRect LayerDst);
// Draws a layer's shadow onto Dst, a bitmap at any display scale. The *Doc
// rectangles are in document pixels, the *Dst rectangles the same ones on
// Dst (equal at scale 1). Zoomed out, the shadow is built at the display
// scale; zoomed in, at document scale and sampled. Only the part of the
// shadow that the clip needs is built.
void DrawShadowScaled(const TBitmap& LayerMask, TBitmap& Dst, TRect LayerDoc, const TLayerShadow& Shadow,
                      int LayerOpacity, TRect ClipDst, TRect ClipDoc, TRect ShadowDst, TRect ShadowDoc,
                      TRect LayerDst);

// DrawShadowScaled in two steps, for a composition in row bands: the mask
// found or built once for the whole clip, then painted band by band (any
// bands, on any threads, give the pixels of the one call).
struct TShadowDrawing {
  std::shared_ptr<const TBitmap> Kept;  // a whole kept mask, or
  TBitmap Window;                        // the window of it the clip reads, at Origin
  TPoint Origin{0, 0};
  const TBitmap* LayerMask = nullptr;    // null: nothing to paint
  int64_t TW = 0, TH = 0;
  int Percent = 0;
  TColor Colour = 0;
  TRect ClipDst, ShadowDst, LayerDst;
};
// False when there is nothing to paint.
bool PrepareShadowScaled(TShadowDrawing& Out, const TBitmap& LayerMask, const TBitmap& Dst, TRect LayerDoc,
                         const TLayerShadow& Shadow, int LayerOpacity, TRect ClipDst, TRect ClipDoc, TRect ShadowDst,
                         TRect ShadowDoc, TRect LayerDst);
// The prepared shadow's pixels within BandDst.
void PaintPreparedShadow(const TShadowDrawing& Shadow, TBitmap& Dst, TRect BandDst);
