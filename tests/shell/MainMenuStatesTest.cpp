// The menus of a real main window take their states when they drop down,
// and the undo items name their steps, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/Blurs.h"
#include "pixel/TestBitmaps.h"
#include "shell/MainForm.h"

namespace {

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QAction* Named(TMainForm& Form, const char* Name) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  if (!a)
    if (auto* m = Form.findChild<QMenu*>(QString::fromLatin1(Name))) a = m->menuAction();
  EXPECT_NE(a, nullptr) << Name;
  return a;
}

// Drops the menu down and up again, as the user does.
void Open(QMenu* Menu) {
  Menu->popup(QPoint(0, 0));
  Menu->hide();
}

TEST(MainMenuStates, MenusTakeTheirStatesWhenTheyDropDown) {
  TProgramFolder program;
  TMainForm form({QStringLiteral("-noplugins")});
  const TBitmap picture = test_bitmaps::RandomBitmap(60, 40, 5);
  TNewImgForm* doc = form.NewImageWindow(&picture, nullptr, "", 3, 16777216);
  ASSERT_NE(doc, nullptr);
  doc->ActivateDocument();

  // A step: the undo items and the button's hint name it.
  ASSERT_TRUE(form.RunDirectCommand("Flou", 7, [](TBitmap& L, const TRect& R) { Blur3x3(&L, R); }, 1, 2));
  EXPECT_TRUE(form.BtnUndo->isEnabled());
  EXPECT_EQ(form.BtnUndo->toolTip().toStdString(), "Flou [Ctrl+Z]");
  Open(form.MenuEdition);
  EXPECT_EQ(form.MenuEditionUndo->text().toStdString(), "Défaire Flou");
  EXPECT_TRUE(form.MenuEditionUndo->isEnabled());
  EXPECT_EQ(form.MenuEditionRedo->text().toStdString(), "Refaire");
  EXPECT_FALSE(form.MenuEditionRedo->isEnabled());
  EXPECT_EQ(form.MenuEditionRepeter->text().toStdString(), "Répéter Flou");
  EXPECT_TRUE(form.MenuEditionRepeter->isEnabled());
  // "Copier" follows its rule: a visible bitmap layer.
  EXPECT_TRUE(Named(form, "MenuEditionCopier")->isEnabled());

  form.MenuEditionUndo->trigger();
  EXPECT_FALSE(form.BtnUndo->isEnabled());
  EXPECT_EQ(form.BtnRedo->toolTip().toStdString(), "Flou [Ctrl+Y]");
  Open(form.MenuEdition);
  EXPECT_EQ(form.MenuEditionUndo->text().toStdString(), "Défaire");
  EXPECT_EQ(form.MenuEditionRedo->text().toStdString(), "Refaire Flou");

  // Facts changed behind the window's back show when the menu drops down.
  doc->Selection->SetSelRect(TRect{5, 5, 30, 20});
  doc->Selection->Show();
  doc->Image->ShowGrid = true;
  Open(form.MenuSelection);
  EXPECT_EQ(Named(form, "MenuSelSelection")->text().toStdString(), "Masquer la sélection");
  EXPECT_TRUE(form.MenuSelLissage->menuAction()->isEnabled());
  Open(form.MenuAffichage);
  EXPECT_TRUE(form.MenuAfficherGrille->isChecked());
  EXPECT_TRUE(form.MenuZoomAvant->isEnabled());
  Open(form.MenuOutils);
  EXPECT_FALSE(Named(form, "MenuGifAnim")->isVisible());
  EXPECT_FALSE(Named(form, "N55")->isVisible());
  EXPECT_FALSE(Named(form, "MenuOutilsPath")->isVisible());
  Open(form.MenuImage);
  EXPECT_FALSE(Named(form, "MenuImagePerspective")->isVisible());
  Open(form.MenuFiltre);
  EXPECT_FALSE(Named(form, "MenuQuessel")->isVisible());
  Open(form.MenuFenetre);
  EXPECT_TRUE(Named(form, "ImgSep")->isVisible());
  EXPECT_TRUE(form.MenuFenetreReduire->isEnabled());
  Open(form.MenuAide);
  EXPECT_TRUE(form.MenuAproposBrindlewick->isEnabled());

  // The recent list with an ampersand; a tool dialog closes every menu.
  form.RecentFiles = {"/tmp/Tom & Jerry.png"};
  Open(form.MenuFichierRecents);
  EXPECT_TRUE(form.MenuFichierRecentItems[0]->isVisible());
  EXPECT_EQ(form.MenuFichierRecentItems[0]->text().toStdString(), "1  Tom && Jerry.png");
  EXPECT_FALSE(form.MenuFichierRecentItems[1]->isVisible());
  QWidget dialog;
  form.SetToolDialog(&dialog);
  Open(form.MenuFichier);
  EXPECT_FALSE(form.MenuFichierOuvrir->isEnabled());
  Open(form.MenuAide);
  EXPECT_FALSE(form.MenuAproposBrindlewick->isEnabled());
  form.SetToolDialog(nullptr);

  // The last window closed: the Window menu hides its separator.
  form.CloseImageWindow(doc, true);
  FlushDeletes();
  Open(form.MenuFenetre);
  EXPECT_FALSE(Named(form, "ImgSep")->isVisible());
  EXPECT_FALSE(form.MenuFenetreCascade->isEnabled());
  Open(form.MenuEdition);
  EXPECT_EQ(Named(form, "MenuAttenuer")->text().toStdString(), "Atténuer");
}

TEST(MainMenuStates, RecentCloseAllAndWindowCommands) {
  TProgramFolder program;
  TMainForm form({QStringLiteral("-noplugins")});
  const std::string file = program.path + "Tom & Jerry.png";
  QImage png(24, 16, QImage::Format_RGB32);
  png.fill(QColor(10, 200, 30));
  ASSERT_TRUE(png.save(QString::fromStdString(file)));

  // The first recent item opens its file in a window of its own.
  form.RecentFiles = {file};
  Open(form.MenuFichierRecents);
  form.MenuFichierRecentItems[0]->trigger();
  ASSERT_EQ(DocumentList().size(), 1u);
  EXPECT_EQ(form.GetActiveFileName(), file);

  // Two windows minimised and restored.
  const TBitmap picture = test_bitmaps::RandomBitmap(30, 20, 5);
  TNewImgForm* b = form.NewImageWindow(&picture, nullptr, "", 3, 16777216);
  ASSERT_NE(b, nullptr);
  form.MenuFenetreReduire->trigger();
  for (TNewImgForm* f : DocumentList()) EXPECT_TRUE(f->IsMinimised());
  form.MenuFenetreRestaure->trigger();
  for (TNewImgForm* f : DocumentList()) EXPECT_FALSE(f->IsMinimised());

  // Fermer tout stops at the window whose save question is cancelled.
  b->ActivateDocument();
  ASSERT_TRUE(form.RunDirectCommand("Flou", 7, [](TBitmap& L, const TRect& R) { Blur3x3(&L, R); }, 1, 2));
  DocumentList().front()->ActivateDocument();  // the unchanged one goes first
  int asked = 0;
  const TMessageBoxRunner previous = SetMessageBoxRunner([&](TMsgDlgForm&) {
    ++asked;
    return mrCancel;
  });
  form.MenuFichierFermerTout->trigger();
  SetMessageBoxRunner(previous);
  FlushDeletes();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(DocumentList().size(), 1u);
  EXPECT_EQ(DocumentList().front(), b);
  form.CloseImageWindow(b, true);
  FlushDeletes();
}

TEST(MainMenuStates, ABrushStrokeByMouseNamesTheUndoItem) {
  TPictureWindow window(PlainPicture(120, 80));
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  QTest::mouseClick(OutilsForm->BtnPinceau1, Qt::LeftButton);
  DragThrough(doc->Image->viewport(), LineOnView(*doc, TPoint{20, 40}, TPoint{100, 40}, 8), TMoves::QTestMoves);
  ASSERT_NE(doc->UndoList->Current(), nullptr);
  // The step's name (the tool's hint); a step without one shows the word alone.
  const QString step = QString::fromStdString(doc->UndoList->Current()->Caption);
  const QString undoHint = step.isEmpty() ? QString::fromUtf8("Défaire") : step;
  const QString redoHint = step.isEmpty() ? QStringLiteral("Refaire") : step;

  EXPECT_TRUE(form.BtnUndo->isEnabled());
  EXPECT_EQ(form.BtnUndo->toolTip(), undoHint + QStringLiteral(" [Ctrl+Z]"));
  Open(form.MenuEdition);
  EXPECT_EQ(form.MenuEditionUndo->text(), step.isEmpty() ? undoHint : QString::fromUtf8("Défaire ") + step);
  form.BtnUndo->trigger();
  EXPECT_FALSE(form.BtnUndo->isEnabled());
  EXPECT_EQ(form.BtnRedo->toolTip(), redoHint + QStringLiteral(" [Ctrl+Y]"));
  Open(form.MenuEdition);
  EXPECT_EQ(form.MenuEditionUndo->text(), QString::fromUtf8("Défaire"));
  EXPECT_EQ(form.MenuEditionRedo->text(), step.isEmpty() ? redoHint : QStringLiteral("Refaire ") + step);
}

}  // namespace
