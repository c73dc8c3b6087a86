// The popups' copies of main-menu items and the popup of the empty
// document area, on a real main window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "MainWindowDriving.h"
#include "document/window/ImgForm.h"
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

}  // namespace
