/*
 * Moves pixels between TBitmap and QImage, either by sharing the bitmap's memory or by copying it.
 * The copying functions take a view first and detach it before the bitmap can change or go away.
 * TPaintBuffer is used in the order Begin, canvas drawing, Draw: Begin marks every pixel with
 * alpha 255, the canvas clears that mark where it writes, and Image inverts it into real
 * transparency.
 */
#include "platform/ui/BitmapImage.h"

#include <QPainter>
#include <cstring>

namespace {

QImage::Format ViewFormat(const TBitmap& bitmap, bool ignoreAlpha) {
  switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf24bit:
      return QImage::Format_BGR888;
    case TPixelFormat::pf32bit:
      return ignoreAlpha ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    default:
      return QImage::Format_Invalid;
  }
}

}  // namespace

QImage BitmapImageView(TBitmap& bitmap, bool ignoreAlpha) {
  const QImage::Format format = ViewFormat(bitmap, ignoreAlpha);
  if (bitmap.Empty() || format == QImage::Format_Invalid) return {};
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), format);
}

QImage BitmapImageView(const TBitmap& bitmap, bool ignoreAlpha) {
  const QImage::Format format = ViewFormat(bitmap, ignoreAlpha);
  if (bitmap.Empty() || format == QImage::Format_Invalid) return {};
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), format);
}

QImage BitmapToImage(const TBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  if (bitmap.PixelFormat() == TPixelFormat::pf24bit || bitmap.PixelFormat() == TPixelFormat::pf32bit)
    return BitmapImageView(bitmap).copy();
  // Converted in a local copy, so the caller's bitmap keeps its format; the final copy() is needed
  // because this one is gone on return.
  TBitmap rgb(bitmap);
  rgb.SetPixelFormat(TPixelFormat::pf24bit);
  return BitmapImageView(rgb).copy();
}

TBitmap ImageToBitmap(const QImage& image) {
  TBitmap bitmap;
  if (image.isNull()) return bitmap;
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  bitmap.SetSize(bgr.width(), bgr.height());
  // Copied row by row, as the two sides may pad differently: 5 pixels are 15 bytes, but a QImage
  // row takes 16.
  for (int y = 0; y < bgr.height(); ++y)
    std::memcpy(bitmap.ScanLine(y), bgr.constScanLine(y), static_cast<size_t>(bgr.width()) * 3);
  return bitmap;
}

TCanvas& TPaintBuffer::Begin(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (bitmap_.Width() != width || bitmap_.Height() != height) bitmap_.SetSize(width, height);
  // Untouched: black with an alpha byte of 255, which no canvas write leaves.
  for (int y = 0; y < height; ++y) {
    auto* p = reinterpret_cast<uint32_t*>(bitmap_.ScanLine(y));
    std::fill_n(p, width, 0xFF000000u);
  }
  TCanvas& canvas = bitmap_.Canvas();
  // The bitmap is kept between paints, so the last paint's pen, brush and clipping are cleared.
  canvas.Pen = TPen{};
  canvas.Brush = TBrush{};
  canvas.ClearClipRect();
  return canvas;
}

QImage TPaintBuffer::Image() const {
  QImage image = BitmapImageView(bitmap_).copy();
  // Written pixels carry alpha 0: turn that into opaque and untouched ones
  // into transparent.
  for (int y = 0; y < image.height(); ++y) {
    // Flips only the alpha byte: a written 0x00123456 becomes 0xFF123456, an untouched 0xFF000000
    // becomes 0. This works on the copy, so Image can be called repeatedly.
    auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) p[x] ^= 0xFF000000u;
  }
  return image;
}

void TPaintBuffer::Draw(QPainter& painter, int x, int y) const {
  if (bitmap_.Empty()) return;
  painter.drawImage(x, y, Image());
}
