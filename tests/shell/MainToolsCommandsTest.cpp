// The commands on the active picture's file, on a real main window with the
// fake UI services: "Rétablir" (only Yes reloads), the folder steps (the
// ends, the loop, Cancel at the save question), the image manager's rename
// through the input box, F1's help file and the web pages.
#include <gtest/gtest.h>

#include <QAction>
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

// "Image suivante" shows the next picture at the zoom opening it gives it,
// not at the zoom the last picture had: from a large picture fitted small
// to a small one, and back.
TEST_F(MainToolsCommandsTest, TheNextPictureComesAtTheZoomOfAFreshOpen) {
  struct TRow {
    const char *First, *Next;
    QSize FirstSize, NextSize;
  };
  const TRow rows[] = {
      {"a_large.png", "b_small.png", QSize(1800, 1200), QSize(80, 60)},
      {"c_small.png", "d_large.png", QSize(80, 60), QSize(1800, 1200)},
  };
  form.resize(1000, 760);
  form.show();
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Next);
    PlainPicture(row.NextSize.width(), row.NextSize.height(), Qt::blue).save(QString::fromStdString(File(row.Next)), "PNG");
    // The zoom a fresh open gives the next picture.
    ASSERT_TRUE(form.OpenFile(File(row.Next), true, false));
    const double fresh = ActiveDocumentForm()->Image->Zoom();
    CloseDocuments();
    TNewImgForm* doc = OpenPicture(program, form, PlainPicture(row.FirstSize.width(), row.FirstSize.height()), row.First);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->Image->Zoom(), fresh) << "the two pictures open at one zoom";
    ChooseMenuItem(form, form.MenuOutils, "MenuNaviguerSuivant");
    ASSERT_EQ(ActiveDocumentForm(), doc);
    ASSERT_EQ(doc->FileName, File(row.Next));
    EXPECT_DOUBLE_EQ(doc->Image->Zoom(), fresh);
    CloseDocuments();
  }
}

}  // namespace
