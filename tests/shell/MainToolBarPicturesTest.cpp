// The pictures of the tool bars on a real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QToolBar>
#include <QWidgetAction>
#include <string>

#include "ProgramFolder.h"
#include "controls/MainImages.h"
#include "shell/MainForm.h"

namespace {

QImage Shown(const QAction* Action, QIcon::Mode Mode) {
  return Action->icon().pixmap(QSize(16, 16), 1.0, Mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The buttons of the bars (separators and the zoom box left out) that
// show no picture, or whose disabled picture is the enabled one.
std::string ButtonsWithoutPicture(const TMainForm& Form) {
  std::string missing;
  for (const QToolBar* bar : {Form.ToolBar1, Form.ToolBar2, Form.ToolBar3, Form.ToolBar4})
    for (const QAction* a : bar->actions()) {
      if (a->isSeparator() || qobject_cast<const QWidgetAction*>(a)) continue;
      if (a->icon().isNull() || Shown(a, QIcon::Normal) == Shown(a, QIcon::Disabled))
        missing += bar->objectName().toStdString() + ":" + a->objectName().toStdString() + " ";
    }
  return missing;
}

}  // namespace

TEST(MainToolBarPictures, EveryButtonOfTheBarsShowsItsPictureAndGreysWhenDisabled) {
  for (const char* advanced : {"1", "0"}) {
    TProgramFolder p(std::string("[Params]\nRunMulti=1\nSplashScreen=0\nAdvancedDisplay=") + advanced + "\n");
    TMainForm form({QStringLiteral("-noplugins")});
    EXPECT_EQ(ThemedImageListsBuilt(), std::string(advanced) == "1");
    // A button with no row in the picture table is named here.
    EXPECT_EQ(ButtonsWithoutPicture(form), "") << "AdvancedDisplay=" << advanced;
    // The bars share the menu items' actions: the item shows the picture too.
    EXPECT_FALSE(form.MenuFichierOuvrir->icon().isNull());
    const QAction* flip = form.findChild<QAction*>(QStringLiteral("BtnSymVert"));
    ASSERT_TRUE(flip);
    EXPECT_EQ(Shown(flip, QIcon::Normal), MainImagePixmap(MainImage::FlipHorizontal, 16).toImage().convertToFormat(
                                              QImage::Format_ARGB32));
  }
}

TEST(MainToolBarPictures, AButtonAddedLaterGetsItsPictureByName) {
  TProgramFolder p;
  TMainForm form({QStringLiteral("-noplugins")});
  auto* later = new QAction(QStringLiteral("Variantes"), &form);
  later->setObjectName(QStringLiteral("BtnVariante"));
  form.ToolBar3->addAction(later);
  EXPECT_FALSE(later->icon().isNull());
  // A name without a row keeps its text.
  auto* other = new QAction(QStringLiteral("Autre"), &form);
  other->setObjectName(QStringLiteral("BtnSansImage"));
  form.ToolBar3->addAction(other);
  EXPECT_TRUE(other->icon().isNull());
}
