#include "pixel/MaskEdgeEffects.h"

#include "pixel/Blurs.h"
#include "pixel/GreyMask.h"
#include "pixel/NoiseTextures.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

void ApplyMaskEdgeEffect(TBitmap& Mask, TMaskEdgeEffect Effect, bool ReseedFromClock) {
  // The shrink comes first so that the softened edge stays inside the black
  // area the colour test found: nothing the user meant to keep turns grey.
  switch (Effect) {
    case TMaskEdgeEffect::None:
      return;
    case TMaskEdgeEffect::Smoothing:
      GrowMask24(Mask, -1, WholeImageRect);
      AntialiasMaskStairs(Mask, WholeImageRect, 33);
      return;
    case TMaskEdgeEffect::Blur:
      GrowMask24(Mask, -1, WholeImageRect);
      GaussianBlurMask(&Mask, WholeImageRect, 1.0);
      return;
    case TMaskEdgeEffect::ProgressiveContour:
      GrowMask24(Mask, -6, WholeImageRect);
      GaussianBlurMask(&Mask, WholeImageRect, 3.0);
      return;
    case TMaskEdgeEffect::Diffusion:
      GrowMask24(Mask, -4, WholeImageRect);
      ScatterPixels24(Mask, 4, 0, WholeImageRect, ReseedFromClock);
      return;
  }
}

void ApplyMaskEdgeEffect(TBitmap& Mask, int EffectIndex, bool ReseedFromClock) {
  if (EffectIndex < 0 || EffectIndex > int(TMaskEdgeEffect::Diffusion)) return;
  ApplyMaskEdgeEffect(Mask, TMaskEdgeEffect(EffectIndex), ReseedFromClock);
}
