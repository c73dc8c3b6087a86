// Text layers drawn from their text data: the text mask through Qt's font
// engine (black text on white, grey at antialiased edges), the layer's image
// and alpha built from it (colour or pattern fill, outline, bevel, blur,
// negative), creating and re-rendering text layers for the text dialog, and
// text made into a selection.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TLayerItem;
class TTextData;

// The text mask may be at most this many pixels on a side and in area.
constexpr int MaxTextMaskSide = 32767;
constexpr int64_t MaxTextMaskPixels = int64_t(1) << 26;

class ETextMaskTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message shown when a text cannot be drawn.
extern const char* const TextTooLargeMessage;

// A new 24-bit text mask. Raises ETextMaskTooLarge beyond the caps.
TBitmap BuildTextMask(const TTextData& TextData);
// Layer's image and alpha from its text data, opacity and shadow copied; the
// offset is kept. A text too large to draw leaves a one-pixel transparent
// layer and a message.
void RenderTextLayer(TLayerItem& Layer);
// Sets RenderTextLayerHook (TxtData.h) to RenderTextLayer.
void InstallTextLayerRenderer();
// IsNew: a text layer above the current one, taking TextData, placed by
// Rect; always renders the current layer; else repaints and ends the
// operation.
void CreateOrUpdateTextLayer(const std::string& Name, std::unique_ptr<TTextData> TextData, bool IsNew,
                             const TRect& Rect);
// The rendered text becomes the selection (threshold 128).
void TextToSelection(const TTextData& TextData, bool Centre);
