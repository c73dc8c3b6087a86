// The popups' copies of main-menu items and the popup of the empty
// document area, on a real main window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "MainWindowDriving.h"
#include "document/window/ImgForm.h"
#include "dialogs/image/Adapt.h"
#include "dialogs/image/Rec.h"
#include "dialogs/image/Redim.h"
#include "shell/MainForm.h"

namespace {

QStringList Captions(const QMenu* Menu) {
  QStringList out;
  for (const QAction* a : Menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

QAction* PopFormItem(TMainForm& Form, const char* Name) {
  return Form.PopForm->findChild<QAction*>(QString::fromLatin1(Name));
}

TEST(MainPopups, CopiesFollowTheMainMenuAndRunTheOriginalsHandler) {
  TMainForm form{{QStringLiteral("-noplugins")}};
  QMenu* transform = form.findChild<QMenu*>(QStringLiteral("MenuSelTransform"));
  ASSERT_TRUE(transform && form.PopSelTransform);

  // The Layer menu's distortion and free transform join the
  // transformations: their copies carry the caption and tag and a second
  // cloning does not double the items. A copy runs the selection's own
  // command (the selected pixels become a layer first), not the original's.
  QAction* distort = form.findChild<QAction*>(QStringLiteral("MenuCalqueTransformDistort"));
  ASSERT_TRUE(distort);
  QSignalSpy ran(distort, &QAction::triggered);
  QStringList expected = Captions(transform);
  expected << QStringLiteral("-") << QStringLiteral("Distorsion") << QString::fromUtf8("Transformation paramétrée...");
  EXPECT_EQ(Captions(form.PopSelTransform), expected);
  form.ClonePopupItems();
  form.ClonePopupItems();
  EXPECT_EQ(Captions(form.PopSelTransform), expected);
  QAction* copy = form.PopSelTransform->findChild<QAction*>(QStringLiteral("PopMenuCalqueTransformDistort"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->data().toInt(), 1);
  copy->trigger();
  EXPECT_EQ(ran.count(), 0);

  QMenu* shapes = form.findChild<QMenu*>(QStringLiteral("MenuSelForme"));
  ASSERT_TRUE(shapes);
  EXPECT_EQ(Captions(form.PopImgForme), Captions(shapes));
  EXPECT_EQ(Captions(form.PopSelForme), Captions(shapes));
}

TEST(MainPopups, EmptyAreaPopupStatesAndCommands) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(900, 700);
  form.show();
  ASSERT_TRUE(form.PopForm);

  // With no document: nothing to close or arrange; "Nouveau" and "Ouvrir"
  // are there; an item whose command has not come yet stays disabled.
  emit form.PopForm->aboutToShow();
  EXPECT_TRUE(PopFormItem(form, "PopFormNouveau")->isEnabled());
  EXPECT_TRUE(PopFormItem(form, "PopFormOuvrir")->isEnabled());
  EXPECT_FALSE(PopFormItem(form, "PopFormFermer")->isEnabled());
  EXPECT_FALSE(PopFormItem(form, "PopFormReorganiser")->isEnabled());
  QAction* paste = form.findChild<QAction*>(QStringLiteral("MenuEditionCollerImg"));
  ASSERT_TRUE(paste);
  if (TMainForm::CommandPending(paste)) EXPECT_FALSE(PopFormItem(form, "PopFormColler")->isEnabled());

  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(40, 30), "a.png"));
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(40, 30), "b.png"));
  emit form.PopForm->aboutToShow();
  EXPECT_TRUE(PopFormItem(form, "PopFormFermer")->isEnabled());
  EXPECT_TRUE(PopFormItem(form, "PopFormReorganiser")->isEnabled());

  // The right button on the empty area opens it; on a document it does not.
  QWidget* area = form.MdiArea->viewport();
  QPoint empty(area->width() - 5, area->height() - 5);
  for (TNewImgForm* f : DocumentList())
    if (f->SubWindow()) f->SubWindow()->move(0, 0), f->SubWindow()->resize(100, 80);
  ASSERT_EQ(area->childAt(empty), nullptr);
  QTest::mouseClick(area, Qt::RightButton, {}, empty);
  EXPECT_TRUE(form.PopForm->isVisible());
  form.PopForm->hide();

  // "Fermer tout" from the popup closes the unmodified documents.
  PopFormItem(form, "PopFormFermer")->trigger();
  QTest::qWait(50);
  EXPECT_TRUE(DocumentList().empty());
}

// The object names of a popup's entries, "-" for a separator.
std::vector<std::string> Names(const QMenu* Menu) {
  std::vector<std::string> out;
  for (const QAction* a : Menu->actions())
    out.push_back(a->isSeparator() ? "-" : (a->menu() ? a->menu() : static_cast<const QObject*>(a))->objectName().toStdString());
  return out;
}

TEST(MainPopups, TheImagePopupSavesClosesAndOpensTheSizeDialogs) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(900, 700);
  TNewImgForm* doc = OpenAndShow(program, form, PlainPicture(40, 30));
  ASSERT_TRUE(doc);
  const std::vector<std::string> expected = {
      "PopImgUndo", "PopImgRedo", "-", "PopImgEnregistrer", "PopImgEnregistrerSous", "PopImgFermer", "-",
      "PopImgCopier", "PopImgCopierFusion", "PopImgColler", "-", "PopImgSelAll", "PopImgForme", "-",
      "PopImgRedim", "PopImgZone", "PopImgAdapter"};
  EXPECT_EQ(Names(form.PopImg), expected);
  const auto item = [&form](const char* Name) { return form.PopImg->findChild<QAction*>(QString::fromLatin1(Name)); };

  // Save as the tool bar's save button: only a changed picture.
  emit form.PopImg->aboutToShow();
  EXPECT_FALSE(item("PopImgEnregistrer")->isEnabled());
  doc->ExtraModified = true;
  emit form.PopImg->aboutToShow();
  EXPECT_TRUE(item("PopImgEnregistrer")->isEnabled());
  doc->ExtraModified = false;

  // The size items open the Image menu's dialogs.
  item("PopImgRedim")->trigger();
  ASSERT_TRUE(form.RedimForm);
  EXPECT_TRUE(form.RedimForm->isVisible());
  form.RedimForm->hide();
  item("PopImgAdapter")->trigger();
  ASSERT_TRUE(form.AdapterForm);
  EXPECT_TRUE(form.AdapterForm->isVisible());
  form.AdapterForm->hide();
  item("PopImgZone")->trigger();
  ASSERT_TRUE(form.RecadrerForm);
  EXPECT_TRUE(form.RecadrerForm->isVisible());
  form.RecadrerForm->hide();
  QTest::qWait(20);

  // Close shuts the unchanged picture.
  item("PopImgFermer")->trigger();
  QTest::qWait(50);
  EXPECT_TRUE(DocumentList().empty());
}

}  // namespace
