// A brush stroke painted with the mouse on a real main window, offscreen:
// the palette's tool reaches the stroke engine through the document window,
// only the stroke's neighbourhood changes, and Undo gives every byte back.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/Spin2.h"
#include "document/model/LayeredDocument.h"
#include "document/paint/StrokeEngine.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/Folders.h"
#include "shell/MainForm.h"

namespace {

TEST(MainPaint, ABrushStrokeByMousePaintsAlongItsPathAndUndoRestoresEveryByte) {
  TPictureWindow window(PlainPicture(200, 150));
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  // The brush is chosen by clicking its button, as a user does: the open
  // document must have enabled it.
  ASSERT_TRUE(OutilsForm->BtnPinceau1->isEnabled());
  QTest::mouseClick(OutilsForm->BtnPinceau1, Qt::LeftButton);
  ASSERT_EQ(OutilsForm->ActiveToolNumber(), tnBrush);

  TLayeredDocument& d = doc->Image->Document();
  const TBitmap before = d.Layers[0].Image;
  ASSERT_FALSE(form.MenuFichierEnregistrer->isEnabled()) << "an opened file is not modified";
  DragThrough(doc->Image->viewport(), LineOnView(*doc, TPoint{40, 75}, TPoint{160, 75}, 12), TMoves::QTestMoves);

  EXPECT_TRUE(form.MenuFichierEnregistrer->isEnabled()) << "Save follows the stroke at once";

  const TBitmap& after = d.Layers[0].Image;
  auto changed = [&](int x, int y) {
    return std::memcmp(after.ScanLine(y) + 3 * x, before.ScanLine(y) + 3 * x, 3) != 0;
  };
  EXPECT_TRUE(changed(100, 75)) << "the middle of the stroke is painted";
  EXPECT_FALSE(changed(100, 5)) << "far from the stroke nothing changes";
  ASSERT_NE(doc->UndoList->Current(), nullptr) << "one undo step for the stroke";

  form.Undo();
  ExpectSameBytes(d.Layers[0].Image, before);
}

TEST(MainPaint, NothingCoversTheDockedPalettesToolButtons) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  ASSERT_TRUE(ShowWithPalette(form));
  int buttons = 0;
  for (QWidget* w : OutilsForm->findChildren<QWidget*>()) {
    if (!w->objectName().startsWith(QLatin1String("Btn")) || !w->isVisible() ||
        !w->inherits("TPaletteButton"))
      continue;
    ++buttons;
    const QPoint centre = w->mapTo(OutilsForm.data(), w->rect().center());
    EXPECT_EQ(OutilsForm->childAt(centre), w) << w->objectName().toStdString();
  }
  EXPECT_GE(buttons, 15);
}

// Quick mouse moves far apart are joined by the line stepping: a one-pixel
// tip leaves an unbroken line one pixel wide; a larger tip stamps at every
// spacing + 1 pixels along the path.
TEST(MainPaint, FastMovesAreJoinedStampByStampWithTheTipsSpacing) {
  struct TCase {
    const char* Tip;
    int Radius;
    int Step;  // between two stamps
  };
  for (const TCase c : {TCase{"ToolButton1", 0, 1}, TCase{"ToolButton6", 20, 4}, TCase{"ToolButton6", 30, 6}}) {
    SCOPED_TRACE(std::string(c.Tip) + " " + std::to_string(c.Radius));
    TPictureWindow window(PlainPicture(200, 150));
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    QTest::mouseClick(OutilsForm->BtnPinceau1, Qt::LeftButton);
    auto* tip = OutilsForm->findChild<QToolButton*>(QString::fromLatin1(c.Tip));
    ASSERT_TRUE(tip);
    QTest::mouseClick(tip, Qt::LeftButton);
    ASSERT_EQ(OutilsForm->BrushTipButton(), tip);
    if (c.Radius > 0) OutilsForm->SERBrush->SetValue(c.Radius);
    OutilsForm->TBDessin->setValue(10);

    std::vector<TPoint> stamps;
    SetStampHook([&](TStrokeTool, TPoint P) { stamps.push_back(P); });
    // A few quick moves: along a row, then (for the one-pixel tip) askew.
    std::vector<TPoint> points{{20, 70}, {57, 70}, {130, 70}, {176, 70}};
    if (c.Step == 1) points = {{20, 70}, {70, 70}, {120, 72}, {150, 90}, {160, 110}};
    std::vector<QPoint> path;
    for (const TPoint p : points) path.push_back(OnView(*doc, p));
    DragThrough(doc->Image->viewport(), path, TMoves::QTestMoves);
    SetStampHook(nullptr);

    ASSERT_GE(stamps.size(), 2u);
    EXPECT_EQ(stamps.front(), points.front());
    EXPECT_EQ(stamps.back(), points.back());
    for (size_t i = 1; i < stamps.size(); ++i) {
      const int dx = std::abs(stamps[i].X - stamps[i - 1].X), dy = std::abs(stamps[i].Y - stamps[i - 1].Y);
      if (c.Step == 1)
        EXPECT_LE(std::max(dx, dy), 1) << "a gap after " << stamps[i - 1].X << "," << stamps[i - 1].Y;
      else
        EXPECT_EQ(dx, c.Step) << "after " << stamps[i - 1].X;
    }
    if (c.Step == 1) {
      // Every stamp paints exactly its own pixel: the line is one pixel wide.
      const TBitmap& after = doc->Image->Document().Layers[0].Image;
      for (const TPoint p : stamps) EXPECT_EQ(after.GetPixelColor(p.X, p.Y), TColor(0x000000)) << p.X << "," << p.Y;
      int painted = 0;
      for (int y = 0; y < after.Height(); ++y)
        for (int x = 0; x < after.Width(); ++x) painted += after.GetPixelColor(x, y) != TColor(0xFFFFFF);
      std::sort(stamps.begin(), stamps.end(), [](TPoint a, TPoint b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
      stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
      EXPECT_EQ(painted, int(stamps.size()));
    }
  }
}

}  // namespace
