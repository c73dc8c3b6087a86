// The file and tool buttons of the main tool bars on a real main window:
// each a button of its own where its menu item used to stand, with its own
// hint and state, running the item's command.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "MainWindowDriving.h"
#include "dialogs/files/New.h"
#include "shell/MainForm.h"
#include "shell/MainTranslation.h"

namespace {

QAction* Named(TMainForm& Form, const char* Name) { return Form.findChild<QAction*>(QString::fromLatin1(Name)); }

TEST(FileToolButtons, EachIsABarButtonOfItsOwnWithTheHintOfItsItem) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.show();
  const struct {
    const char* Button;
    const char* Item;
    QToolBar* Bar;
    const char* Hint;  // the item's plain caption, and its shortcut where the bar shows one
  } rows[] = {
      {"BtnNew", "MenuFichierNouveau", form.ToolBar1, "Nouveau [Ctrl+N]"},
      {"BtnOuvrir", "MenuFichierOuvrir", form.ToolBar1, "Ouvrir [Ctrl+O]"},
      {"BtnEnregistrer", "MenuFichierEnregistrer", form.ToolBar1, "Enregistrer [Ctrl+S]"},
      {"BtnImprimer", "MenuFichierImprimer", form.ToolBar1, "Imprimer [Ctrl+P]"},
      {"BtnTwain", "MenuTwainNumeriser", form.ToolBar1, "Numériser une image"},
      {"BtnExplore", "MenuExplore", form.ToolBar1, "Explorateur d'images [Ctrl+E]"},
      {"BtnAuto", "MenuAutomatisation", form.ToolBar1, "Automatisation"},
      {"BtnParams", "MenuParams", form.ToolBar2, "Préférences"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Button);
    QAction* button = Named(form, r.Button);
    QAction* item = Named(form, r.Item);
    ASSERT_TRUE(button && item);
    EXPECT_NE(button, item);
    EXPECT_TRUE(r.Bar->actions().contains(button));
    EXPECT_FALSE(r.Bar->actions().contains(item)) << "the menu item itself is on the bar";
    EXPECT_EQ(button->toolTip().toStdString(), r.Hint);
    EXPECT_FALSE(button->icon().isNull());
  }
  // The bar keeps its order: New, Open, Save first.
  const QList<QAction*> bar = form.ToolBar1->actions();
  ASSERT_GE(bar.size(), 3);
  EXPECT_EQ(bar[0], Named(form, "BtnNew"));
  EXPECT_EQ(bar[1], Named(form, "BtnOuvrir"));
  EXPECT_EQ(bar[2], Named(form, "BtnEnregistrer"));
}

TEST(FileToolButtons, AClickRunsTheItemsCommandAndTheStatesAreTheButtonsOwn) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(1000, 760);
  ASSERT_TRUE(OpenAndShow(program, form, PlainPicture(40, 30)));
  form.UpdateCommands();
  // An unchanged picture: nothing to save, while File > Open and the browser
  // are always there.
  QAction* save = Named(form, "BtnEnregistrer");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(Named(form, "BtnOuvrir")->isEnabled());
  EXPECT_TRUE(Named(form, "BtnExplore")->isEnabled());

  // New opens the new-image dialog as the menu item does.
  Named(form, "BtnNew")->trigger();
  ASSERT_TRUE(form.NewForm);
  EXPECT_TRUE(form.NewForm->isVisible());
  form.NewForm->hide();
  // The browser opens and closes.
  Named(form, "BtnExplore")->trigger();
  EXPECT_TRUE(form.ImageBrowserShown);
  Named(form, "BtnExplore")->trigger();
  EXPECT_FALSE(form.ImageBrowserShown);
  // Hiding the item hides its button.
  QAction* twain = Named(form, "MenuTwainNumeriser");
  twain->setVisible(false);
  EXPECT_FALSE(Named(form, "BtnTwain")->isVisible());
  twain->setVisible(true);
  EXPECT_TRUE(Named(form, "BtnTwain")->isVisible());
  CloseDocuments();
}

}  // namespace
