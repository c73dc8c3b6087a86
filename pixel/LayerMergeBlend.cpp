#include "pixel/BlendModes.h"
#include "pixel/LayerMerge.h"

void MergePixelIntoLayerBlend(TPixel24&, uint8_t&, int, const TPixel24&) {}
void MergePixelIntoLayerNegative(TPixel24&, uint8_t&, int, const TPixel24&) {}
void MergeBitmapIntoLayerBlend(const TBitmap&, const TBitmap*, TRect, int, TBitmap&, TBitmap*, int, int, TRect, int) {}
void MergeColorThroughMaskIntoLayer(const TBitmap&, TColor, TRect, TBitmap&, TBitmap*, int, int, TRect, int, const TBitmap*) {}
void MergeColorRectIntoLayer(TColor, TBitmap&, TBitmap*, int, TRect) {}
void MergeColorRectIntoLayerBlend(TColor, int, TBitmap&, int, TRect, TBitmap*) {}
void MergeColorRectIntoLayerNegative(TColor, TBitmap&, TBitmap*, int, TRect) {}
void MergeColorRectIntoLayerNegativeBlend(TColor, int, TBitmap&, TBitmap*, int, TRect) {}
void MergePatternIntoLayer(const TBitmap&, const TBitmap*, TBitmap&, TBitmap*, int, int, TRect, int, const TBitmap*) {}
