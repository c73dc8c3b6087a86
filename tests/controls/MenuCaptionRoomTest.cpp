// An owner-drawn item measured for its caption alone shows the whole
// caption, and a sub-menu's arrow keeps clear of the widest caption.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>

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

// The widest item of a menu opens a sub-menu: in the menu as shown, the
// caption's ink and the arrow's are apart, with blank columns between.
TEST(MenuCaptionRoom, TheSubMenuArrowLeavesTheWidestCaptionWhole) {
  InitMyMenu();
  for (const char* caption : {"Rotation 90\u00b0 antihoraire", "Lignes de balayage", "Wwwwwwwwwwwwwww"}) {
    SCOPED_TRACE(caption);
    QMenu menu;
    menu.addAction(QStringLiteral("Fond"));
    QMenu* sub = menu.addMenu(QString::fromUtf8(caption));
    sub->addAction(QStringLiteral("Calque"));
    SetPopupMenuOwnerDraw(&menu);
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage shot = menu.grab().toImage();
    const QRect item = menu.actionGeometry(sub->menuAction());
    menu.hide();
    // The columns of the item's row that hold ink, from the right: the
    // arrow first, then a gap, then the caption's last letter.
    const auto ink = [&](int x) {
      for (int y = item.top() + 2; y < item.bottom() - 1; ++y)
        if (qGray(shot.pixel(x, y)) < 128) return true;
      return false;
    };
    int x = item.right() - 1;
    while (x > item.left() && !ink(x)) --x;
    ASSERT_GT(x, item.left()) << "no arrow";
    while (x > item.left() && ink(x)) --x;  // the arrow
    int gap = 0;
    while (x > item.left() && !ink(x)) --x, ++gap;
    const int captionEnd = MenuTextIndent(sub->menuAction()) +
                           QFontMetrics(menu.font()).horizontalAdvance(sub->menuAction()->text());
    // Past the arrow's ink is the caption's end, not a letter cut by it.
    EXPECT_GE(x - item.left() + 2, captionEnd - 2) << "the arrow covers the caption's end";
    EXPECT_GE(gap, 3) << "the arrow touches the caption";
  }
}

}  // namespace
