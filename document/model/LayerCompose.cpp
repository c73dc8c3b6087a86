// Composition of the layers (flattening, images with a mask), drop shadow
// layers and the merges of layers into one another.
#include <algorithm>
#include <memory>

#include "document/model/LayerPaint.h"
#include "document/model/LayeredDocument.h"
#include "pixel/Bitmap32.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numbers.h"

namespace {

// The kinds that have an image of their own, and so can cast a shadow.
bool IsPixelLayer(const TLayerItem& L) { return L.Kind == lkBitmap || L.Kind == lkText; }

// A text layer's pixels, from its data when it has none yet (a layer read
// from a file is not rendered until something needs it).
void RenderTextLayer(TLayerItem& L) {
  if (L.Kind == lkText && L.LayerData) L.LayerData->Render(L);
}

// R moved by (DX, DY), saturating.
TRect Moved(TRect R, int DX, int DY) {
  return {ClampToInt32(int64_t(R.Left) + DX), ClampToInt32(int64_t(R.Top) + DY), ClampToInt32(int64_t(R.Right) + DX),
          ClampToInt32(int64_t(R.Bottom) + DY)};
}

// A side in 64 bits, clamped: a bitmap that large is refused by its size
// check rather than wrapping round.
int Side(int32_t Low, int32_t High) { return ClampToInt32(std::max<int64_t>(int64_t(High) - Low, 0)); }

// An offset plus a layer position, saturating.
int Plus(int A, int B) { return ClampToInt32(int64_t(A) + B); }

}  // namespace

// Tells whether something behind the background could show through; ComposeInto then lays white
// first. A document without layers answers false.
bool TLayeredDocument::IsBackgroundTransparent() const {
  if (Layers.Count() == 0) return false;
  const TLayerItem& bg = Layers[0];
  return bg.Image.Transparent() || !bg.Mask.Empty() || !bg.Visible || bg.Opacity < 100;
}

// Paints one layer onto a destination without alpha. Adjustments work on what Dst already holds,
// so layers must be composed from the bottom up.
void TLayeredDocument::ComposeLayerInto(int Index, TBitmap& Dst, bool IncludeHidden, TRect Rect, int DX, int DY) {
  TLayerItem& L = Layers[Index];
  if ((!L.Visible && !IncludeHidden) || L.Opacity == 0) return;
  if (!ClipRectToGraphic(Rect, Dst)) return;
  switch (L.Kind) {
    case lkBitmap:
    case lkText: {
      if (L.Kind == lkText) {
        if (!L.LayerData) return;
        L.LayerData->Render(L);
      }
      // The shadow is left out for the current layer while MoveState is 2, and for a layer with a
      // pending transform.
      const bool dragged = MoveState == 2 && Index == CurrentLayerIndex;
      if (L.Shadow.Enabled && !L.PendingTransform && !dragged) {
        const TRect layerRect = Moved(L.GetBounds(), DX, DY);
        const TRect shadowRect = ShadowRect(layerRect, L.Shadow);
        DrawShadowScaled(L.Mask, Dst, layerRect, L.Shadow, L.Opacity, Rect, Rect, shadowRect, shadowRect,
                         layerRect);
      }
      if (L.PendingTransform)
        PaintLayerTransformed(L.Image, Dst, Moved(L.GetBounds(), DX, DY), L.BlendMode, L.Mask, L.Opacity,
                              *L.PendingTransform, Rect);
      else
        PaintLayerAt(L.Image, Dst, Plus(DX, L.Offset.X), L.BlendMode, L.Mask, L.Opacity, Rect, Plus(DY, L.Offset.Y));
      break;
    }
    case lkAdjustment:
      ApplyAdjustment(Dst, L.Adjustment, L.Opacity, Rect);
      break;
    case lkColor:
      PaintColorLayer(Dst, L.Colour, L.Opacity, L.BlendMode, L.Invert != 0, Rect);
      break;
    default:
      break;
  }
}

// The counterpart for a destination with alpha: DstMask is built up along with Dst. Hidden layers
// are always skipped here, and DY comes before DX, the reverse of ComposeLayerInto; both are plain
// ints, so the compiler will not notice a swap.
void TLayeredDocument::ComposeLayerWithMaskInto(int Index, TBitmap& Dst, TRect Rect, int DY, int DX,
                                                TBitmap& DstMask) {
  TLayerItem& L = Layers[Index];
  if (!L.Visible || L.Opacity == 0) return;
  switch (L.Kind) {
    case lkBitmap:
    case lkText: {
      // Saves, copies and exports with transparency come through here, often
      // before the text layer was ever shown.
      RenderTextLayer(L);
      if (L.Shadow.Enabled) {
        const std::unique_ptr<TLayerItem> s = CreateShadowLayer(L);
        // The shadow goes below the layer and is weakened by the layer's opacity too: 50 and 60
        // give 30.
        MergeLayerBitmapInto(s->Image, s->Mask, 0, L.Opacity * s->Opacity / 100, Rect, Plus(DY, s->Offset.Y),
                             Plus(DX, s->Offset.X), DstMask, Dst);
      }
      MergeLayerBitmapInto(L.Image, L.Mask, L.BlendMode, L.Opacity, Rect, Plus(DY, L.Offset.Y),
                           Plus(DX, L.Offset.X), DstMask, Dst);
      break;
    }
    case lkAdjustment:
      // An adjustment changes colours only, so DstMask is not passed.
      ApplyAdjustment(Dst, L.Adjustment, L.Opacity, Rect);
      break;
    case lkColor:
      PaintColorLayerIntoLayer(L.Colour, L.BlendMode, Dst, L.Opacity, Rect, L.Invert != 0, DstMask);
      break;
    default:
      break;
  }
}

void TLayeredDocument::ComposeInto(TBitmap& Dst, int DX, bool IncludeHidden, TRect Rect, int DY) {
  if (!IntersectRect(Rect, Rect, GraphicRect(Dst))) return;
  // Covers what Dst held before, which would otherwise show through the transparent parts.
  if (IsBackgroundTransparent()) BlendRectWithColor24(Dst, clWhite, 100, Rect);
  for (int i = 0; i < Layers.Count(); ++i) ComposeLayerInto(i, Dst, IncludeHidden, Rect, DX, DY);
}

// Neither bitmap is cleared here. The caller prepares both, as GetFlattenedWithAlpha does with
// white, which in the mask means transparent.
void TLayeredDocument::ComposeWithMaskInto(TBitmap& Dst, TBitmap& DstMask, int DY, int DX) {
  for (int i = 0; i < Layers.Count(); ++i) ComposeLayerWithMaskInto(i, Dst, WholeImageRect, DY, DX, DstMask);
}

void TLayeredDocument::FlattenToPicture(bool IncludeHidden) {
  ComposeInto(Picture, 0, IncludeHidden, WholeImageRect, 0);
}

void TLayeredDocument::ComposeRegionInto(int X, int Y, TBitmap& Dst) {
  // The negated position brings document point (X, Y) to the corner of Dst: with X = 40, a layer
  // at 50 is drawn at 10.
  ComposeInto(Dst, -X, false, WholeImageRect, -Y);
}

void TLayeredDocument::ComposeRegionWithMaskInto(int X, int Y, TBitmap& DstMask, TBitmap& Dst) {
  ComposeWithMaskInto(Dst, DstMask, -Y, -X);
}

// Takes the cheapest route that fits. A visible background without a mask gives a plain 24-bit
// picture; a single masked layer at full opacity is joined with its mask directly; anything else
// is composed over a transparent canvas of the background's size. Without layers, Bitmap is left
// unchanged.
void TLayeredDocument::GetFlattenedWithAlpha(TBitmap& Bitmap) {
  if (Layers.Count() == 0) return;
  const TLayerItem& bg = Layers[0];
  if (bg.Mask.Empty() && bg.Visible) {
    FlattenToPicture(false);
    Bitmap.Assign(Picture);
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  } else if (Layers.Count() == 1 && bg.Visible && bg.Opacity == 100) {
    MergeColorAndMaskToBitmap32(bg.Image, bg.Mask, Bitmap);
  } else {
    TBitmap image, mask;
    NewBitmap24(image, bg.Image.Width(), bg.Image.Height(), clWhite);
    NewBitmap24(mask, bg.Image.Width(), bg.Image.Height(), clWhite);
    ComposeWithMaskInto(image, mask, 0, 0);
    MergeColorAndMaskToBitmap32(image, mask, Bitmap);
  }
}

// The image is a plain area of the shadow's colour; its shape lies entirely in the mask. The
// caller adds the layer's own opacity.
std::unique_ptr<TLayerItem> TLayeredDocument::CreateShadowLayer(const TLayerItem& Layer) {
  const TRect r = ShadowRect(Layer.GetBounds(), Layer.Shadow);
  auto s = std::make_unique<TLayerItem>();
  const int w = Side(r.Left, r.Right), h = Side(r.Top, r.Bottom);
  NewBitmap24(s->Image, w, h, Layer.Shadow.Colour);
  BuildShadowMask(Layer.Mask, s->Mask, w, h, Layer.Shadow);
  s->Offset = r.TopLeft();
  // Clamped before the narrowing, since 300 would otherwise wrap to 44.
  s->Opacity = uint8_t(std::clamp(Layer.Shadow.Opacity, 0, 100));
  s->BlendMode = 0;
  s->Kind = lkBitmap;
  return s;
}

namespace {

// Restores a layer's opacity however the merge ends.
struct TOpacityRestore {
  TLayerItem& Layer;
  uint8_t Saved;
  ~TOpacityRestore() { Layer.Opacity = Saved; }
};

}  // namespace

// The shadow of a bitmap or text layer baked into its pixels: the shadow
// layer below, the layer above, the result kept in the layer.
static void BakeShadow(TLayeredDocument& Doc, TLayerItem& L) {
  L.Shadow.Enabled = 0;
  // The shadow is built from the layer's mask and bounds, so a text layer needs its pixels first.
  RenderTextLayer(L);
  const std::unique_ptr<TLayerItem> s = Doc.CreateShadowLayer(L);
  // For a bitmap layer the merge runs at 100 and the old opacity returns afterwards. Merged at 50
  // and then shown at 50, it would come out at 25.
  TOpacityRestore restore{L, L.Opacity};
  L.Opacity = 100;
  // The layer is the source and also keeps the result, which turns a text layer into a bitmap
  // layer.
  Doc.MergeLayerInto(L, *s, false, true);
}

void TLayeredDocument::ApplyShadow(TLayerItem& Layer) {
  // Text layers are not baked here, as that would cost them their editable text.
  if (!Layer.Shadow.Enabled || Layer.Kind != lkBitmap) return;
  BakeShadow(*this, Layer);
}

// Merges Source onto Target by one of several routes. The background is painted in place and keeps
// its size; adjustment and colour sources change the target's existing pixels; other layers are
// drawn on a new canvas that covers both. KeepInSource decides which of the two receives that
// canvas.
void TLayeredDocument::MergeLayerInto(TLayerItem& Source, TLayerItem& Target, bool CropAfter, bool KeepInSource) {
  const bool targetIsBackground = Layers.Count() > 0 && &Layers[0] == &Target;
  // -1 for a layer outside the list, such as the target made by BakeShadow; the routes that work
  // by index are then closed.
  const int sourceIndex = Layers.IndexOf(&Source);
  if (targetIsBackground && Target.Mask.Empty() && !KeepInSource && sourceIndex >= 0) {
    // Composed in place onto the opaque background, shadow included.
    ComposeLayerInto(sourceIndex, Target.Image, false, WholeImageRect, 0, 0);
    return;
  }
  if (Source.Kind == lkAdjustment) {
    ApplyAdjustment(Target.Image, Source.Adjustment, Source.Opacity, WholeImageRect);
    return;
  }
  if (Source.Kind == lkColor) {
    PaintColorLayerIntoLayer(Source.Colour, Source.BlendMode, Target.Image, Source.Opacity, WholeImageRect,
                             Source.Invert != 0, Target.Mask);
    return;
  }
  if (targetIsBackground && !KeepInSource && sourceIndex >= 0) {
    ComposeLayerWithMaskInto(sourceIndex, Target.Image, WholeImageRect, 0, 0, Target.Mask);
    return;
  }

  RenderTextLayer(Source);
  TRect u;
  // A target at (0, 0, 10, 10) and a source at (-5, 2, 8, 20) give (-5, 0, 10, 20). Subtracting
  // its corner puts the target at x = 5 and the source at x = 0 on the new canvas.
  UnionRect(u, Source.GetBounds(), Target.GetBounds());
  Source.EnsureMask(false);
  Target.EnsureMask(false);
  TBitmap image, mask;
  NewBitmap24(image, Side(u.Left, u.Right), Side(u.Top, u.Bottom), clWhite);
  NewBitmap24(mask, Side(u.Left, u.Right), Side(u.Top, u.Bottom), clWhite);
  const TRect whole = GraphicRect(image);
  // The target goes first, with blend mode 0, as there is nothing below it to blend with; the
  // source then blends onto it.
  MergeLayerBitmapInto(Target.Image, Target.Mask, 0, Target.Opacity, whole, Target.Offset.Y - u.Top,
                       Target.Offset.X - u.Left, mask, image);
  MergeLayerBitmapInto(Source.Image, Source.Mask, Source.BlendMode, Source.Opacity, whole,
                       Source.Offset.Y - u.Top, Source.Offset.X - u.Left, mask, image);
  TLayerItem& result = KeepInSource ? Source : Target;
  result.Kind = lkBitmap;
  // Replaced only after both layers were read, because the result is one of them.
  result.Image = std::move(image);
  result.Mask = std::move(mask);
  result.Offset = u.TopLeft();
  // Both opacities are already part of the merged pixels and must not apply again.
  result.Opacity = 100;
  if (CropAfter) result.CropToContent();
}

void TLayeredDocument::MergeDown(bool CropAfter) {
  const int c = CurrentLayerIndex;
  if (c <= 0 || c >= Layers.Count()) return;
  TLayerItem& current = Layers[c];
  TLayerItem& below = Layers[c - 1];
  // Only a bitmap layer can receive the merge; above any other kind the call changes nothing.
  if (below.Kind != lkBitmap) return;
  // Merging into a layer other than the background ignores shadows, and the
  // merged layer is deleted: bake its shadow first (a text layer's too).
  if (current.Shadow.Enabled && c - 1 != 0 && IsPixelLayer(current)) BakeShadow(*this, current);
  MergeLayerInto(current, below, CropAfter, false);
  // Destroys the layer that current refers to, so the reference must not be used from here on.
  Layers.Delete(c);
  SetCurrentLayerIndex(c - 1);
}

// Folds the visible layers into the background, bottom to top, and returns the index of the last
// layer left: 0 when all were merged, -1 for an empty document. Hidden layers are dropped unless
// KeepHidden is set.
int TLayeredDocument::MergeLayers(bool KeepHidden) {
  if (Layers.Count() < 2) return Layers.Count() - 1;
  TLayerItem& bg = Layers[0];
  // A hidden background must not appear in the result, yet it receives the other layers. Its mask
  // is made transparent here, and it is shown again at the end.
  if (!bg.Visible) {
    if (bg.Mask.Empty())
      bg.EnsureMask(true);
    else
      NewBitmap24(bg.Mask, bg.Mask.Width(), bg.Mask.Height(), clWhite);
  }
  int i = 1;
  // The index advances only past a kept layer; after a deletion the next layer has slid into the
  // same place.
  while (i < Layers.Count()) {
    if (Layers[i].Visible) {
      if (bg.Mask.Empty())
        ComposeLayerInto(i, bg.Image, false, WholeImageRect, 0, 0);
      else
        ComposeLayerWithMaskInto(i, bg.Image, WholeImageRect, 0, 0, bg.Mask);
      Layers.Delete(i);
    } else if (KeepHidden) {
      ++i;
    } else {
      Layers.Delete(i);
    }
  }
  bg.Visible = 1;
  SetCurrentLayerIndex(0);
  Invalidate();
  return Layers.Count() - 1;
}
