// The commands on the active picture's file, on a real main window with the
// fake UI services: "Rétablir" (only Yes reloads), the folder steps (the
// ends, the loop, Cancel at the save question), the image manager's rename
// through the input box, F1's help file and the web pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <algorithm>
#include <cstdlib>

#include "MainWindowDriving.h"
#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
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
  EXPECT_TRUE(program.ui.OpenedFiles.empty());
  // The page goes to the desktop's program for it (the browser), as a file.
  std::ofstream(File("Brindlewick7.htm")) << "<html></html>";
  Action("MenuAideInfos")->trigger();
  ASSERT_EQ(program.ui.OpenedFiles.size(), 1u);
  EXPECT_EQ(program.ui.OpenedFiles[0], File("Brindlewick7.htm"));
  Action("MenuAideWeb")->trigger();
  Action("MenuAideForum")->trigger();
  ASSERT_EQ(program.ui.OpenedUrls.size(), 2u);
  EXPECT_EQ(program.ui.OpenedUrls[0].rfind("https://", 0), 0u);
  EXPECT_NE(program.ui.OpenedUrls[0], program.ui.OpenedUrls[1]);
  EXPECT_EQ(program.ui.Messages.size(), 1u);
}

// No browser can be started: each of the three says where its page is.
TEST_F(MainToolsCommandsTest, WithoutABrowserAMessageNamesThePage) {
  std::ofstream(File("Brindlewick7.htm")) << "<html></html>";
  program.ui.OpenSucceeds = false;
  for (const char* item : {"MenuAideInfos", "MenuAideWeb", "MenuAideForum"}) Action(item)->trigger();
  ASSERT_EQ(program.ui.Messages.size(), 3u);
  ASSERT_EQ(program.ui.OpenedUrls.size(), 2u);
  const std::string pages[] = {File("Brindlewick7.htm"), program.ui.OpenedUrls[0], program.ui.OpenedUrls[1]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(program.ui.Messages[i].Msg, FormatText(TextNoBrowser, pages[i]));
    EXPECT_EQ(program.ui.Messages[i].DlgType, MsgInformation);
  }
}

// The build puts the help page beside the program: the README's user guide
// in French, a section for each menu of the menu bar.
TEST_F(MainToolsCommandsTest, TheBuiltHelpPageHasASectionPerMenu) {
  const fs::path page = fs::path(BRW_PROGRAM).parent_path() / "Brindlewick7.htm";
  ASSERT_TRUE(fs::is_regular_file(page)) << page;
  std::ifstream in(page);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("<html lang=\"fr\">"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  std::vector<std::string> headings;
  for (size_t at = html.find("<h2"); at != std::string::npos; at = html.find("<h2", at + 1)) {
    const size_t open = html.find('>', at) + 1;
    headings.push_back(html.substr(open, html.find("</h2>", open) - open));
  }
  int menus = 0;
  for (QAction* menu : form.menuBar()->actions()) {
    const std::string caption = CaptionToPlainText(menu->text().toStdString());
    if (caption.empty()) continue;
    ++menus;
    EXPECT_TRUE(std::any_of(headings.begin(), headings.end(),
                            [&](const std::string& h) { return h.rfind(caption, 0) == 0; }))
        << "no section for " << caption;
  }
  EXPECT_GE(menus, 11);
  // The texts of the page are the README's, in French.
  EXPECT_NE(html.find("Imprimer dans un fichier (PDF)"), std::string::npos);
  // Well formed as far as an HTML parser sees: every opened element closed.
  const std::string check = "/usr/bin/python3 -c \"import sys,html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "  def __init__(s): super().__init__(); s.stack=[]\n"
      "  def handle_starttag(s,t,a):\n"
      "    if t not in ('meta','br'): s.stack.append(t)\n"
      "  def handle_endtag(s,t):\n"
      "    assert s.stack.pop()==t, t\n"
      "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); assert not p.stack\" '" + page.string() + "'";
  if (std::system("/usr/bin/python3 -c ''") == 0) {
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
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
