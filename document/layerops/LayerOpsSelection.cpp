/*
 * Fetches the active selection's mask for a rectangle, in layer or in picture pixels. Both entry
 * points first read the inverted and smoothing settings, which fails without a selection, then
 * have the mask built and checked.
 */
#include "document/layerops/LayerOpsSelection.h"

#include <memory>

#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "pixel/MainFormServices.h"

namespace {

bool Flags(bool& Inverted, bool& Smooth) {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = s ? s->ActiveSelection() : nullptr;
  if (!sel) return false;
  Inverted = sel->Inverted();
  Smooth = s->SelectionSmoothing() != 0;
  return true;
}

// The size check comes before the move, so a refused mask leaves the caller's bitmap untouched.
bool Take(std::unique_ptr<TBitmap> Made, const TRect& Rect, TBitmap& Mask) {
  if (!Made || Made->Width() != Rect.Width() || Made->Height() != Rect.Height()) return false;
  Mask = std::move(*Made);
  return true;
}

}  // namespace

bool SelectionMaskForLayerRect(const TRect& Rect, TBitmap& Mask) {
  bool inverted = false, smooth = false;
  return Flags(inverted, smooth) && Take(SelectionMaskOfRect(Rect, inverted, smooth), Rect, Mask);
}

bool SelectionMaskForDocumentRect(const TRect& Rect, TBitmap& Mask) {
  bool inverted = false, smooth = false;
  return Flags(inverted, smooth) && Take(DocumentSelectionMaskOfRect(Rect, inverted, smooth), Rect, Mask);
}
