// The status bar's texts and the progress display of a multi-pass run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTest>
#include <QTemporaryDir>
#include <fstream>
#include <vector>

#include "FakeDocumentWindow.h"
#include "ProgramFolder.h"
#include "document/paths/PathControl.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/DeformControl.h"
#include "document/window/ImgForm.h"
#include "pixel/Progress.h"
#include "platform/core/Folders.h"
#include "shell/MainForm.h"
#include "shell/MainStatusTexts.h"

namespace {

TEST(MainStatusTexts, SizeRectangleAndProgressFormat) {
  struct {
    int W, H, Colours;
    bool Alpha;
    const char* Text;
  } sizes[] = {{640, 480, 16777216, false, "640x480x16M"},
               {320, 200, 256, false, "320x200x256"},
               {16, 16, 2, false, "16x16x2"},
               {640, 480, 16777216, true, "640x480 (Alpha)"}};
  for (const auto& c : sizes) EXPECT_EQ(ImageSizeStatusText(c.W, c.H, c.Colours, c.Alpha), c.Text);

  EXPECT_EQ(RectStatusText(TRect{10, 20, 50, 50}, true), "10:20 => 49:49 (L=40  H=30  L/H=1.333)");
  EXPECT_EQ(RectStatusText(TRect{10, 20, 10, 50}, true), "10:20 => 9:49 (L=0  H=30  L/H=?)");
  EXPECT_EQ(RectStatusText(TRect{0, 0, 4, 2}, false), "0:0 => 3:1 (L=4  H=2)");
  EXPECT_EQ(PointerStatusText(-3, 7), "X:Y = -3:7");

  struct {
    const char* Panel;
    const char* Format;
  } formats[] = {{"Flou gaussien : rayon 3", "Flou gaussien : %d%%"},
                 {"Prêt", "Traitement en cours : %d%%"},
                 {"Enregistrement...", "Enregistrement : %d%%"},
                 {"", "Traitement en cours : %d%%"},
                 {"Exploration : 12 image(s)", "Exploration : %d%%"},
                 {"  Niveaux  : auto : 2", "Niveaux : %d%%"}};
  for (const auto& c : formats) EXPECT_EQ(ProgressFormatText(c.Panel), c.Format) << c.Panel;
  EXPECT_EQ(ProgressText("Flou : %d%%", 42), "Flou : 42%");
}

TEST(MainStatusBar, ThreePassesShowOneBarAndRestoreTheTextOnce) {
  TProgramFolder program;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    ResetFilterProgress();
    TFilterProgressState& s = FilterProgressState();
    s.Interval = 0;
    s.InitialDelay = 0;
    std::vector<int> percents;
    std::vector<std::string> texts;
    SetFilterProgressCallback([&](uint8_t Stage, int Value, int) {
      form.ProgressDisplay(Stage, Value);
      if (Stage == 1) {
        percents.push_back(form.ProgressPercent);
        texts.push_back(form.StatusPanels[0]->text().toStdString());
      }
      if (Stage == 2) texts.push_back(form.StatusPanels[0]->text().toStdString());
    });
    form.SetStatusText("Flou gaussien");
    SetFilterPasses(3);
    for (int pass = 0; pass < 3; ++pass) {
      FilterProgressStep(0, 10);
      for (int row = 0; row <= 10; row += 5) FilterProgressStep(1, row);
      FilterProgressStep(2, 0);
      if (pass < 2) {
        EXPECT_NE(form.StatusPanels[0]->text().toStdString(), "Flou gaussien...");
      }
    }
    // One bar rising from 0 to 100 over the three passes.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GE(percents[i], percents[i - 1]);
    EXPECT_EQ(texts[texts.size() - 2], "Flou gaussien : 100%");
    // Restored once, at the end of the last pass.
    EXPECT_EQ(texts.back(), "Flou gaussien...");
    EXPECT_EQ(form.ProgressPercent, 0);
    ResetFilterProgress();
  }
  SetProgramFolderForTesting({});
}


// Panel 3 shows, in this order: the selection, the open distortion or path
// tool, the current layer's bounds with the layer tool, else the file name.
TEST(MainStatusBar, RectanglePanelFollowsTheSelectionTheEditToolsAndTheLayerTool) {
  TProgramFolder program;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    TDocumentWindow doc(64, 48);
    doc.FileName = "/tmp/photos/plage.png";
    TBitmap small = test_bitmaps::RandomBitmap(10, 6, 3);
    doc.View->Document().AddLayerFromBitmap(small, TPoint{5, 7}, "Calque 1", 100);
    form.SetActiveDocument(doc.Refs());
    bool layerTool = false;
    form.ToolStateSource = [&] {
      TToolState s;
      s.LayerToolActive = layerTool;
      return s;
    };
    const auto panel3 = [&] {
      form.UpdateStatusBar();
      return form.StatusPanels[3]->text().toStdString();
    };

    EXPECT_EQ(panel3(), "plage.png");
    // A layer chosen on the panel shows its bounds only while they are shown
    // on the view (or with the layer tool).
    // The setting alone draws no bounds.
    form.Settings.LayerBounds = true;
    for (const bool shown : {false, true}) {
      doc.View->SetShowLayerOutline(shown);
      form.ShowLayerBoundsStatus();
      EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), shown ? "5:7 => 14:12 (L=10  H=6)" : "plage.png");
      EXPECT_EQ(panel3(), "plage.png");
    }
    doc.View->SetShowLayerOutline(false);
    form.Settings.LayerBounds = false;
    layerTool = true;
    EXPECT_EQ(panel3(), "5:7 => 14:12 (L=10  H=6)");
    // An adjustment or colour layer has no bounds to show.
    doc.View->Document().CurrentLayer()->Kind = lkColor;
    EXPECT_EQ(panel3(), "plage.png");
    doc.View->Document().CurrentLayer()->Kind = lkBitmap;

    TDeformControl frame(*doc.View);
    frame.SetRect(TRect{2, 3, 42, 33}, true);
    form.DistortionControl = &frame;
    EXPECT_EQ(form.ActiveEditControl(), 1);
    const TRect b = frame.GetBounds();
    EXPECT_EQ(panel3(), RectStatusText(b, false));
    EXPECT_EQ(panel3().find("L/H"), std::string::npos);
    form.DistortionControl = nullptr;

    TPathControl path(*doc.View);
    path.Show();
    form.PathTool = &path;
    EXPECT_EQ(form.ActiveEditControl(), 2);
    EXPECT_EQ(panel3(), "?");
    path.Vertices.resize(2);
    path.Vertices[0].Point = TPoint{4, 6};
    path.Vertices[1].Point = TPoint{20, 9};
    EXPECT_EQ(panel3(), "4:6 => 20:9 (L=17  H=4)");

    // The selection comes first, with its ratio while no edit tool is open.
    form.PathTool = nullptr;
    doc.SelectEllipse(TRect{0, 0, 40, 30});
    EXPECT_EQ(panel3(), "0:0 => 39:29 (L=40  H=30  L/H=1.333)");
    form.SetActiveDocument({});
  }
}


// The tool chosen on the palette reaches the main window: the layer tool
// shows the layer's bounds and makes a drag on the view move the layer.
TEST(MainStatusBar, PaletteLayerToolShowsTheLayerBounds) {
  TProgramFolder program;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    form.ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_NE(OutilsForm, nullptr);
    TDocumentWindow doc(64, 48);
    doc.FileName = "/tmp/photos/plage.png";
    form.SetActiveDocument(doc.Refs());
    form.UpdateCommands();
    OutilsForm->SelectTool(tnLayer);
    ASSERT_EQ(OutilsForm->ActiveToolNumber(), tnLayer);
    form.UpdateStatusBar();
    EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "0:0 => 63:47 (L=64  H=48)");
    form.UpdateMouseMode();
    EXPECT_EQ(doc.View->SelectionMode, smMoveLayer);
    OutilsForm->SelectTool(tnSelection);
    form.UpdateStatusBar();
    EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "plage.png");
    form.SetActiveDocument({});
  }
}


// While a long operation runs, panel 0 shows a bar over the percent of its
// width under its text; at the end the bar goes.
TEST(MainStatusBar, ProgressBarFillsThePercentOfPanelZero) {
  TProgramFolder program;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    form.resize(900, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QLabel* panel = form.StatusPanels[0];
    const QRect c = panel->contentsRect();
    const auto at = [&](double Fraction) {
      const QImage shot = panel->grab().toImage();
      return shot.pixelColor(c.left() + int(c.width() * Fraction), c.bottom() - 1).rgb();
    };
    const QRgb plain = at(0.25);
    form.SetStatusText("Flou gaussien");
    form.ProgressDisplay(0, 0);
    form.ProgressDisplay(1, 50);
    EXPECT_EQ(panel->text().toStdString(), "Flou gaussien : 50%");
    EXPECT_NE(at(0.25), plain);
    EXPECT_EQ(at(0.75), plain);
    // Orange, as the program's glass band.
    EXPECT_GT(qRed(at(0.25)), qBlue(at(0.25)) + 60);
    form.ProgressDisplay(2, 0);
    EXPECT_EQ(at(0.25), plain);
    EXPECT_EQ(panel->text().toStdString(), "Flou gaussien...");
  }
}

}  // namespace

namespace {

// Opening a picture with no selection shown leaves its file name in panel
// 3, not a rectangle no one drew.
TEST(MainStatusBar, AnOpenedPictureShowsItsFileNameAtOnce) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(1000, 760);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(QColor(40, 90, 160));
  const std::string file = program.path + "plage.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  ASSERT_TRUE(form.OpenFile(file, true, false));
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "plage.png");
  QApplication::processEvents();
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "plage.png");
  // Nor does a rectangle given to the selection before it is shown.
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  doc->Selection->SetSelRect(TRect{10, 20, 50, 50});
  QApplication::processEvents();
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "plage.png");
  form.ShowSelection();
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "10:20 => 49:49 (L=40  H=30  L/H=1.333)");
  form.HideSelection();
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "plage.png");
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

}  // namespace
