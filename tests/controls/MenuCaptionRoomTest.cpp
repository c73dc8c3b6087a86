// An owner-drawn item measured for its caption alone shows the whole caption.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include "controls/MyMenu.h"

namespace {

TEST(MenuCaptionRoom, TheWidestCaptionWithoutShortcutIsNotCut) {
  InitMyMenu();
  QMenu menu;
  QAction* item = menu.addAction(QString::fromUtf8("Ouvrir avec le programme associé"));
  const QFontMetrics fm(QApplication::font());
  int width = 0, height = 0;
  MeasureMenuItem(item, fm, width, height);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);

  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    DrawMenuItem(item, painter, QRect(0, 0, width, height), 0);
  }
  // The caption's last letters lie in the last 16 pixels of the item.
  const int textRight = MenuTextIndent(item) + fm.horizontalAdvance(item->text());
  ASSERT_GT(textRight, width - 16);
  bool ink = false;
  for (int x = textRight - 4; x < textRight && x < width; ++x)
    for (int y = 0; y < height; ++y) ink = ink || qGray(image.pixel(x, y)) < 128;
  EXPECT_TRUE(ink);
}

}  // namespace
