// The selection masks the layer operations and the clipboard take from the
// active selection: its inverted flag applied, smoothed unless the menu's
// smoothing is "Aucun". Black = selected.
#pragma once

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

// Rect in current-layer pixels. False (Mask unchanged) without a selection
// or when the mask would not have Rect's size.
bool SelectionMaskForLayerRect(const TRect& Rect, TBitmap& Mask);
// Rect in picture pixels.
bool SelectionMaskForDocumentRect(const TRect& Rect, TBitmap& Mask);
