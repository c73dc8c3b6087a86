#include "controls/MyMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include "ControlsTestSupport.h"
#include "pixel/ColorUtils.h"
#include "platform/core/Texts.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Puts the menu look back after a test changed it.
class TMenuStateGuard {
 public:
  TMenuStateGuard() { InitMyMenu(); }
  ~TMenuStateGuard() {
    MenuImages = nullptr;
    MenuDisabledImages = nullptr;
    MenuSideGradient = MenuSeparatorGradient = MenuHighlightGradient = true;
    MenuHighlightText = MenuHighlightHorizontal = true;
    ResetSystemMetrics();
    ResetTextsForTesting();
  }
  TMenuStateGuard(const TMenuStateGuard&) = delete;
  TMenuStateGuard& operator=(const TMenuStateGuard&) = delete;
};

// A list of 16 x 16 pictures, each one solid colour.
TMenuImageList SolidImages(std::initializer_list<QColor> colours) {
  TMenuImageList list;
  for (const QColor& c : colours) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(c);
    list.Images << image;
  }
  return list;
}

// An item drawn alone on a white image.
QImage DrawItem(QAction* item, QSize size, TOwnerDrawState state) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(QApplication::font());
  DrawMenuItem(item, painter, QRect(QPoint(0, 0), size), state);
  return image;
}

TColor At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

// Text is antialiased: these look at the strongest pixels of an area. The
// number of pixels clearly red rather than grey (the maroon shortcut).
int RedPixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > c.green() + 40 && c.red() > c.blue() + 40) ++n;
    }
  return n;
}
// The darkest grey level of an area.
int Darkest(const QImage& image, const QRect& area) {
  int darkest = 255;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

// How many pixels of an area have a colour.
int Count(const QImage& image, const QRect& area, TColor colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (At(image, x, y) == ColorToRGB(colour)) ++n;
  return n;
}

// Records the program messages a window receives.
class TMessageWindow : public brwtest::THost {
 public:
  QList<int> messages;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == TProgramMessageEvent::EventType())
      messages << static_cast<TProgramMessageEvent*>(event)->Message;
    return THost::event(event);
  }
};

}  // namespace

TEST(MyMenu, ShortcutTexts) {
  TMenuStateGuard state;
  const struct {
    TShortCut shortCut;
    const char* text;
  } cases[] = {
      {scCtrl | scShift | 'S', "Maj+Ctrl+S"},
      {scAlt | 115, "Alt+F4"},
      {scCtrl | 101, "Ctrl+5"},  // numeric pad 5
      {scShift | 46, "Maj+Suppr"},
      {scCtrl | scAlt | scShift | 13, "Maj+Ctrl+Alt+Entrée"},
      {8, "RetArr"},
      {33, "PagePréc"},
      {34, "PageSuiv"},
      {36, "Origine"},
      {37, "Gauche"},
      {45, "Ins"},
      {'0', "0"},
      {135, "F24"},
      {188, ","},   // a key named by the system
      {scCtrl | 7, ""},  // a key without a name, whatever the modifiers
      {0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortCutToTextLocalized(c.shortCut), QString::fromUtf8(c.text)) << c.shortCut;

  // Qt's key sequences go through the same table.
  const struct {
    QKeySequence sequence;
    const char* text;
  } sequences[] = {
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "Maj+Ctrl+S"},
      {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5)), "Ctrl+5"},
      {QKeySequence(Qt::SHIFT | Qt::Key_Delete), "Maj+Suppr"},
      {QKeySequence(Qt::Key_Enter), "Entrée"},
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), "Ctrl++"},  // a shifted key: Qt's name
      {QKeySequence(Qt::ALT | Qt::Key_Eacute), "Alt+É"},  // no virtual key: Qt's name
      {QKeySequence(), ""},
  };
  for (const auto& c : sequences)
    EXPECT_EQ(ShortCutToTextLocalized(c.sequence), QString::fromUtf8(c.text))
        << c.sequence.toString().toStdString();
  EXPECT_EQ(ShortCutFromKeySequence(QKeySequence(Qt::CTRL | Qt::Key_F2)), scCtrl | 113);

  // The words are the translatable texts.
  GetMnuShift = "Shift+";
  GetMnuDel = "Del";
  EXPECT_EQ(ShortCutToTextLocalized(scShift | 46), QStringLiteral("Shift+Del"));
}

TEST(MyMenu, PopupMenuHeight) {
  TMenuStateGuard state;
  const TMenuImageList images = SolidImages({Qt::red});
  TMenuImageList large = images;
  large.Height = 20;
  const struct {
    const char* name;
    TSystemProfile profile;
    const TMenuImageList* images;
    int height;
  } cases[] = {
      {"XP with themes, no images: 5 x 18 + 8 + 6", XPProfile, nullptr, 104},
      {"Vista, no images: items of 22", NewestProfile, nullptr, 5 * 22 + 8 + 6},
      {"Vista with images: SM_CYMENU - 1", NewestProfile, &images, 5 * 18 + 8 + 6},
      {"no themes: SM_CYMENU - 2 and separators of 9", Win2000Profile, nullptr, 5 * 17 + 9 + 6},
      {"images taller than the items", XPProfile, &large, 5 * 22 + 8 + 6},
  };
  QMenu menu;
  for (int i = 0; i < 5; ++i) menu.addAction(QStringLiteral("Item %1").arg(i));
  menu.insertSeparator(menu.actions().at(2));
  menu.addAction(QStringLiteral("Hidden"))->setVisible(false);
  SetSystemMetric(SM_CYMENU, 19);
  for (const auto& c : cases) {
    brwtest::TProfileGuard profile(c.profile);
    MenuImages = c.images;
    EXPECT_EQ(PopupMenuHeight(&menu), c.height) << c.name;
  }
}

TEST(MyMenu, OwnerDrawnMenuLayout) {
  TMenuStateGuard state;
  QMenu menu;
  QAction* open = menu.addAction(QStringLiteral("&Ouvrir..."));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  menu.addSeparator();
  QAction* remove = menu.addAction(QStringLiteral("Supprimer le calque"));
  remove->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
  QMenu* sub = menu.addMenu(QStringLiteral("Récents"));
  QAction* recent = sub->addAction(QStringLiteral("a.png"));
  SetPopupMenuOwnerDraw(&menu);
  EXPECT_TRUE(IsMenuItemOwnerDraw(open));
  EXPECT_TRUE(IsMenuItemOwnerDraw(sub->menuAction()));
  EXPECT_TRUE(IsMenuItemOwnerDraw(recent));
  EXPECT_EQ(sub->style(), MenuStyle());

  menu.popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // Items of the height rule, three pixels of frame above and below: the
  // menu is as high as PopupMenuHeight says.
  EXPECT_EQ(menu.actionGeometry(open).height(), 22);
  EXPECT_EQ(menu.actionGeometry(menu.actions().at(1)).height(), 8);
  EXPECT_EQ(menu.actionGeometry(open).top(), 3);
  EXPECT_EQ(menu.height(), PopupMenuHeight(&menu));
  // As wide as the widest measured item, the shortcut text included.
  int widest = 0;
  for (QAction* a : menu.actions()) {
    int w = 0, h = 0;
    MeasureMenuItem(a, menu.fontMetrics(), w, h);
    widest = std::max(widest, w);
  }
  const QFontMetrics fm = menu.fontMetrics();
  EXPECT_EQ(widest, fm.horizontalAdvance(QStringLiteral("Supprimer le calqueXMaj+Ctrl+SupprXXX")) + 16);
  EXPECT_EQ(menu.actionGeometry(remove).width(), widest);

  // The caption starts 16 pixels from the item's left edge without images.
  const QImage shot = menu.grab().toImage();
  const QRect item = menu.actionGeometry(remove);
  int firstInk = -1;
  for (int x = item.left(); x < item.right() && firstInk < 0; ++x)
    for (int y = item.top(); y <= item.bottom(); ++y)
      if (qGray(shot.pixel(x, y)) < 80) {
        firstInk = x - item.left();
        break;
      }
  EXPECT_GE(firstInk, 16);
  EXPECT_LE(firstInk, 18);
  brwtest::SaveRender(&menu, "MyMenuPopup");
  menu.hide();

  // Items added later are drawn by the application's style until hooked.
  QAction* late = menu.addAction(QStringLiteral("Ajouté"));
  EXPECT_FALSE(IsMenuItemOwnerDraw(late));
  SetMenuItemOwnerDraw(late);
  EXPECT_TRUE(IsMenuItemOwnerDraw(late));
}

TEST(MyMenu, MeasureItem) {
  TMenuStateGuard state;
  QMenu menu;
  QAction* plain = menu.addAction(QStringLiteral("&Fichier"));
  const QFontMetrics fm(menu.font());
  int w = 0, h = 5;
  MeasureMenuItem(plain, fm, w, h);
  EXPECT_EQ(h, 12);  // at least MenuItemHeight
  EXPECT_EQ(w, fm.horizontalAdvance(QStringLiteral("FichierX")) + 16);
  const TMenuImageList images = SolidImages({Qt::red});
  MenuImages = &images;
  w = 0;
  h = 5;
  MeasureMenuItem(plain, fm, w, h);
  EXPECT_EQ(h, 18);
  EXPECT_EQ(w, fm.horizontalAdvance(QStringLiteral("FichierX")) + 22);

  // Bar items keep the width they have and grow by the image only.
  QMenuBar bar;
  QAction* top = bar.addAction(QStringLiteral("Edition"));
  EXPECT_TRUE(IsMenuBarItem(top));
  w = 40;
  MeasureMenuItem(top, fm, w, h);
  EXPECT_EQ(w, 40);
  SetMenuItemImageIndex(top, 0);
  w = 40;
  MeasureMenuItem(top, fm, w, h);
  EXPECT_EQ(w, 62);
}

TEST(MyMenu, DrawItemImagesAndChecks) {
  TMenuStateGuard state;
  QMenu menu;
  QAction* item = menu.addAction(QStringLiteral("Copier"));
  SetMenuItemImageIndex(item, 1);
  const TMenuImageList images = SolidImages({Qt::red, QColor(0, 200, 0), Qt::black});
  MenuImages = &images;
  const QSize size(150, 22);
  const QRect picture(1, 1, 16, 16);
  const TColor green = RGB(0, 200, 0);

  // The image at (1, 1).
  QImage shot = DrawItem(item, size, 0);
  EXPECT_EQ(Count(shot, picture, green), 256);
  // Checked: the framed box (clMenuText outline, clMenu inside) and the
  // check mark, not the image.
  shot = DrawItem(item, size, odChecked);
  EXPECT_EQ(Count(shot, picture, green), 0);
  EXPECT_EQ(At(shot, 1, 1), ColorToRGB(clMenuText));
  EXPECT_EQ(At(shot, 16, 16), ColorToRGB(clMenuText));
  EXPECT_EQ(At(shot, 3, 3), ColorToRGB(clMenu));
  EXPECT_GT(Count(shot, picture.adjusted(2, 2, -2, -2), clMenuText), 15);
  // Disabled without a disabled list: the image's grey is a mask through
  // which grey text is painted (black gives grey text exactly, green its
  // weight of it over the background).
  shot = DrawItem(item, size, odDisabled);
  EXPECT_EQ(Count(shot, picture, green), 0);
  const int background = GetRValue(ColorToRGB(clMenu)), grey = GetRValue(ColorToRGB(clGrayText));
  const int tint = qRed(shot.pixel(16, 8));  // beyond the side strip's darkest part
  EXPECT_LT(tint, background);
  EXPECT_GT(tint, grey);
  SetMenuItemImageIndex(item, 2);
  shot = DrawItem(item, size, odDisabled);
  EXPECT_EQ(Count(shot, picture, clGrayText), 256);
  SetMenuItemImageIndex(item, 1);
  // Disabled with a disabled list: that list's picture.
  const TMenuImageList disabled = SolidImages({Qt::blue, Qt::yellow});
  MenuDisabledImages = &disabled;
  shot = DrawItem(item, size, odDisabled);
  EXPECT_EQ(Count(shot, picture, clYellow), 256);
  // Checked and disabled: a grey frame without fill.
  shot = DrawItem(item, size, odChecked | odDisabled);
  EXPECT_EQ(At(shot, 1, 1), ColorToRGB(clGrayText));

  // Without images a check mark sits in the 16-pixel column.
  MenuImages = nullptr;
  shot = DrawItem(item, size, odChecked);
  EXPECT_GT(Count(shot, QRect(0, 0, 16, 22), clMenuText), 15);
  EXPECT_GT(Count(shot, QRect(16, 0, 134, 22), clMenuText), 0);  // the caption
}

TEST(MyMenu, DrawItemBackgrounds) {
  TMenuStateGuard state;
  UpdateMenuColors();
  QMenu menu;
  QAction* item = menu.addAction(QStringLiteral("Coller"));
  item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  QAction* separator = menu.addSeparator();
  const QSize size(200, 22);

  // A plain item: the side strip from MenuSideColor toward clMenu over
  // 133 pixels, clMenu beyond; the shortcut in MenuShortcutColor.
  QImage shot = DrawItem(item, size, 0);
  EXPECT_EQ(At(shot, 0, 21), MenuSideColor);
  EXPECT_EQ(At(shot, 140, 21), ColorToRGB(clMenu));
  const QRect shortcut(120, 0, 64, 22), caption(16, 0, 80, 22);
  EXPECT_GT(RedPixels(shot, shortcut), 5);
  EXPECT_LT(Darkest(shot, caption), 40);
  // Selected: a clHighlight frame around a gradient from colour 1 to 2;
  // the shortcut then takes the text colour (clMenuText as the main window
  // sets it).
  MenuHighlightText = false;
  shot = DrawItem(item, size, odSelected);
  EXPECT_EQ(At(shot, 0, 0), ColorToRGB(clHighlight));
  EXPECT_EQ(At(shot, 199, 21), ColorToRGB(clHighlight));
  EXPECT_EQ(At(shot, 1, 10), MenuHighlightColor1);
  EXPECT_EQ(RedPixels(shot, shortcut), 0);
  EXPECT_LT(Darkest(shot, shortcut), 40);
  MenuHighlightGradient = false;
  shot = DrawItem(item, size, odSelected);
  EXPECT_EQ(At(shot, 1, 10), MenuHighlightColor2);
  // Disabled: grey text, no shortcut colour.
  shot = DrawItem(item, size, odDisabled);
  EXPECT_EQ(RedPixels(shot, shortcut), 0);
  EXPECT_NEAR(Darkest(shot, caption), GetRValue(ColorToRGB(clGrayText)), 12);
  EXPECT_NEAR(Darkest(shot, shortcut), GetRValue(ColorToRGB(clGrayText)), 12);

  // Separators: a line at 4 pixels, fading to the right with the side
  // gradient, from the middle without it, plain without gradients.
  shot = DrawItem(separator, QSize(200, 8), 0);
  EXPECT_EQ(At(shot, 0, 4), ColorToRGB(clBtnShadow));
  EXPECT_EQ(At(shot, 199, 4), BlendColor(clBtnShadow, clMenu, 99));
  MenuSideGradient = false;
  shot = DrawItem(separator, QSize(200, 8), 0);
  EXPECT_EQ(At(shot, 100, 4), ColorToRGB(clBtnShadow));
  EXPECT_EQ(At(shot, 0, 4), ColorToRGB(clMenu));
  EXPECT_EQ(At(shot, 0, 0), ColorToRGB(clMenu));  // no side strip
  MenuSeparatorGradient = false;
  shot = DrawItem(separator, QSize(200, 8), 0);
  EXPECT_EQ(At(shot, 199, 4), ColorToRGB(clBtnShadow));
  EXPECT_EQ(At(shot, 100, 3), ColorToRGB(clMenu));
}

TEST(MyMenu, MenuBar) {
  TMenuStateGuard state;
  QMenuBar bar;
  QMenu* file = bar.addMenu(QStringLiteral("&Fichier"));
  QAction* quit = file->addAction(QStringLiteral("&Quitter"));
  SetMainMenuOwnerDraw(&bar, false);
  EXPECT_FALSE(IsMenuItemOwnerDraw(file->menuAction()));
  EXPECT_TRUE(IsMenuItemOwnerDraw(quit));
  EXPECT_EQ(file->style(), MenuStyle());
  EXPECT_NE(bar.style(), MenuStyle());
  SetMainMenuOwnerDraw(&bar, true);
  EXPECT_TRUE(IsMenuItemOwnerDraw(file->menuAction()));
  EXPECT_EQ(bar.style(), MenuStyle());
  RestoreMenuBarText(&bar);
  EXPECT_FALSE(IsMenuItemOwnerDraw(file->menuAction()));
  EXPECT_TRUE(IsMenuItemOwnerDraw(quit));

  // An owner-drawn bar item: clMenuBar, or clHighlight one pixel short of
  // its top and bottom when selected; the caption centred.
  SetMainMenuOwnerDraw(&bar, true);
  const QSize size(60, 20);
  QImage shot = DrawItem(file->menuAction(), size, 0);
  EXPECT_EQ(At(shot, 0, 0), ColorToRGB(clMenuBar));
  shot = DrawItem(file->menuAction(), size, odSelected);
  EXPECT_EQ(At(shot, 5, 0), ColorToRGB(clMenuBar));
  EXPECT_EQ(At(shot, 5, 1), ColorToRGB(clHighlight));
  EXPECT_EQ(At(shot, 5, 18), ColorToRGB(clHighlight));
  EXPECT_EQ(At(shot, 5, 19), ColorToRGB(clMenuBar));
}

TEST(MyMenu, MenuLoopMessages) {
  TMenuStateGuard state;
  TMessageWindow window;
  window.Show();
  QMenu menu;
  menu.addAction(QStringLiteral("Un"));
  QMenu* sub = menu.addMenu(QStringLiteral("Deux"));
  sub->addAction(QStringLiteral("Trois"));
  EXPECT_FALSE(InMenuLoop);
  menu.popup(QPoint(30, 30));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  EXPECT_TRUE(InMenuLoop);
  EXPECT_EQ(window.messages, QList<int>{MsgMenuLoopStarted});
  // A sub-menu opening and closing is part of the same loop.
  sub->popup(QPoint(120, 40));
  sub->hide();
  EXPECT_EQ(window.messages, QList<int>{MsgMenuLoopStarted});
  EXPECT_TRUE(InMenuLoop);
  menu.hide();
  EXPECT_FALSE(InMenuLoop);
  EXPECT_EQ(window.messages,
            (QList<int>{MsgMenuLoopStarted, MsgPopupMenuClosed, MsgMenuLoopEnded}));
  // A menu destroyed while open ends the loop too.
  window.messages.clear();
  auto* doomed = new QMenu;
  doomed->addAction(QStringLiteral("Quatre"));
  doomed->popup(QPoint(30, 30));
  ASSERT_TRUE(InMenuLoop);
  delete doomed;
  EXPECT_FALSE(InMenuLoop);
  EXPECT_EQ(window.messages.last(), MsgMenuLoopEnded);
}

TEST(MyMenu, Render) {
  TMenuStateGuard state;
  const TMenuImageList images = SolidImages({QColor(40, 90, 200), QColor(200, 60, 40)});
  MenuImages = &images;
  QMenu menu;
  QAction* undo = menu.addAction(QStringLiteral("&Annuler"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  SetMenuItemImageIndex(undo, 0);
  QAction* grid = menu.addAction(QStringLiteral("&Grille"));
  grid->setCheckable(true);
  grid->setChecked(true);
  SetMenuItemImageIndex(grid, 1);
  menu.addSeparator();
  QAction* off = menu.addAction(QStringLiteral("Coller comme &nouvelle image"));
  off->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  off->setEnabled(false);
  SetMenuItemImageIndex(off, 1);
  QAction* bold = menu.addAction(QStringLiteral("Propriétés"));
  bold->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  menu.setDefaultAction(bold);
  menu.addMenu(QStringLiteral("Récents"))->addAction(QStringLiteral("a.png"));
  SetPopupMenuOwnerDraw(&menu);
  menu.popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  menu.setActiveAction(undo);
  brwtest::SaveRender(&menu, "MyMenu");
  menu.hide();
}
