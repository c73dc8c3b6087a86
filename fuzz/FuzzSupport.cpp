#include "fuzz/FuzzSupport.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

extern "C" const char* __lsan_default_options() { return "suppressions=" BRW_LSAN_SUPPRESSIONS; }

void WarmUpFonts() {
  (void)QFontDatabase::families();
  // Latin, Greek, Cyrillic, Arabic, Hebrew, CJK and symbols: the fallback
  // families fontconfig finds for them stay loaded.
  const QString sample = QString::fromUtf8("Aa\u00E9\u0153\u03A9\u0416\u0627\u05D0\u4E2D\u3042\uAC00\u2603\uFFFD");
  QImage image(64, 32, QImage::Format_RGB32);
  QPainter painter(&image);
  for (const char* family : {"Sans Serif", "Serif", "Monospace", "Arial", "Times New Roman"}) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(QPointF(0, 20), sample);
    QPainterPath path;
    path.addText(QPointF(0, 20), font, sample);
  }
}
