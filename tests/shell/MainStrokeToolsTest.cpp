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

#include "MainWindowDriving.h"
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
  TNewImgForm* target = OpenPicture(program, form, PlainPicture(120, 90), "white.png");
  ASSERT_TRUE(target);
  TNewImgForm* source = OpenPicture(program, form, PlainPicture(120, 90, Qt::red), "red.png");
  ASSERT_TRUE(source);
  ASSERT_NE(target, source);
  ASSERT_TRUE(ShowWithPalette(form));
  QTest::mouseClick(OutilsForm->BtnTampon, Qt::LeftButton);
  ASSERT_EQ(OutilsForm->ActiveToolNumber(), tnClone);

  std::vector<std::string> texts;
  const TMessageBoxRunner previous = SetMessageBoxRunner([&texts](TMsgDlgForm& Box) {
    texts.push_back(Box.LblMsg->text().toStdString());
    return mrOk;
  });
  TFakeInputState input;
  const auto click = [](TNewImgForm* Doc, TPoint P) { ClickOnView(*Doc, P); };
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
  CloseDocuments();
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
    TPictureWindow window(PlainPicture(200, 150));
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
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
    DragThrough(doc->Image->viewport(), LineOnView(*doc, TPoint{40, 75}, TPoint{160, 75}, 12), TMoves::QTestMoves);
    const TBitmap& after = d.Layers[0].Image;
    EXPECT_NE(after.GetPixelColor(100, 75), clWhite) << "the middle of the drag is painted";
    EXPECT_EQ(after.GetPixelColor(100, 5), clWhite) << "far from it nothing changes";
    if (c.Pattern) {
      EXPECT_EQ(after.GetPixelColor(100, 75), GlobalPattern().Image.GetPixelColor(100 % 4, 75 % 4));
    }
    ASSERT_EQ(doc->UndoList->Count(), steps + 1);
    EXPECT_EQ(doc->UndoList->Current()->Caption, c.Caption);
    form.Undo();
    ExpectSameBytes(d.Layers[0].Image, before);
    GlobalPattern().Image.Clear();
  }
}

}  // namespace
