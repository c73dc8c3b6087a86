/*
 * Supplies the composing, shadow and merge methods of TLayeredDocument with bodies that draw
 * nothing and leave their bitmaps and layers untouched. Callers get fixed answers: the background
 * counts as not transparent and no shadow layer is created.
 */
#include "document/LayeredDocument.h"

bool TLayeredDocument::IsBackgroundTransparent() const { return false; }
void TLayeredDocument::ComposeLayerInto(int, TBitmap&, bool, TRect, int, int) {}
void TLayeredDocument::ComposeLayerWithMaskInto(int, TBitmap&, TRect, int, int, TBitmap&) {}
void TLayeredDocument::ComposeInto(TBitmap&, int, bool, TRect, int) {}
void TLayeredDocument::ComposeWithMaskInto(TBitmap&, TBitmap&, int, int) {}
void TLayeredDocument::FlattenToPicture(bool) {}
void TLayeredDocument::ComposeRegionInto(int, int, TBitmap&) {}
void TLayeredDocument::ComposeRegionWithMaskInto(int, int, TBitmap&, TBitmap&) {}
void TLayeredDocument::GetFlattenedWithAlpha(TBitmap&) {}
std::unique_ptr<TLayerItem> TLayeredDocument::CreateShadowLayer(const TLayerItem&) { return nullptr; }
void TLayeredDocument::ApplyShadow(TLayerItem&) {}
void TLayeredDocument::MergeLayerInto(TLayerItem&, TLayerItem&, bool, bool) {}
void TLayeredDocument::MergeDown(bool) {}
// The result is the index of the top layer, so it is -1 for an empty list.
int TLayeredDocument::MergeLayers(bool) { return Layers.Count() - 1; }
