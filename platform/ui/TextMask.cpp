/*
 * Renders text as a 24-bit mask: black glyphs on white, with grey edges when antialiased.
 * RenderTextMask prepares a white bitmap and hands it to DrawTextMask, which has Qt draw the text
 * on a transparent image and turns its alpha into darkness. The darker of the old and new pixel
 * stays, so overlapping texts add up.
 */
#include "platform/ui/TextMask.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace {

// Subpixel antialiasing is off in both modes because the mask keeps a single coverage value per
// pixel.
QFont MaskFont(const QFont& font, bool antialias) {
  QFont f(font);
  f.setStyleStrategy(QFont::StyleStrategy(
      (antialias ? QFont::PreferAntialias : QFont::NoAntialias) | QFont::NoSubpixelAntialias));
  return f;
}

// The glyph coverage as alpha: opaque black text on a transparent image.
QImage Coverage(const QString& text, const QFont& font, QSize size, int ascent, bool antialias) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing, antialias);
  painter.setRenderHint(QPainter::Antialiasing, antialias);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(0, ascent, text);
  painter.end();
  return image;
}

}  // namespace

TSize TextExtent(const std::string& text, const QFont& font) {
  const QFontMetrics fm(font);
  return {fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

TBitmap RenderTextMask(const std::string& text, const QFont& font, bool antialias) {
  const TSize size = TextExtent(text, font);
  TBitmap mask;
  if (size.cx <= 0 || size.cy <= 0) return mask;
  mask.SetSize(size.cx, size.cy);
  for (int y = 0; y < size.cy; ++y) std::fill_n(mask.ScanLine(y), size.cx * 3, uint8_t(255));
  DrawTextMask(mask, 0, 0, text, font, antialias);
  return mask;
}

void DrawTextMask(TBitmap& mask, int x, int y, const std::string& text, const QFont& font,
                  bool antialias) {
  if (mask.Empty() || mask.PixelFormat() != TPixelFormat::pf24bit) return;
  const QFont f = MaskFont(font, antialias);
  const QString s = QString::fromStdString(text);
  const QFontMetrics fm(f);
  const QSize size(fm.horizontalAdvance(s), fm.height());
  if (size.isEmpty()) return;
  const QImage cover = Coverage(s, f, size, fm.ascent(), antialias);
  // Clips in the text image's coordinates: with x = -5, a text 20 wide and a mask 12 wide, columns
  // 5 to 16 land at 0 to 11.
  const int y0 = std::max(0, -y), y1 = std::min(size.height(), mask.Height() - y);
  const int x0 = std::max(0, -x), x1 = std::min(size.width(), mask.Width() - x);
  for (int row = y0; row < y1; ++row) {
    const auto* src = reinterpret_cast<const QRgb*>(cover.constScanLine(row));
    uint8_t* dst = mask.ScanLine(y + row) + 3 * (x + x0);
    for (int col = x0; col < x1; ++col, dst += 3) {
      const uint8_t v = static_cast<uint8_t>(255 - qAlpha(src[col]));
      // The first channel stands for all three, so the mask must hold only greys.
      if (v < dst[0]) dst[0] = dst[1] = dst[2] = v;
    }
  }
  mask.Changed();
}
