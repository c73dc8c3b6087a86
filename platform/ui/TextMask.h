// Text is the one thing the program draws with Qt: glyphs are rendered by
// QFont/QPainter into a grey mask in the program's mask convention (0 where
// a glyph covers the pixel, 255 where it leaves it, greys for partial
// cover), and the caller composites the mask with its own routines.
#pragma once

#include <QFont>
#include <string>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

// The advance width and line height (ascent + descent) of a UTF-8 text in
// the font, in pixels; (0, line height) for an empty text.
TSize TextExtent(const std::string& text, const QFont& font);

// The text as a 24-bit grey mask of TextExtent's size (all three bytes of a
// pixel equal), the baseline at the font's ascent. Antialiased edges give
// greys; without antialias every pixel is 0 or 255. Sub-pixel (coloured)
// antialiasing is never used, so the mask is a true coverage. Glyph parts
// outside the text box (italic overhangs) are cut. An empty text gives an
// empty bitmap.
TBitmap RenderTextMask(const std::string& text, const QFont& font, bool antialias = true);

// Draws the text into an existing 24-bit mask with the top-left of its text
// box at (x, y): each pixel keeps the darker of its value and the glyph
// mask's, so several texts combine. Pixels outside the mask are left out.
void DrawTextMask(TBitmap& mask, int x, int y, const std::string& text, const QFont& font,
                  bool antialias = true);
