// The painting tools of the stroke engine by mouse on a real main window,
// offscreen: the clone stamp's source, the advanced brush, the pattern
// clone, and the names of their undo steps.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTest>
#include <algorithm>
#include <cstring>

#include "ProgramFolder.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/paint/StrokeEngine.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/ui/InputState.h"
#include "shell/MainForm.h"

namespace {

// A clone stroke whose source's document was closed shows the message and
// leaves the history alone; with a source in the same picture it paints
// from there, in one undo step named after the tool.
TEST(MainStrokeTools, TheCloneStampNeedsALiveSource) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage white(120, 90, QImage::Format_RGB32), red(120, 90, QImage::Format_RGB32);
  white.fill(Qt::white);
  red.fill(Qt::red);
  const std::string whiteFile = program.path + "white.png", redFile = program.path + "red.png";
  ASSERT_TRUE(white.save(QString::fromStdString(whiteFile), "PNG"));
  ASSERT_TRUE(red.save(QString::fromStdString(redFile), "PNG"));
  ASSERT_TRUE(form.OpenFile(whiteFile, true, false));
  TNewImgForm* target = ActiveDocumentForm();
  ASSERT_TRUE(form.OpenFile(redFile, true, false));
  TNewImgForm* source = ActiveDocumentForm();
  ASSERT_NE(target, source);
  form.show();
  form.ShowToolPalette();
  ASSERT_TRUE(OutilsForm);
  QTest::mouseClick(OutilsForm->BtnTampon, Qt::LeftButton);
  ASSERT_EQ(OutilsForm->ActiveToolNumber(), tnClone);

  std::vector<std::string> texts;
  const TMessageBoxRunner previous = SetMessageBoxRunner([&texts](TMsgDlgForm& Box) {
    texts.push_back(Box.LblMsg->text().toStdString());
    return mrOk;
  });
  TFakeInputState input;
  const auto click = [](TNewImgForm* Doc, TPoint P) {
    const TPoint c = Doc->Image->ImageToScreenPoint(P);
    QTest::mouseClick(Doc->Image->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(c.X, c.Y));
  };
  // Ctrl+click sets the source in the red picture, which is then closed.
  input.SetModifiers(Qt::ControlModifier);
  click(source, TPoint{60, 45});
  input.SetModifiers(Qt::NoModifier);
  delete source->SubWindow();
  const int steps = target->UndoList->Count();
  const TBitmap before = target->Image->Document().Layers[0].Image;
  click(target, TPoint{60, 45});
  std::string message = NoCloneSourceMessage;
  std::replace(message.begin(), message.end(), '\r', '\n');  // the box breaks the line there
  EXPECT_EQ(texts, std::vector<std::string>{message});
  EXPECT_EQ(target->UndoList->Count(), steps) << "no undo step";
  EXPECT_EQ(target->Image->Document().Layers[0].Image.GetPixelColor(60, 45), before.GetPixelColor(60, 45));

  // A source in the picture itself: a dark spot copied along.
  TBitmap& layer = target->Image->Document().Layers[0].Image;
  layer.SetPixelColor(20, 20, RGB(10, 20, 30));
  input.SetModifiers(Qt::ControlModifier);
  click(target, TPoint{20, 20});
  input.SetModifiers(Qt::NoModifier);
  click(target, TPoint{80, 60});
  EXPECT_EQ(texts.size(), 1u);
  ASSERT_EQ(target->UndoList->Count(), steps + 1);
  EXPECT_EQ(target->UndoList->Current()->Caption, "Outil Tampon de clonage");
  EXPECT_NE(layer.GetPixelColor(80, 60), clWhite) << "the spot's neighbourhood reached the stroke";
  SetMessageBoxRunner(previous);
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

// The brush, the advanced brush (a brush of the list) and the pattern clone
// (the fill pattern) paint along a drag by mouse, each in one undo step
// named after its tool that gives every byte back.
TEST(MainStrokeTools, TheAdvancedBrushAndThePatternClonePaintAndUndo) {
  struct TCase {
    int Tool;
    bool Pattern;
    const char* Caption;
  };
  for (const TCase c : {TCase{tnBrush, false, "Outil Pinceau"}, TCase{tnAdvancedBrush, false, "Outil Pinceau avancé"},
                        TCase{tnClone, true, "Outil Tampon de clonage"}}) {
    SCOPED_TRACE(c.Caption);
    TProgramFolder program;
    TMainForm form{{QStringLiteral("-noplugins")}};
    QImage white(200, 150, QImage::Format_RGB32);
    white.fill(Qt::white);
    const std::string file = program.path + "white.png";
    ASSERT_TRUE(white.save(QString::fromStdString(file), "PNG"));
    ASSERT_TRUE(form.OpenFile(file, true, false));
    TNewImgForm* doc = ActiveDocumentForm();
    form.show();
    form.ShowToolPalette();
    ASSERT_TRUE(OutilsForm);
    QTest::mouseClick(OutilsForm->ToolButton(c.Tool), Qt::LeftButton);
    ASSERT_EQ(OutilsForm->ActiveToolNumber(), c.Tool);
    if (c.Pattern) {
      GlobalPattern().Image = TBitmap(4, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) GlobalPattern().Image.SetPixelColor(x, y, (x + y) % 2 ? clBlue : clRed);
      OutilsForm->CBTamponMotif->setChecked(true);
      ASSERT_TRUE(OutilsForm->PatternCloneToolActive());
    }
    TLayeredDocument& d = doc->Image->Document();
    const TBitmap before = d.Layers[0].Image;
    const int steps = doc->UndoList->Count();
    QWidget* viewport = doc->Image->viewport();
    const TPoint a = doc->Image->ImageToScreenPoint(TPoint{40, 75});
    const TPoint b = doc->Image->ImageToScreenPoint(TPoint{160, 75});
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(a.X, a.Y));
    for (int i = 1; i <= 12; ++i) QTest::mouseMove(viewport, QPoint(a.X + (b.X - a.X) * i / 12, a.Y));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(b.X, b.Y));
    const TBitmap& after = d.Layers[0].Image;
    EXPECT_NE(after.GetPixelColor(100, 75), clWhite) << "the middle of the drag is painted";
    EXPECT_EQ(after.GetPixelColor(100, 5), clWhite) << "far from it nothing changes";
    if (c.Pattern) {
      EXPECT_EQ(after.GetPixelColor(100, 75), GlobalPattern().Image.GetPixelColor(100 % 4, 75 % 4));
    }
    ASSERT_EQ(doc->UndoList->Count(), steps + 1);
    EXPECT_EQ(doc->UndoList->Current()->Caption, c.Caption);
    form.Undo();
    for (int y = 0; y < before.Height(); ++y)
      ASSERT_EQ(0, std::memcmp(d.Layers[0].Image.ScanLine(y), before.ScanLine(y), 3 * before.Width())) << y;
    GlobalPattern().Image.Clear();
    for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
  }
}

}  // namespace
