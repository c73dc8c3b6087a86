// The full-screen view on a real main window with the fake clock and timer:
// the slideshow's timing, the end of the folder without the loop, the popup
// pausing it, the idle pointer, the fit and the bar, the end-to-end road
// from Ctrl+F to Esc.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "MainWindowDriving.h"
#include "document/model/LayeredDocument.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"
#include "shell/PeForm.h"

namespace {

namespace fs = std::filesystem;

class PeFormTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  void SetUp() override { TPeForm::ScreenSizeOverride = QSize(640, 480); }
  void TearDown() override {
    if (form.PeForm) form.PeForm->hide();
    TPeForm::ScreenSizeOverride.reset();
    CloseDocuments();
  }
  std::string File(const std::string& Name) { return program.path + Name; }
  std::string Shown() { return ActiveDocumentForm() ? ActiveDocumentForm()->FileName : std::string(); }
  // Three pictures of one folder, the middle one open; the view shown.
  TPeForm& ShowOverThree() {
    PlainPicture(4, 4, Qt::red).save(QString::fromStdString(File("a.png")), "PNG");
    PlainPicture(4, 4, Qt::blue).save(QString::fromStdString(File("c.png")), "PNG");
    EXPECT_TRUE(OpenPicture(program, form, PlainPicture(4, 4), "b.png"));
    if (!form.PeForm) form.PeForm = new TPeForm(&form);
    form.PeForm->show();
    return *form.PeForm;
  }
  // Advances the fake clock by Ms in timer ticks.
  void Run(TPeForm& Pe, int64_t Ms) {
    for (int64_t t = 0; t < Ms; t += TPeForm::TimerInterval) {
      program.ui.Now += TPeForm::TimerInterval;
      program.ui.FireTimer(Pe.TimerId());
    }
  }
};

TEST_F(PeFormTest, SlideChangesAtTheFirstTickAfterTheWholeDelay) {
  TPeForm& pe = ShowOverThree();
  ASSERT_TRUE(pe.PopPeDiaporama->isEnabled());
  pe.PopPeDelays[1]->trigger();  // "2 s"
  EXPECT_EQ(pe.Delay(), 2);
  pe.PopPeDiaporama->trigger();
  ASSERT_TRUE(form.SlideshowRunning());
  // Ticks up to 1.685 s: still b; the tick at 2.022 s changes to c.
  int64_t changedAt = 0;
  const int64_t start = program.ui.Now;
  std::string last = Shown();
  std::vector<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    program.ui.Now += TPeForm::TimerInterval;
    program.ui.FireTimer(pe.TimerId());
    if (Shown() != last) {
      if (!changedAt) changedAt = program.ui.Now - start;
      EXPECT_GE(program.ui.Now - start, 2000) << i;
      seen.push_back(fs::path(Shown()).filename().string());
      last = Shown();
    }
  }
  EXPECT_EQ(changedAt, 6 * TPeForm::TimerInterval);
  // "Boucler" is on: c, then round to a, then b.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "c.png");
  EXPECT_EQ(seen[1], "a.png");
  EXPECT_EQ(seen[2], "b.png");
  EXPECT_EQ(DocumentList().size(), 1u);
}

TEST_F(PeFormTest, LastFileStaysWithoutTheLoopAndThePopupPauses) {
  TPeForm& pe = ShowOverThree();
  pe.PopPeDelays[0]->trigger();
  pe.PopPeLoop->trigger();  // off
  EXPECT_FALSE(form.SlideshowLoop);
  pe.PopPeDiaporama->trigger();
  Run(pe, 5000);
  EXPECT_EQ(fs::path(Shown()).filename(), "c.png");
  // Back to the first by hand; the popup's loop holds the slideshow.
  pe.HandleKey(Qt::Key_Home);
  EXPECT_EQ(fs::path(Shown()).filename(), "a.png");
  pe.MenuLoopStarted();
  EXPECT_TRUE(pe.Paused());
  Run(pe, 5000);
  EXPECT_EQ(fs::path(Shown()).filename(), "a.png");
  pe.MenuLoopEnded();
  EXPECT_FALSE(pe.Paused());
  // The slide was due long ago: the first tick after the menu steps on.
  Run(pe, TPeForm::TimerInterval);
  EXPECT_EQ(fs::path(Shown()).filename(), "b.png");
  // Esc leaves: the loop flag and the slideshow end with the view.
  pe.HandleKey(Qt::Key_Escape);
  EXPECT_FALSE(pe.isVisible());
  EXPECT_FALSE(form.SlideshowLoop);
  EXPECT_FALSE(pe.SlideshowChecked());
  EXPECT_FALSE(program.ui.TimerActive(pe.TimerId()));
}

TEST_F(PeFormTest, PointerHidesAfterTwoIdleSecondsAndComesBackOnAMove) {
  TPeForm& pe = ShowOverThree();
  Run(pe, 1685);  // 1.685 s: one whole second idle
  EXPECT_TRUE(pe.PointerShown());
  Run(pe, 674);   // 2.359 s
  EXPECT_FALSE(pe.PointerShown());
  EXPECT_EQ(pe.cursor().shape(), Qt::BlankCursor);
  // The same place again is no move; another place is.
  pe.PointerMoved(QCursor::pos());
  EXPECT_FALSE(pe.PointerShown());
  pe.PointerMoved(QCursor::pos() + QPoint(5, 5));
  EXPECT_TRUE(pe.PointerShown());
  EXPECT_NE(pe.cursor().shape(), Qt::BlankCursor);
  // Hidden again, then the view goes: the pointer is given back.
  Run(pe, 2400);
  EXPECT_FALSE(pe.PointerShown());
  pe.hide();
  EXPECT_TRUE(pe.PointerShown());
  EXPECT_NE(pe.cursor().shape(), Qt::BlankCursor);
}

TEST_F(PeFormTest, SmallPictureCentredLargeOneFittedAndTheBar) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(100, 50, Qt::red), "small.png"));
  form.PeForm = new TPeForm(&form);
  TPeForm& pe = *form.PeForm;
  pe.show();
  EXPECT_DOUBLE_EQ(pe.Zoom().Zoom(), 1.0);
  EXPECT_EQ(pe.Zoom().X(), (640 - 100) / 2);
  EXPECT_EQ(pe.Zoom().Y(), (480 - 50) / 2);
  // Red in the middle, the form's black round it.
  const TBitmap& s = pe.ScreenBitmap();
  const uint8_t* mid = s.ScanLine(240) + 320 * 3;
  EXPECT_EQ(mid[2], 255);
  EXPECT_EQ(mid[0], 0);
  EXPECT_EQ(s.ScanLine(10)[10 * 3 + 2], 0);
  EXPECT_EQ(pe.BarText(), File("small.png") + " (100x50, 100%)");
  pe.hide();

  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(1280, 480), "large.png"));
  pe.show();
  EXPECT_DOUBLE_EQ(pe.Zoom().Zoom(), 0.5);
  EXPECT_EQ(pe.Zoom().ZoomedWidth(), 640);
  EXPECT_EQ(pe.BarText(), File("large.png") + " (1280x480, 50%)");
  // The bar takes 22 pixels from the fitting area and does not recompose.
  const int composed = pe.RecomposeCount;
  pe.PopPeInfos->trigger();
  EXPECT_TRUE(pe.PnlInfos->isVisible());
  EXPECT_EQ(pe.PnlInfos->height(), TPeForm::BarHeight);
  EXPECT_EQ(pe.PnlInfos->text().toStdString(), pe.BarText());
  EXPECT_EQ(pe.Zoom().DestRect().Bottom, 480 - TPeForm::BarHeight);
  EXPECT_EQ(pe.RecomposeCount, composed);
  pe.PopPeInfos->trigger();
  EXPECT_FALSE(pe.PnlInfos->isVisible());
}

TEST_F(PeFormTest, LongNameCutByCharactersAndAmpersandsDoubled) {
  const std::string name = std::string(40, 'e') + "&" + "ééééééééééééééééééééééééééééééé.png";
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(8, 8), name));
  form.PeForm = new TPeForm(&form);
  form.PeForm->show();
  const std::string full = File(name);
  const QString text = QString::fromStdString(form.PeForm->BarText());
  ASSERT_TRUE(text.contains(QStringLiteral("... (8x8, 100%)")));
  // 70 characters of the name, the "&" doubled: valid UTF-8 throughout.
  const QString cut = text.left(text.indexOf(QStringLiteral("... (8x8")));
  EXPECT_EQ(cut.size(), 71);
  EXPECT_FALSE(text.contains(QChar(0xFFFD)));
}

TEST_F(PeFormTest, SlideshowOnlyForASavedUnmodifiedDocumentAndStopsOnAnUnreadableFile) {
  TPeForm& pe = ShowOverThree();
  EXPECT_TRUE(pe.PopPeDiaporama->isEnabled());
  pe.hide();
  ASSERT_TRUE(form.PushUndo(TUndoKind(1), "Test"));
  pe.show();
  EXPECT_FALSE(pe.PopPeDiaporama->isEnabled());
  pe.hide();
  CloseDocuments();
  // A damaged file next in the folder: the slideshow ends, the picture stays.
  std::ofstream(File("b2.png")) << "not a picture";
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(4, 4), "b.png"));
  program.ui.MessageAnswers = {mrOk, mrOk, mrOk};
  pe.show();
  pe.PopPeDelays[0]->trigger();
  pe.PopPeDiaporama->trigger();
  Run(pe, 1400);
  EXPECT_FALSE(pe.SlideshowChecked());
  EXPECT_EQ(fs::path(Shown()).filename(), "b.png");
}

TEST_F(PeFormTest, EndToEndFromTheViewMenu) {
  PlainPicture(4, 4, Qt::red).save(QString::fromStdString(File("p1.png")), "PNG");
  PlainPicture(4, 4, Qt::green).save(QString::fromStdString(File("p2.png")), "PNG");
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(4, 4), "p0.png"));
  form.MenuNaviguerClick(0);
  QAction* item = form.findChild<QAction*>(QStringLiteral("MenuZoomPe"));
  ASSERT_TRUE(item);
  form.UpdateCommands();
  ASSERT_TRUE(item->isEnabled());
  EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  std::vector<std::string> steps;
  QTimer::singleShot(0, &form, [&] {
    TPeForm* pe = form.PeForm;
    ASSERT_TRUE(pe && pe->isVisible());
    pe->HandleKey(Qt::Key_PageDown);
    pe->HandleKey(Qt::Key_PageDown);
    steps.push_back(fs::path(Shown()).filename().string());
    pe->PopPeDelays[0]->trigger();
    pe->HandleKey(Qt::Key_Space);  // the slideshow, as the popup's item
    EXPECT_TRUE(form.SlideshowRunning());
    Run(*pe, 1400);
    steps.push_back(fs::path(Shown()).filename().string());
    pe->HandleKey(Qt::Key_Escape);
  });
  item->trigger();
  EXPECT_FALSE(form.FullScreenShown());
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], "p2.png");
  EXPECT_EQ(steps[1], "p0.png");  // round to the first with "Boucler"
  EXPECT_EQ(form.ModalLevel, 0);
}

}  // namespace
