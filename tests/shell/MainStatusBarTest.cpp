// The status bar's texts and the progress display of a multi-pass run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <fstream>
#include <vector>

#include "ProgramFolder.h"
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
                 {"", "Traitement en cours : %d%%"}};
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

}  // namespace
