/*
 * Finds an area of similar colour around a point and either returns it as a mask or paints it.
 * Both functions start from an all-white footprint; FloodFillArea, given clNone and that
 * footprint, marks the area there and leaves the planes alone. FillLayerAt then merges a colour or
 * pattern through the footprint, except in the plain case, where the flood fill paints directly.
 */
#include "document/paint/ClickTools.h"

#include "pixel/FloodFill.h"
#include "pixel/GreyMask.h"
#include "pixel/LayerMerge.h"
#include "platform/graphics/Bitmap.h"

namespace {

bool Given(const TBitmap* b) { return b != nullptr && !b->Empty(); }

TBitmap WhiteMask(int W, int H) {
  TBitmap m(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y) std::fill_n(m.ScanLine(y), size_t(W) * 3, uint8_t(255));
  return m;
}

}  // namespace

bool MagicWandMask(const TBitmap& Image, const TBitmap* Alpha, TPoint P, int Tolerance, bool ByColour,
                   TBitmap& Mask) {
  const TRect all = Rect(0, 0, Image.Width(), Image.Height());
  Mask = WhiteMask(Image.Width(), Image.Height());
  const TBitmap* alpha = Given(Alpha) ? Alpha : nullptr;
  if (ByColour) {
    MaskFromColor(Image, Mask, Image.GetPixelColor(P.X, P.Y), Tolerance, false, all);
    if (alpha) MaxMergeMask24(*alpha, Mask, 0, 0, all);
    return true;
  }
  TBitmap& image = const_cast<TBitmap&>(Image);  // left alone: the footprint takes the fill
  return FloodFillArea(image, alpha, P.X, P.Y, clNone, Tolerance, 100, all, &Mask) != FloodFillRefused;
}

int FillLayerAt(TBitmap& Image, TBitmap* Alpha, bool OnAlpha, TPoint P, TColor Colour, int Tolerance,
                int Opacity, TRect Rect, const TBitmap* Pattern, const TBitmap* PatternMask) {
  TBitmap* alpha = Given(Alpha) ? Alpha : nullptr;
  const bool pattern = Given(Pattern);
  if (!OnAlpha && !pattern) return FloodFillArea(Image, alpha, P.X, P.Y, Colour, Tolerance, Opacity, Rect, nullptr);
  TBitmap footprint = WhiteMask(Image.Width(), Image.Height());
  int result;
  // The bounds are tested before the raw row is read. Mask values are 255 - alpha, so 200 means
  // alpha 55, a mostly transparent spot, and the area is searched on alpha alone.
  if (OnAlpha && alpha && P.X >= 0 && P.Y >= 0 && P.X < alpha->Width() && P.Y < alpha->Height() &&
      alpha->ScanLine(P.Y)[size_t(P.X) * 3] >= 128)
    result = FloodFillArea(*alpha, nullptr, P.X, P.Y, clNone, Tolerance, 100, Rect, &footprint);
  else
    result = FloodFillArea(Image, alpha, P.X, P.Y, clNone, Tolerance, 100, Rect, &footprint);
  // A refused fill leaves before the merge, so both planes stay unchanged.
  if (result == FloodFillRefused) return result;
  // Off alpha the merge gets no mask to write to, even when the layer has one.
  TBitmap* into = OnAlpha ? alpha : nullptr;
  if (pattern)
    MergePatternIntoLayer(*Pattern, Given(PatternMask) ? PatternMask : nullptr, Image, into, 0, 0, Rect, Opacity,
                          &footprint);
  else
    MergeColorThroughMaskIntoLayer(footprint, Colour, ::Rect(0, 0, footprint.Width(), footprint.Height()), Image,
                                   into, 0, 0, Rect, Opacity, nullptr);
  return result;
}
