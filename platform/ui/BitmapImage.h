// Our TBitmap on the Qt side: QImage views over its memory for blitting,
// deep copies both ways, and TPaintBuffer, the back buffer in which the
// painted controls draw with our canvas.
#pragma once

#include <QImage>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

class QPainter;

// A QImage over the bitmap's pixels, no copy: 24-bit rows as Format_BGR888,
// 32-bit rows as Format_ARGB32 (alpha as stored), or Format_RGB32 with
// ignoreAlpha (our canvas writes alpha 0, so canvas drawings are blitted
// that way). The row stride is the bitmap's, padding included. A null image
// for an empty bitmap or another pixel format. The view is valid only while
// the bitmap keeps its size and format.
QImage BitmapImageView(TBitmap& bitmap, bool ignoreAlpha = false);
// The same over read-only pixels: painting into it detaches into a copy.
QImage BitmapImageView(const TBitmap& bitmap, bool ignoreAlpha = false);

// A deep copy of a bitmap of any format (palette formats through their
// colours; 32-bit as Format_ARGB32).
QImage BitmapToImage(const TBitmap& bitmap);
// A 24-bit bitmap of any image; alpha is dropped, not composited.
TBitmap ImageToBitmap(const QImage& image);

// A 32-bit buffer for painting a widget with our canvas, so its shapes have
// the canvas's exact pixel rules. Every pixel starts "untouched"; Draw blits
// only what the canvas wrote since Begin and leaves the rest transparent, so
// the parent shows through as under a windowless control. (It relies on the
// canvas rule that a write sets a 32-bit pixel's alpha byte to 0, while xor
// pens keep it.)
class TPaintBuffer {
 public:
  // A buffer of w x h untouched pixels and its canvas (pen and brush reset).
  TCanvas& Begin(int width, int height);
  TBitmap& Bitmap() { return bitmap_; }
  TCanvas& Canvas() { return bitmap_.Canvas(); }
  // The written pixels as an opaque image, the others transparent.
  QImage Image() const;
  // Draws Image() at (x, y).
  void Draw(QPainter& painter, int x = 0, int y = 0) const;

 private:
  TBitmap bitmap_{0, 0, TPixelFormat::pf32bit};
};
