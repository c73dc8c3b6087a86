#include "document/selection/SelMask.h"

#include "platform/graphics/Bitmap.h"

int ConfineEdgeMode(int EdgeMode, bool IsTrueColor, TSelSmoothing Smoothing, TMyShape Kind,
                    bool Inverted) {
  int e = (IsTrueColor && Smoothing != TSelSmoothing::None) ? EdgeMode : 0;
  if (e == 1 && Smoothing != TSelSmoothing::Feathered) e = 2;
  if (e == 2 && Kind == ssRect) e = 0;
  const bool needsMask = Kind != ssRect || Inverted || e == 1;
  return needsMask ? e : -1;
}

bool IsMaskSelection(bool) { return false; }
std::unique_ptr<TBitmap> NewSelectionMaskBitmap(bool) { return nullptr; }
void FillSelectionShape(TBitmap&, TRect, TColor, bool) {}
void OutlineSelectionShape(TBitmap&, TRect, TColor, int, bool) {}
void DrawSelectionShapeFilled(TBitmap&, TRect, TColor, bool) {}
void DrawSelectionShapeOutline(TBitmap&, TRect, TColor, int, bool) {}
std::unique_ptr<TBitmap> SelectionMaskOfRect(TRect, bool, bool) { return nullptr; }
std::unique_ptr<TBitmap> ImageSelectionMask(bool, bool) { return nullptr; }
std::unique_ptr<TBitmap> DocumentSelectionMaskOfRect(TRect, bool, bool) { return nullptr; }
std::unique_ptr<TBitmap> DocumentSelectionMask(bool, bool) { return nullptr; }
std::unique_ptr<TBitmap> HardSelectionMask() { return nullptr; }
std::unique_ptr<TBitmap> SmoothSelectionMask() { return nullptr; }
std::unique_ptr<TBitmap> FeatheredSelectionMask() { return nullptr; }
std::unique_ptr<TBitmap> FeatheredPointSelectionMask() { return nullptr; }
std::unique_ptr<TBitmap> SelectionMaskWithEdge(int) { return nullptr; }
void ConfineToSelection(int) {}
void StrokeSelection(TColor, int, bool, const std::string&) {}
void FrameImageWithPattern(TBitmap&, TRect, int, const std::string&) {}
void StrokeSelectionWithPattern(TBitmap&, TRect, int, bool, const std::string&) {}
void InvertedSelectionToBitmap(TRect& Rect) { Rect = TRect{}; }
void CombineShapeWithSelection(TRect, bool, TRect& SelRect) { SelRect = TRect{}; }
void SetSelectionFromMask(const TBitmap&, int, TRect& Rect) { Rect = TRect{}; }
void SelectionToBorder(int, TRect& Rect) { Rect = TRect{}; }
