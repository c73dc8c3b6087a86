// The commands on the active picture's file, on a real main window with the
// fake UI services: "Rétablir" (only Yes reloads), the folder steps (the
// ends, the loop, Cancel at the save question), the image manager's rename
// through the input box, F1's help file and the web pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

class MainToolsCommandsTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  void TearDown() override { CloseDocuments(); }
  std::string File(const std::string& Name) { return program.path + Name; }
  QAction* Action(const char* Name) { return form.findChild<QAction*>(QString::fromLatin1(Name)); }
  // Paints the top-left pixel of the background black: the document is
  // then modified and differs from its file.
  void Edit() {
    ASSERT_TRUE(form.PushUndo(TUndoKind(1), "Test"));
    TLayeredDocument& d = ActiveDocumentForm()->Image->Document();
    d.Layers[0].Image.ScanLine(0)[0] = 0;
    d.Invalidate();
  }
  uint8_t FirstByte() { return ActiveDocumentForm()->Image->Document().Layers[0].Image.ScanLine(0)[0]; }
};

TEST_F(MainToolsCommandsTest, RevertReloadsOnlyOnYes) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(8, 6), "r.png"));
  ASSERT_TRUE(Action("MenuFichierRetablir"));
  struct {
    int Answer;
    uint8_t After;
  } cases[] = {{mrNo, 0}, {mrCancel, 0}, {mrYes, 255}};
  for (const auto& c : cases) {
    Edit();
    program.ui.MessageAnswers = {c.Answer};
    form.MenuFichierRetablirClick();
    EXPECT_EQ(program.ui.Messages.back().Msg, "Rétablir avec la dernière version enregistrée ?");
    EXPECT_EQ(FirstByte(), c.After) << c.Answer;
    EXPECT_EQ(DocumentList().size(), 1u);
  }
  EXPECT_FALSE(form.Reverting);
}

// A 16-colour picture saved as PNG by the program says 16 colours, and so
// it does after "Rétablir"; opening in 16 million colours makes both true
// colour.
TEST(RevertColourCount, ASavedSixteenColourPngKeepsItsCountAfterRevert) {
  for (const bool force16M : {false, true}) {
    SCOPED_TRACE(force16M ? "opened in 16 million colours" : "opened as they are");
    TProgramFolder program(std::string("[Params]\nRunMulti=1\nSplashScreen=0\nForce16M=") + (force16M ? "1" : "0") +
                           "\n");
    TMainForm form({QStringLiteral("-noplugins")});
    QImage bands(64, 16, QImage::Format_RGB32);
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 16; ++y) bands.setPixel(x, y, qRgb(x / 4 * 16, 255 - x / 4 * 16, x / 4 % 2 * 200));
    ASSERT_TRUE(OpenPicture(program, form, bands, "bands.png"));
    const std::string count = force16M ? "64x16x16M" : "64x16x16";
    EXPECT_EQ(form.StatusPanels[1]->text().toStdString(), count);
    ASSERT_EQ(form.SaveDocument(program.path + "saved.png", std::string(), true, false), 1);
    EXPECT_EQ(form.StatusPanels[1]->text().toStdString(), count);
    program.ui.MessageAnswers = {mrYes};
    form.MenuFichierRetablirClick();
    ASSERT_EQ(ActiveDocumentForm()->FileName, program.path + "saved.png");
    EXPECT_EQ(form.StatusPanels[1]->text().toStdString(), count);
    CloseDocuments();
  }
}

TEST_F(MainToolsCommandsTest, FolderStepsInTheSameWindow) {
  for (const char* n : {"a.png", "b.png"}) PlainPicture(4, 4).save(QString::fromStdString(File(n)), "PNG");
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(4, 4), "c.png"));
  // PgDn on the last file: nothing.
  form.MenuNaviguerClick(2);
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("c.png"));
  // With the slideshow's loop: round to the first.
  form.SlideshowLoop = true;
  form.MenuNaviguerClick(2);
  form.SlideshowLoop = false;
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("a.png"));
  form.MenuNaviguerClick(3);
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("c.png"));
  form.MenuNaviguerClick(1);
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("b.png"));
  EXPECT_EQ(DocumentList().size(), 1u);
  // Edited, and Cancel at the save question: the window stays as it is.
  Edit();
  // The document window asks with the program's own box: Cancel it.
  int asked = 0;
  const auto previous = MessageBoxShowHook;
  MessageBoxShowHook = [&asked, previous](QWidget* Box) {
    if (previous) previous(Box);
    ++asked;
    QTimer::singleShot(0, Box, [Box] { static_cast<TMsgDlgForm*>(Box)->BtnCancel->click(); });
  };
  form.MenuNaviguerClick(0);
  MessageBoxShowHook = previous;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("b.png"));
  EXPECT_EQ(FirstByte(), 0);
}

TEST_F(MainToolsCommandsTest, RenameThroughTheInputBox) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(4, 4), "old.png"));
  program.ui.InputAnswers = {"new"};
  program.ui.MessageAnswers = {mrYes};
  QAction* rename = Action("MenuRenommerImage");
  ASSERT_TRUE(rename);
  form.UpdateCommands();
  EXPECT_TRUE(rename->isEnabled());
  form.MenuGestionImageClick(rename);
  EXPECT_TRUE(fs::exists(File("new.png")));
  EXPECT_FALSE(fs::exists(File("old.png")));
  EXPECT_EQ(ActiveDocumentForm()->FileName, File("new.png"));
  // Open with the desktop's program: the file handed over, nothing else.
  form.MenuGestionImageClick(Action("MenuShell"));
  ASSERT_EQ(program.ui.OpenedFiles.size(), 1u);
  EXPECT_EQ(fs::path(program.ui.OpenedFiles[0]).filename(), "new.png");
}

TEST_F(MainToolsCommandsTest, HelpFileAndWebPages) {
  form.MenuAideInfosClick();
  ASSERT_EQ(program.ui.Messages.size(), 1u);
  EXPECT_EQ(program.ui.Messages[0].Msg, "Le fichier est introuvable !");
  EXPECT_TRUE(program.ui.OpenedUrls.empty());
  std::ofstream(File("Brindlewick7.htm")) << "<html></html>";
  Action("MenuAideInfos")->trigger();
  ASSERT_EQ(program.ui.OpenedUrls.size(), 1u);
  EXPECT_EQ(program.ui.OpenedUrls[0], "file://" + File("Brindlewick7.htm"));
  Action("MenuAideWeb")->trigger();
  Action("MenuAideForum")->trigger();
  ASSERT_EQ(program.ui.OpenedUrls.size(), 3u);
  EXPECT_EQ(program.ui.OpenedUrls[1].rfind("https://", 0), 0u);
  EXPECT_NE(program.ui.OpenedUrls[1], program.ui.OpenedUrls[2]);
}

}  // namespace
