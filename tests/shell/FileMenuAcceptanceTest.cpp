// A user's session with the File, View and Window menus on the real program,
// offscreen: a new A4 picture with a tiled pattern, its properties with a
// comment written by "Valider", saved as PNG (Pillow reads the comment
// back), an edit thrown away by "Rétablir", a folder walked with PgDn and
// End, a rename through the input box, the vertical tiling and "Fermer
// tout".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>

#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "controls/SpecialEdit.h"
#include "dialogs/files/New.h"
#include "dialogs/files/Prop.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

std::string Capture(const std::string& Command) {
  std::string out;
  if (FILE* f = popen((Command + " 2>/dev/null").c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(FileMenuAcceptance, NewPropertiesSaveRevertWalkRenameTileAndCloseAll) {
  if (Capture("/usr/bin/python3 -c 'import PIL; print(1)'") != "1") GTEST_SKIP() << "Pillow is missing";
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(1200, 900);
  ASSERT_TRUE(ShowWithPalette(form));
  QAction* const infos = form.findChild<QAction*>(QStringLiteral("MenuFichierInfos"));
  ASSERT_TRUE(infos);

  // Fichier > Nouveau: "A4 - Portrait" over a tiled pattern.
  const std::string pattern = program.path + "motif.png";
  QImage tile(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) tile.setPixel(x, y, (x + y) % 2 ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
  ASSERT_TRUE(tile.save(QString::fromStdString(pattern), "PNG"));
  form.MenuFichierNouveau->trigger();
  ASSERT_TRUE(form.NewForm && form.NewForm->isVisible());
  TNewForm& n = *form.NewForm;
  n.LstTaille->setCurrentIndex(n.LstTaille->findText(QString::fromUtf8("A4 - Portrait")));
  n.EdiMotif->setText(QString::fromStdString(pattern));
  n.CBMotif->setChecked(true);
  n.BOk->click();
  ASSERT_EQ(DocumentList().size(), 1u);
  TNewImgForm* doc = ActiveDocumentForm();
  const TBitmap& bg = doc->Image->Document().Layers[0].Image;
  ASSERT_EQ(bg.Width(), 1654);
  ASSERT_EQ(bg.Height(), 2339);
  EXPECT_NE(bg.ScanLine(0)[0], bg.ScanLine(0)[3]) << "the pattern is tiled";

  // Propriétés: a comment validated into the document.
  form.UpdateCommands();
  ASSERT_TRUE(infos->isEnabled());
  infos->trigger();
  ASSERT_TRUE(form.PropForm && form.PropForm->isVisible());
  form.PropForm->MemComment->setPlainText(QStringLiteral("Mon commentaire"));
  form.PropForm->BSave->click();
  form.PropForm->BOk->click();
  EXPECT_FALSE(form.PropForm->isVisible());
  EXPECT_TRUE(doc->IsModified());

  // Saved as PNG: the comment travels into the file.
  const std::string png = program.path + "a4.png";
  ASSERT_EQ(form.SaveDocument(png, std::string(), true, false), 1);
  EXPECT_EQ(Capture("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + png +
                    "'); print(im.size, im.info.get('Comment'))\""),
            "(1654, 2339) Mon commentaire");

  // An edit, then "Rétablir" answered Oui: the saved version again.
  ASSERT_TRUE(form.PushUndo(TUndoKind(1), "Test"));
  const uint8_t before = doc->Image->Document().Layers[0].Image.ScanLine(0)[0];
  doc->Image->Document().Layers[0].Image.ScanLine(0)[0] = uint8_t(before ^ 0xFF);
  program.ui.MessageAnswers = {mrYes};
  form.MenuFichierRetablirClick();
  doc = ActiveDocumentForm();
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Image->Document().Layers[0].Image.ScanLine(0)[0], before);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->UndoList->Count(), 0) << "the edit's step would undo onto the reloaded picture";

  // A folder of three more pictures walked with PgDn and End.
  for (const char* f : {"b.png", "c.png", "d.png"})
    ASSERT_TRUE(PlainPicture(6, 4).save(QString::fromStdString(program.path + f), "PNG"));
  form.MenuNaviguerClick(2);
  EXPECT_EQ(fs::path(ActiveDocumentForm()->FileName).filename(), "b.png");
  form.MenuNaviguerClick(3);
  EXPECT_EQ(fs::path(ActiveDocumentForm()->FileName).filename(), "motif.png") << "the last of the folder";
  form.MenuNaviguerClick(0);
  EXPECT_EQ(fs::path(ActiveDocumentForm()->FileName).filename(), "a4.png");
  EXPECT_EQ(DocumentList().size(), 1u);

  // F2: renamed through the input box.
  program.ui.InputAnswers = {"renamed"};
  program.ui.MessageAnswers = {mrYes};
  form.UpdateCommands();
  form.MenuGestionImageClick(form.findChild<QAction*>(QStringLiteral("MenuRenommerImage")));
  EXPECT_TRUE(fs::exists(program.path + "renamed.png"));
  EXPECT_EQ(fs::path(ActiveDocumentForm()->FileName).filename(), "renamed.png");

  // A second document, the vertical tiling: side by side, no overlap.
  ASSERT_TRUE(form.OpenFile(program.path + "c.png", true, false));
  ASSERT_EQ(DocumentList().size(), 2u);
  form.findChild<QAction*>(QStringLiteral("MenuFenetreMosaiqueV"))->trigger();
  const QRect r0 = DocumentList()[0]->SubWindow()->geometry(), r1 = DocumentList()[1]->SubWindow()->geometry();
  EXPECT_FALSE(r0.intersects(r1));
  EXPECT_EQ(r0.top(), r1.top());
  EXPECT_NE(form.EdiZoom->DisplayText().toStdString(), "") << "the zoom box shows the fitted factor";

  // Fermer tout: nothing modified, nothing asked.
  const size_t asked = program.ui.Messages.size();
  form.findChild<QAction*>(QStringLiteral("MenuFichierFermerTout"))->trigger();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(DocumentList().empty());
  EXPECT_EQ(program.ui.Messages.size(), asked);
}

}  // namespace
