// The main window's start-up and shut-down, offscreen, with fake services.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ProgramFolder.h"
#include "controls/DlgMain.h"
#include "document/model/layers.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/TiffUtils.h"
#include "pixel/MainFormServices.h"
#include "platform/core/Folders.h"
#include "platform/core/IniFile.h"
#include "document/tools/Outils.h"
#include "shell/AProposForm.h"
#include "shell/MainForm.h"

namespace fs = std::filesystem;

namespace {

// Reports a batch as running from construction on, so the refusal to close can be reached without
// starting any batch.
class TBatchMainForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  bool BatchRunning() const override { return true; }
};

}  // namespace

TEST(MainForm, StartsAsTheProgramsWindowAndSavesAtExit) {
  // Declared before the form, so it outlives it: the ini file is still there to be read once the
  // form has gone.
  TProgramFolder p;
  // Has to exist before the form is built. PatternsFolder is then expected to be this sub-folder,
  // while MasksFolder is expected to be the program folder itself.
  fs::create_directory(p.path + "Patterns");
  {
    // Nothing in this block closes the form or calls SaveSettings. The end of the block is the
    // exit whose effects are read back below.
    TMainForm form({QStringLiteral("-noplugins")});
    EXPECT_FALSE(form.SecondInstance);
    EXPECT_EQ(MainForm(), &form);
    EXPECT_EQ(MainFormServices(), &form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Brindlewick 7"));
    EXPECT_EQ(form.centralWidget(), form.MdiArea);
    EXPECT_EQ(form.IniFileName, p.ini);
    EXPECT_EQ(DialogsIniFileName, p.path + "BrindlewickDialogs.ini");
    EXPECT_TRUE(DialogParamsSwitch);
    EXPECT_TRUE(form.NoPluginsSwitch);
    EXPECT_EQ(form.PatternsFolder, p.path + "Patterns/");
    EXPECT_EQ(form.MasksFolder, p.path);
    EXPECT_FALSE(form.PluginsAllowed);
    EXPECT_EQ(form.MenuAproposBrindlewick->text(), QStringLiteral("A propos de Brindlewick"));
    EXPECT_EQ(form.StatusPanels[0]->text(), QStringLiteral("Prêt"));
    // The lower layers' hooks point at the program.
    EXPECT_EQ(ExifSoftware, "Brindlewick 7");
    EXPECT_EQ(TiffSoftware, "Brindlewick 7");
    TLayerItem layer;
    // The hook rewrites the name in place. A '#' with a number is a generated name, 0 giving
    // "Fond" and 3 giving "Calque 3"; "#x" has no number after the '#' and stays as it is, like
    // the ordinary name "Ciel".
    for (auto [stored, shown] : {std::pair{"#0", "Fond"}, {"#3", "Calque 3"}, {"#x", "#x"}, {"Ciel", "Ciel"}}) {
      std::string name = stored;
      OnGetLayerDisplayName(layer, name);
      EXPECT_EQ(name, shown);
    }
    // These two changes are made only in memory; they must turn up in the ini as Antialias and
    // File1 after the block.
    form.MenuAfficherLisser->setChecked(true);
    form.RecentFiles = {p.ini};
  }
  // The form registers itself under both globals, so its end has to clear both, or they would
  // point at a destroyed window.
  EXPECT_EQ(MainForm(), nullptr);
  EXPECT_EQ(MainFormServices(), nullptr);
  const TIniFile ini(p.ini);
  EXPECT_EQ(ini.ReadString("Params", "Antialias", ""), "1");
  EXPECT_EQ(ini.ReadString("Files", "File1", ""), p.ini);
  EXPECT_EQ(ini.ReadString("Position", "Maximize", ""), "0");
  EXPECT_EQ(ini.ReadString("Params", "RunMulti", ""), "1");  // kept as it was
}

TEST(MainForm, FirstPaintClosesTheSplashAndOpensTheFirstTwentyArguments) {
  TProgramFolder p("[Params]\nRunMulti=1\n");
  QStringList args;
  // 25 arguments, with the switch at index 1 and a file name at each other index: /f0.png, /f2.png
  // and so on up to /f24.png. There is no /f1.png.
  for (int i = 0; i < 25; ++i) args << (i == 1 ? QStringLiteral("-noplugins") : QStringLiteral("/f%1.png").arg(i));
  TMainForm form(args);
  // A second start's files that arrive while starting wait for the first
  // paint; only absolute names are opened.
  form.InstanceStarted({QStringLiteral("/late.png"), QStringLiteral("-noplugins"), QStringLiteral("relative.png")});
  // The list fills at the first paint, so it is still empty although the command line and the
  // hand-over have both given names.
  EXPECT_TRUE(form.PendingOpenFiles.empty());
  ASSERT_NE(form.Splash, nullptr);
  EXPECT_EQ(form.Splash->Mode(), 0);
  EXPECT_FALSE(form.Splash->BOk->isVisible());
  form.ShowMainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The splash goes while events are being handled, so the check polls the event loop instead of
  // looking once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Splash == nullptr; }));
  // The limit of twenty counts arguments, not files: indexes 0 to 19 hold one switch and 19 files,
  // which end at /f19.png in place 18. The late file makes the twentieth entry; the switch and the
  // relative name handed over with it are dropped.
  ASSERT_EQ(form.PendingOpenFiles.size(), 20u);
  EXPECT_EQ(form.PendingOpenFiles.front(), "/f0.png");
  EXPECT_EQ(form.PendingOpenFiles[18], "/f19.png");
  EXPECT_EQ(form.PendingOpenFiles.back(), "/late.png");
  // Later paints open nothing more; later hand-overs open at once.
  form.FormPaint();
  EXPECT_EQ(form.PendingOpenFiles.size(), 20u);
  form.InstanceStarted({QStringLiteral("/now.png")});
  EXPECT_EQ(form.PendingOpenFiles.back(), "/now.png");
}

TEST(MainForm, ClosingIsRefusedDuringABatchRun) {
  TProgramFolder p;
  TBatchMainForm form(QStringList{});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // QWidget::close returns false when the close event is refused, and the window then stays on
  // show.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  // The box goes to the fake services, which record it, so no modal dialog holds up the test.
  ASSERT_EQ(p.ui.Messages.size(), 1u);
  EXPECT_EQ(p.ui.Messages[0].Msg, "Vous devez annuler le traitement par lots\ravant de quitter Brindlewick Kestra !");
  EXPECT_EQ(p.ui.Messages[0].Buttons, MsgBtnOk);
}

TEST(AProposForm, SplashAndAboutModes) {
  TAProposForm about;
  about.SetMode(0);
  // The splash ends below its caption with a margin equal to the caption's left offset: a caption
  // at x 8, y 100 and 20 high would give a height of 128.
  EXPECT_EQ(about.height(), about.LblCaption->y() + about.LblCaption->height() + about.LblCaption->x());
  // Takes a menu-style text: the '&' of the shortcut is removed and three dots are added.
  about.ShowStartupStep("&Préférences");
  EXPECT_EQ(about.LblCaption->text(), QStringLiteral("Préférences..."));
  about.SetMode(1);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(about.size(), QSize(384, 320));
  // isVisible is true only once the parent window is shown too, so these checks must follow
  // show().
  EXPECT_TRUE(about.BOk->isVisible());
  EXPECT_TRUE(about.LblSite->isVisible());
  about.grab().save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/about.png"));

  TFakeUiServices ui;
  // Must be in place before the click, so that the address is recorded in ui.OpenedUrls. Declared
  // after ui, it is also destroyed before it.
  TScopedUiServices scoped(ui);
  QTest::mouseClick(about.LblSite, Qt::LeftButton);
  EXPECT_EQ(ui.OpenedUrls, std::vector<std::string>{MakerWebSite});
}

// Each about line shows whole at the box's font: the text the label needs
// fits in it, the label lies inside the box, and on the rendered box the
// ink of the text keeps clear of the label's edges.
TEST(AProposForm, EveryAboutLineShowsWhole) {
  TAProposForm about;
  about.SetMode(1);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  const QImage shot = about.grab().toImage();
  shot.save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/about-lines.png"));
  for (QLabel* l : {about.LblCaption, about.LblDate, about.LblAuthor, about.LblSite}) {
    SCOPED_TRACE(l->text().toStdString());
    // The label's rectangle in the box's coordinates, which also serve to find its pixels on the
    // screenshot.
    const QRect r(l->mapTo(&about, QPoint(0, 0)), l->size());
    EXPECT_TRUE(about.rect().contains(r)) << "the label passes the box's edge";
    // The label's own width makes wrapped text break where the label breaks it, and the height of
    // 10000 leaves room for all the lines, so the result is the size the text really needs.
    const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 10000),
                                                     int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0),
                                                     l->text());
    EXPECT_LE(need.width(), l->width());
    EXPECT_LE(need.height(), l->height());
    // The text's ink on the screenshot: pixels that differ from the
    // label's top-left corner, which is background.
    const QRgb back = shot.pixel(r.topLeft());
    // Both stay at -1 when no pixel differs from the background, which makes the "no text drawn"
    // check fail.
    int right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom() && y < shot.height(); ++y)
      for (int x = r.left(); x <= r.right() && x < shot.width(); ++x)
        if (shot.pixel(x, y) != back) {
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    EXPECT_GE(right, r.left()) << "no text drawn";
    // QRect::right() is the last column inside the label, so that column must be free of ink: for
    // a label at x 10 and 100 wide, right() is 109 and the ink may reach 108.
    EXPECT_LT(right, r.right()) << "the text reaches the label's right edge: cut";
    EXPECT_LE(bottom, r.bottom());
  }
}

TEST(MainForm, SettingsReachTheFrameAndComeBackAtExit) {
  TProgramFolder p(
      "[Position]\nX=40\nY=30\nW=700\nH=500\nMaximize=1\n[Params]\nRunMulti=1\nSplashScreen=0\nThumbSize=3\n"
      "Antialias=1\nBorderShadow=0\nMaximizeImgWin=1\nPreview=0\nLockDir=1\nOpen=/nowhere\n"
      "[Tools]\nFilterBar=0\n[Plugins]\nPluginsBar=1\n");
  {
    TMainForm form(QStringList{});
    // ThumbSize is the index of the checked item: 3 is checked here, and checking item 0 before
    // the exit is saved as 0.
    EXPECT_TRUE(form.MenuAffichageMiniatureItems[3]->isChecked());
    EXPECT_TRUE(form.MenuAfficherLisser->isChecked());
    EXPECT_FALSE(form.MenuCadreOmbre->isChecked());
    EXPECT_TRUE(form.MenuAffichageMaximiser->isChecked());
    EXPECT_FALSE(form.MenuAffichageBarreFiltres->isChecked());
    // No plug-ins were loaded, so their bar stays off.
    EXPECT_FALSE(form.MenuAffichageBarrePlugins->isChecked());
    // A stored folder that is gone: where the program was started.
    EXPECT_EQ(form.OpenFolder, StartFolder());
    EXPECT_FALSE(OptionsOE.ShowPreview);
    // The stored size is the frame's, border included.
    const QRect g = form.frameGeometry();
    // Read before ShowMainWindow, while the window is not yet maximized despite Maximize=1, so
    // this is the stored normal size.
    EXPECT_EQ(g.width(), 700);
    EXPECT_EQ(g.height(), 500);
    form.ShowMainWindow();
    EXPECT_TRUE(form.isMaximized());
    form.MenuAffichageMiniatureItems[0]->setChecked(true);
  }
  // OptionsOE is global and outlives the form. It is set back only after the block, since the exit
  // has to save the value read from the ini.
  OptionsOE.ShowPreview = true;
  const TIniFile ini(p.ini);
  EXPECT_EQ(ini.ReadString("Params", "ThumbSize", ""), "0");
  EXPECT_EQ(ini.ReadString("Params", "Preview", ""), "0");
  EXPECT_EQ(ini.ReadString("Tools", "FilterBar", ""), "0");
  // The ini came in with 1, but the bar stayed off for want of plug-ins, and it is that state
  // which is saved.
  EXPECT_EQ(ini.ReadString("Plugins", "PluginsBar", ""), "0");
  EXPECT_EQ(ini.ReadString("Position", "Maximize", ""), "1");
  // Still the normal width, although the window was maximized at exit.
  EXPECT_EQ(ini.ReadString("Position", "W", ""), "700");
  // Locked folders are left as they were.
  EXPECT_EQ(ini.ReadString("Params", "Open", ""), "/nowhere");
}

TEST(MainForm, CommandLineImagesOpenInDocumentWindowsBesideThePalette) {
  TProgramFolder p("[Params]\nRunMulti=1\nSplashScreen=0\n");
  const std::string png = p.path + "red.png";
  QImage red(24, 16, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(png)));
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // form tries to open the file.
  std::ofstream(p.path + "broken.png") << "not a picture";

  TMainForm form({QString::fromStdString(png), QString::fromStdString(p.path + "broken.png")});
  form.ShowMainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Both names count here, the broken one included: the list holds what was handed on for opening,
  // not what opened. The single document window and the recent files tell which one succeeded.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.PendingOpenFiles.size() == 2; }));
  ASSERT_EQ(form.MdiArea->subWindowList().size(), 1);
  EXPECT_EQ(form.RecentFiles, std::vector<std::string>{png});
  // The unreadable file gave its error box through the services.
  ASSERT_EQ(p.ui.Messages.size(), 1u);
  EXPECT_EQ(p.ui.Messages[0].DlgType, MsgError);
  // The palette is docked on the right, shown, with its whole width.
  ASSERT_NE(form.PaletteDock, nullptr);
  EXPECT_TRUE(form.ToolPaletteVisible());
  EXPECT_GE(form.PaletteDock->width(), PaletteClientWidth - 2);
  form.grab().save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/mainform.png"));

  // Closing by the window's close ends with the documents closed.
  form.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
}
