/*
 * Defines the image and mask helpers as calls that change neither bitmap, with fixed results for
 * the queries. The edge bleed radius is 0, and both mask tests answer false whatever the mask
 * holds.
 */
#include "document/LayerUtils.h"

void FlipOrRotate(TBitmap*, int) {}
void OffsetLayerBitmap(TBitmap&, int, int, bool) {}
void ResizeLayerBitmaps(int, int, TBitmap&, TBitmap&) {}
void ResizeImageAndMask(int, int, int, TBitmap&, TBitmap&) {}
int EdgeBleedRadius(int, int, const TBitmap&) { return 0; }
void TransformImageAndMask(TBitmap&, TBitmap&, TTransformation&) {}
void CropImageAndMaskToContent(TBitmap&, TBitmap&, TPoint&) {}
void ExpandBitmap(TBitmap*, int, int, int, int) {}
void WhitenTransparentPixels(TBitmap&, const TBitmap&) {}
bool IsMaskOpaque(const TBitmap&) { return false; }
bool IsMaskTransparentAt(const TBitmap&, int, int) { return false; }
void BleedIntoTransparentPixels(TBitmap&, const TBitmap&, int, TRect) {}
void BleedIntoKeyColor(TBitmap&, int, TColor, TRect) {}
void BleedIntoKeyColorPass(TBitmap&, TColor, TRect) {}
void ShowInvalidDataFileMessage() {}
