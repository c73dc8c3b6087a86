// File > "Propriétés de l'image" on a real main window: the dialog shows the
// active document, "Valider" puts the comment into that document and marks
// it modified, and once the document is closed "Valider" writes nowhere.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ProgramFolder.h"
#include "dialogs/files/Prop.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

TEST(MainProperties, ValiderWritesIntoTheDocumentItWasOpenedFor) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(10, 200, 30));
  const std::string file = program.path + "green.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  form.resize(1000, 760);
  form.show();
  ASSERT_TRUE(form.OpenFile(file, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  form.UpdateCommands();
  QAction* item = form.findChild<QAction*>(QStringLiteral("MenuFichierInfos"));
  ASSERT_TRUE(item && item->isEnabled());
  EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
  item->trigger();
  ASSERT_NE(form.PropForm, nullptr);
  EXPECT_TRUE(form.PropForm->isVisible());
  EXPECT_NE(form.PropForm->InfoText().find("green.png"), std::string::npos);
  EXPECT_NE(form.PropForm->LblImage->text().indexOf(QStringLiteral("40 x 30")), -1)
      << form.PropForm->LblImage->text().toStdString();
  EXPECT_TRUE(form.PropForm->PageVisible(form.PropForm->TshComment));

  EXPECT_FALSE(doc->IsModified());
  form.PropForm->MemComment->setPlainText(QStringLiteral("a comment"));
  form.PropForm->BSave->click();
  EXPECT_EQ(doc->Image->Document().Comment, "a comment");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(form.PropForm->BSave->isEnabled());

  // The document goes while the modeless dialog stays open.
  doc->ExtraModified = false;
  delete doc->SubWindow();
  QApplication::processEvents();
  form.PropForm->MemComment->setPlainText(QStringLiteral("too late"));
  form.PropForm->BSave->click();  // no crash, nothing written
  EXPECT_TRUE(form.PropForm->BSave->isEnabled());
  form.PropForm->hide();
}

}  // namespace
