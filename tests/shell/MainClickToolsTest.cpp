// The click tools used with the mouse on a real main window, offscreen: the
// fill bucket fills the clicked area with the button's colour in one undo
// step, and Undo gives every byte back; the magic wand makes the area it
// finds the selection; a line leaves what its opacity lacks of the earlier
// pixels showing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/Spin2.h"
#include "document/model/LayeredDocument.h"
#include "document/paint/PaintDispatch.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "platform/core/Folders.h"
#include "platform/ui/InputState.h"
#include "shell/MainForm.h"

namespace {

// A white 200 x 150 picture split by a black bar at x 95..104.
QImage SplitPicture() {
  QImage picture = PlainPicture(200, 150);
  // The bar runs the full height, so the white falls into two areas that do not touch: columns 0
  // to 94 on the left and 105 to 199 on the right. The tests below take their expected edges from
  // these numbers. The temporary painter is gone at the end of the statement, before the picture
  // is returned.
  QPainter(&picture).fillRect(95, 0, 10, 150, Qt::black);
  return picture;
}

// Each edge apart, so a failure names the edge.
void ExpectEdges(const TRect& R, const TRect& Expected) {
  EXPECT_EQ(R.Left, Expected.Left);
  EXPECT_EQ(R.Top, Expected.Top);
  EXPECT_EQ(R.Right, Expected.Right);
  EXPECT_EQ(R.Bottom, Expected.Bottom);
}

TEST(MainClickTools, TheFillBucketFillsTheClickedAreaWithTheButtonsColourAndUndoesToTheByte) {
  struct TCase {
    Qt::MouseButton Button;
    TColor Expected;
  };
  const TColor foreground = 0x0000FF, background = 0x00FF00;  // red, green (BGR)
  // Each button gets its own window, so the second fill starts from an unfilled picture and its
  // undo check does not lean on the first.
  for (const TCase c : {TCase{Qt::LeftButton, foreground}, TCase{Qt::RightButton, background}}) {
    SCOPED_TRACE(c.Button == Qt::LeftButton ? "left" : "right");
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    OutilsForm->SetToolColor(foreground, false);
    // The second argument picks the slot: false sets the foreground, true the background.
    OutilsForm->SetToolColor(background, true);
    ASSERT_TRUE(OutilsForm->BtnRemplir->isEnabled());
    QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
    ASSERT_TRUE(OutilsForm->FillToolActive());

    TLayeredDocument& d = doc->Image->Document();
    // Taken as a value to keep the bytes from before the click, while the reference taken after it
    // reads the layer itself.
    const TBitmap before = d.Layers[0].Image;
    // Kept only to compare identity: a new step must make another item the current one.
    const TUndoItem* last = doc->UndoList->Current();
    ClickOnView(*doc, TPoint{30, 40}, c.Button);

    const TBitmap& after = d.Layers[0].Image;
    EXPECT_EQ(after.GetPixelColor(0, 0), c.Expected) << "the clicked area is filled";
    // The last white pixel in the bottom row before the bar at column 95. Together with (0, 0) it
    // shows that the fill reached opposite corners of the left area.
    EXPECT_EQ(after.GetPixelColor(94, 149), c.Expected);
    EXPECT_EQ(after.GetPixelColor(100, 75), TColor(0x000000)) << "the bar stops the fill";
    EXPECT_EQ(after.GetPixelColor(150, 75), TColor(0xFFFFFF)) << "the far side is not connected";
    ASSERT_NE(doc->UndoList->Current(), last) << "one undo step for the click";

    form.Undo();
    ExpectSameBytes(d.Layers[0].Image, before);
  }
}

TEST(MainClickTools, TheMagicWandSelectsTheConnectedAreaOrEveryMatchingPixel) {
  struct TCase {
    bool ByColour;
    TRect Expected;  // the selection's rectangle in document pixels
  };
  // Right and Bottom are exclusive. The connected area covers columns 0 to 94, so its Right is 95.
  // By colour the far white side matches too, so the rectangle spans all 200 columns, although the
  // black bar between them does not match.
  for (const TCase c : {TCase{false, TRect{0, 0, 95, 150}}, TCase{true, TRect{0, 0, 200, 150}}}) {
    SCOPED_TRACE(c.ByColour ? "Couleur" : "connected");
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    QTest::mouseClick(OutilsForm->BtnMagic, Qt::LeftButton);
    ASSERT_TRUE(OutilsForm->MagicWandActive());
    // Set in both cases, so the result does not depend on how the box stood before.
    OutilsForm->CBMagicCouleur->setChecked(c.ByColour);

    const TBitmap before = doc->Image->Document().Layers[0].Image;
    // The right button does nothing with the wand.
    ClickOnView(*doc, TPoint{30, 40}, Qt::RightButton);
    // The selection object must exist before it is read. It exists even with nothing selected, so
    // Visible() is what tells whether there is a selection.
    ASSERT_TRUE(doc->Selection);
    EXPECT_FALSE(doc->Selection->Visible());
    ClickOnView(*doc, TPoint{30, 40});
    EXPECT_TRUE(doc->Selection->Visible());
    ExpectEdges(doc->Selection->SelRect(), c.Expected);
    ExpectSameBytes(doc->Image->Document().Layers[0].Image, before);
  }
}

TEST(MainClickTools, ALineAtAnOpacityLetsTheRestOfTheEarlierPixelsShowAndUndoesToTheByte) {
  struct TCase {
    int Opacity;
    int Grey;  // the line's middle on white, black foreground
  };
  // Black over white leaves 255 * (1 - opacity): at 100 that is 0, at 40 it is 255 * 0.6 = 153.
  for (const TCase c : {TCase{100, 0}, TCase{40, 153}}) {
    SCOPED_TRACE(c.Opacity);
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    OutilsForm->SetToolColor(0x000000, false);
    OutilsForm->SELineWidth->SetValue(5);
    OutilsForm->SELineOpacite->SetValue(c.Opacity);
    OutilsForm->CBLisserLigne->setChecked(false);

    TLayeredDocument& d = doc->Image->Document();
    const TBitmap before = d.Layers[0].Image;
    const TUndoItem* last = doc->UndoList->Current();
    // DrawToolLine is given screen points, so the ends chosen in document pixels are converted
    // first.
    const TPoint a = doc->Image->ImageToScreenPoint(TPoint{20, 40});
    const TPoint b = doc->Image->ImageToScreenPoint(TPoint{80, 40});
    // The rectangle carries the line's two ends, not a box: Left and Top are the start, Right and
    // Bottom the end. Here Top equals Bottom because the line is horizontal.
    DrawToolLine(*OutilsForm, *doc, TRect{a.X, a.Y, b.X, b.Y});

    const TBitmap& after = d.Layers[0].Image;
    // Three bytes to a pixel, so this is column 50 of row 40, halfway along the line from 20 to
    // 80. The check allows a difference of 1 for rounding in the blend.
    const uint8_t* mid = after.ScanLine(40) + 3 * 50;
    EXPECT_NEAR(mid[0], c.Grey, 1);
    EXPECT_NEAR(mid[1], c.Grey, 1);
    EXPECT_EQ(after.GetPixelColor(50, 60), TColor(0xFFFFFF)) << "away from the line nothing changes";
    ASSERT_NE(doc->UndoList->Current(), last) << "one undo step for the line";

    form.Undo();
    ExpectSameBytes(d.Layers[0].Image, before);
  }
}

TEST(MainClickTools, ALineDraggedOnTheViewGoesIntoTheLayerInOneUndoStep) {
  TPictureWindow window(SplitPicture(), "split.png");
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  OutilsForm->SetToolColor(0x0000FF, false);
  OutilsForm->SELineWidth->SetValue(3);
  OutilsForm->SELineOpacite->SetValue(100);
  OutilsForm->CBLisserLigne->setChecked(false);
  ASSERT_TRUE(OutilsForm->BtnLigne->isEnabled());
  QTest::mouseClick(OutilsForm->BtnLigne, Qt::LeftButton);
  ASSERT_TRUE(OutilsForm->LineToolActive());
  ShowWholePicture(form, *doc);
  EXPECT_EQ(doc->Image->SelectionMode, smLine) << "the line tool puts the view in line mode";
  // Save has to be off before the drag, or finding it on afterwards would prove nothing.
  ASSERT_FALSE(form.MenuFichierEnregistrer->isEnabled());

  TLayeredDocument& d = doc->Image->Document();
  const TBitmap before = d.Layers[0].Image;
  // Counting the steps shows that exactly one was added; a changed current item would not rule out
  // two.
  const int steps = doc->UndoList->Count();
  DragOnView(*doc, TPoint{20, 40}, TPoint{80, 40});

  const TBitmap& after = d.Layers[0].Image;
  // Near both ends and in the middle, so a line that is cut short or left with a gap fails. The
  // last point is 79, one inside the drag's end at 80, which keeps the check off the end pixel
  // itself.
  for (const int x : {20, 50, 79}) EXPECT_EQ(after.GetPixelColor(x, 40), TColor(0x0000FF)) << x;
  EXPECT_EQ(after.GetPixelColor(50, 45), TColor(0xFFFFFF)) << "beside the line nothing changes";
  EXPECT_EQ(after.GetPixelColor(150, 40), TColor(0xFFFFFF));
  EXPECT_EQ(doc->UndoList->Count(), steps + 1) << "one undo step for the line";
  EXPECT_FALSE(doc->Selection->Visible()) << "a line makes no selection";
  EXPECT_TRUE(form.MenuFichierEnregistrer->isEnabled()) << "Save follows the change at once";

  form.Undo();
  ExpectSameBytes(d.Layers[0].Image, before);
}

TEST(MainClickTools, AnOperationThatChangesNothingLeavesNoUndoStep) {
  // In the ellipse's box, the line still misses the ellipse itself.
  enum TWhat { LineOutsideTheSelection, LineInTheEllipsesCorner, RefusedFill, NothingToFill };
  // Two lines that the selection shuts out and two fills that have nothing to do. Each must leave
  // both the undo list and the layer's bytes as they were.
  for (const TWhat what : {LineOutsideTheSelection, LineInTheEllipsesCorner, RefusedFill, NothingToFill}) {
    SCOPED_TRACE(what == RefusedFill           ? "refused fill"
                 : what == NothingToFill       ? "nothing to fill"
                 : what == LineInTheEllipsesCorner ? "line in the ellipse's corner"
                                               : "line outside");
    const bool line = what == LineOutsideTheSelection || what == LineInTheEllipsesCorner;
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    ShowWholePicture(form, *doc);
    TLayeredDocument& d = doc->Image->Document();
    if (line) {
      // The ellipse in the 80 x 80 box has its centre at (40, 40) and a radius of 40. The drag
      // from (68, 3) to (77, 12) comes nearest at (72.5, 7.5), about 46 from the centre: inside
      // the box, yet outside the ellipse. A test against the rectangle alone would let this line
      // through.
      if (what == LineInTheEllipsesCorner) doc->Selection->SetShape(ssEllipse);
      doc->Selection->SetSelRect(what == LineInTheEllipsesCorner ? TRect{0, 0, 80, 80} : TRect{0, 0, 40, 40});
      form.ShowSelection();
      ASSERT_TRUE(doc->Selection->Visible());
      QTest::mouseClick(OutilsForm->BtnLigne, Qt::LeftButton);
    } else {
      // An alpha plane that does not match the picture: the fill refuses.
      if (what == RefusedFill) d.Layers[0].Mask = TBitmap(10, 10, TPixelFormat::pf24bit);
      // White on white: the area has the colour already.
      if (what == NothingToFill) OutilsForm->SetToolColor(0xFFFFFF, false);
      QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
    }
    // Taken after the selection, mask and colour are set up, so that only the click or drag can
    // make a difference to the bytes or the count.
    const TBitmap before = d.Layers[0].Image;
    const int steps = doc->UndoList->Count();
    if (what == LineOutsideTheSelection)
      DragOnView(*doc, TPoint{120, 100}, TPoint{180, 120});
    else if (what == LineInTheEllipsesCorner)
      DragOnView(*doc, TPoint{68, 3}, TPoint{77, 12});
    else
      ClickOnView(*doc, TPoint{30, 40});
    EXPECT_EQ(doc->UndoList->Count(), steps);
    ExpectSameBytes(d.Layers[0].Image, before);
  }
}

TEST(MainClickTools, TheMagicWandAddsToOrTakesFromTheSelectionWithTheCombineMode) {
  struct TCase {
    const char* Name;
    bool FirstByColour;
    TPoint Second;
    int Mode;  // 1 add, 2 subtract
    TRect Expected;
    TPoint Selected, NotSelected;
  };
  // Adding: the first click selects columns 0 to 94, the second adds 105 to 199, and the bar at
  // (100, 40) must stay out although the rectangle now spans it. Subtracting: the first click
  // takes both white sides by colour, the second removes the near one, so Left moves to 105.
  const TCase cases[] = {
      {"add the far side", false, TPoint{150, 40}, 1, TRect{0, 0, 200, 150}, TPoint{150, 40}, TPoint{100, 40}},
      {"take the near side", true, TPoint{30, 40}, 2, TRect{105, 0, 200, 150}, TPoint{150, 40}, TPoint{30, 40}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    QTest::mouseClick(OutilsForm->BtnMagic, Qt::LeftButton);
    ShowWholePicture(form, *doc);
    // The second click goes to a point across the bar, so it must be on the visible part of the
    // picture for the mouse to reach it.
    ASSERT_TRUE(doc->Image->PointOnVisibleImage(doc->Image->ImageToScreenPoint(c.Second)));
    OutilsForm->CBMagicCouleur->setChecked(c.FirstByColour);
    ClickOnView(*doc, TPoint{30, 40});
    ASSERT_TRUE(doc->Selection->Visible());
    // The second click has to work on the connected area alone. By colour, subtracting would take
    // both white sides and leave nothing selected.
    OutilsForm->CBMagicCouleur->setChecked(false);
    // As Ctrl or Alt held over the view does.
    form.SelectionKeyMode = c.Mode;
    // The mode was set directly on the form, without a key event, so the update is called by hand
    // before the click.
    form.UpdateMouseMode();
    ClickOnView(*doc, c.Second);
    EXPECT_EQ(form.SelectionKeyMode, 0) << "the wand ends the combine mode";
    EXPECT_EQ(doc->Image->SelectionMode, smNone) << "a drag with the wand draws no band";
    ASSERT_TRUE(doc->Selection->Visible());
    ExpectEdges(doc->Selection->SelRect(), c.Expected);
    // The rectangle cannot tell a hole from a selected area, so single points are read from the
    // mask, where 0 means selected and 255 not selected, at three bytes to a pixel.
    auto mask = DocumentSelectionMask(false, false);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->ScanLine(c.Selected.Y)[3 * c.Selected.X], 0) << "selected";
    EXPECT_EQ(mask->ScanLine(c.NotSelected.Y)[3 * c.NotSelected.X], 255) << "not selected";
  }
}

TEST(MainClickTools, ThePipettePicksTheForegroundWithTheLeftButtonAndTheBackgroundWithTheRight) {
  TPictureWindow window(SplitPicture(), "split.png");
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  OutilsForm->SetToolColor(0x0000FF, false);
  OutilsForm->SetToolColor(0x00FF00, true);
  QTest::mouseClick(OutilsForm->BtnPipette, Qt::LeftButton);
  ASSERT_TRUE(OutilsForm->PipetteActive());
  const TBitmap before = doc->Image->Document().Layers[0].Image;
  // Column 100 lies on the bar, so black must replace the red foreground while the green
  // background stays. The right click on white then has to do the reverse, which shows that
  // neither button touches the other's colour.
  ClickOnView(*doc, TPoint{100, 40}, Qt::LeftButton);
  EXPECT_EQ(OutilsForm->GetToolColor(false), TColor(0x000000)) << "the bar's black";
  EXPECT_EQ(OutilsForm->GetToolColor(true), TColor(0x00FF00));
  ClickOnView(*doc, TPoint{30, 40}, Qt::RightButton);
  EXPECT_EQ(OutilsForm->GetToolColor(true), TColor(0xFFFFFF));
  EXPECT_EQ(OutilsForm->GetToolColor(false), TColor(0x000000));
  ExpectSameBytes(doc->Image->Document().Layers[0].Image, before);
}

TEST(MainClickTools, TheHandScrollsTheViewSoThePictureFollowsTheMouseInItsSteps) {
  TPictureWindow window(SplitPicture(), "split.png");
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  TMyImageLayered* view = doc->Image;
  // At zoom 8 the picture is 1600 x 1200 screen pixels. Starting away from the top left corner
  // leaves room to scroll both ways.
  view->SetZoom(8.0);
  view->ScrollBy(400, 300);
  QTest::mouseClick(OutilsForm->BtnScroll, Qt::LeftButton);
  ASSERT_TRUE(OutilsForm->ScrollActive());
  OutilsForm->RBScrollSacade->setChecked(true);
  ASSERT_EQ(OutilsForm->ScrollMode(), 2);
  const int x0 = view->ScrollX(), y0 = view->ScrollY();
  // The drag takes ScrollX back by 32. Starting above 40 keeps that move from being stopped at 0,
  // which would spoil the exact differences below.
  ASSERT_GT(x0, 40);
  ASSERT_GT(y0, 40);

  QWidget* viewport = view->viewport();
  auto moveTo = [&](QPoint p) { MoveWith(viewport, p); };
  // Positions are rounded down to multiples of 16 and compared with the press at 96. The view
  // scrolls only when the difference is more than one step: 113 gives 112, which is exactly 16
  // away and does nothing, while 130 gives 128 and scrolls by 32.
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));  // snapped to 96
  moveTo(QPoint(111, 100));  // 96 again
  EXPECT_EQ(view->ScrollX(), x0) << "within one step nothing scrolls";
  moveTo(QPoint(113, 100));  // 112: one step of 16, not more than it
  EXPECT_EQ(view->ScrollX(), x0);
  moveTo(QPoint(130, 100));  // 128: 32 from 96
  EXPECT_EQ(view->ScrollX(), x0 - 32) << "the picture follows the mouse";
  // Up from 96 to 48 is 48 pixels, so ScrollY grows: moving the mouse up moves the picture up. The
  // sign is the same as for x, where moving right made ScrollX smaller.
  moveTo(QPoint(130, 60));  // y 48 from 96
  EXPECT_EQ(view->ScrollY(), y0 + 48);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(130, 60));
  // Still held, this move would be far more than one step from the press and would scroll again.
  moveTo(QPoint(200, 200));
  EXPECT_EQ(view->ScrollX(), x0 - 32) << "the release ends the scrolling";
}

TEST(MainClickTools, ContourAndRemplirPaintTheNewSelectionInOneUndoStepAndLeaveItHidden) {
  struct TCase {
    bool Contour, Remplir;
    int Width;  // of the outline
    const char* Caption;
    TColor Inside, Edge;
  };
  const TColor fg = 0x0000FF, bg = 0x00FF00, white = 0xFFFFFF;
  // The outline takes the foreground and the inside the background. With the outline alone the
  // inside stays white, with the fill alone the edge has the fill's colour, and with both the
  // outline shows on top of the fill.
  const TCase cases[] = {
      {true, false, 1, "Contour", white, fg},
      {false, true, 1, "Remplir", bg, bg},
      {true, true, 1, "Contour/Remplir", bg, fg},
      {true, true, 7, "Contour/Remplir", bg, fg},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Caption) + " " + std::to_string(c.Width));
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    OutilsForm->SetToolColor(fg, false);
    OutilsForm->SetToolColor(bg, true);
    OutilsForm->SELineWidth->SetValue(c.Width);
    ShowWholePicture(form, *doc);
    OutilsForm->SelectTool(0);
    ASSERT_TRUE(OutilsForm->SelectionToolActive());
    OutilsForm->CBContour->setChecked(c.Contour);
    OutilsForm->CBRemplir->setChecked(c.Remplir);
    // Either box turns the selection tool into a shape drawing tool, and the view must then be in
    // shape mode before the drag starts.
    ASSERT_TRUE(OutilsForm->ShapeDrawingActive());
    EXPECT_EQ(doc->Image->SelectionMode, smShape);

    TLayeredDocument& d = doc->Image->Document();
    const TBitmap before = d.Layers[0].Image;
    const int steps = doc->UndoList->Count();
    DragOnView(*doc, TPoint{20, 20}, TPoint{60, 50});
    ASSERT_EQ(doc->UndoList->Count(), steps + 1) << "one undo step";
    EXPECT_EQ(doc->UndoList->Current()->Caption, c.Caption);
    EXPECT_FALSE(doc->Selection->Visible()) << "the shape is painted, not left selected";
    // The hidden selection still holds its rectangle. The points to check come from it rather than
    // from the drag's 20 to 60, so rounding between view and document pixels cannot shift them.
    const TRect r = doc->Selection->SelRect();
    const TBitmap& after = d.Layers[0].Image;
    EXPECT_EQ(after.GetPixelColor((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), c.Inside);
    EXPECT_EQ(after.GetPixelColor(r.Left, (r.Top + r.Bottom) / 2), c.Edge);
    // The outline lies inside the shape, Width pixels wide.
    EXPECT_EQ(after.GetPixelColor(r.Left + c.Width - 1, (r.Top + r.Bottom) / 2), c.Edge);
    // With a width of 7 the outline covers Left to Left + 6, so Left + 7 is the first pixel of the
    // inside. This catches an outline that is too wide, as the check above catches one that is too
    // narrow.
    if (c.Width > 1) {
      EXPECT_EQ(after.GetPixelColor(r.Left + c.Width, (r.Top + r.Bottom) / 2), c.Inside);
    }
    EXPECT_EQ(after.GetPixelColor(r.Left - 1, (r.Top + r.Bottom) / 2), white) << "outside nothing changes";
    EXPECT_EQ(after.GetPixelColor(150, 100), white);

    form.Undo();
    ExpectSameBytes(d.Layers[0].Image, before);
  }
}

// With the fill tool, Ctrl held makes the press the pipette's and Space
// the hand's: neither fills.
TEST(MainClickTools, TheTemporaryPipetteAndHandTakeThePressBeforeTheFill) {
  enum TKey { Ctrl, Space };
  // Each key gets its own window and its own input state, so Ctrl from the first round is not
  // still held in the second.
  for (const TKey key : {Ctrl, Space}) {
    SCOPED_TRACE(key == Ctrl ? "Ctrl" : "Space");
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    ShowWholePicture(form, *doc);
    OutilsForm->SetToolColor(0x0000FF, false);
    QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
    TMyImageLayered* view = doc->Image;
    // At zoom 4 the picture is 800 x 600 screen pixels. The scroll by 200 leaves room for the hand
    // to take ScrollX back as the mouse goes right.
    view->SetZoom(4.0);
    view->ScrollBy(200, 200);
    const int x0 = view->ScrollX();
    TFakeInputState input;
    if (key == Ctrl)
      input.SetModifiers(Qt::ControlModifier);
    else
      input.SetSpaceHeld(true);
    // The fill button was the last one clicked, so it is the held key alone that makes the other
    // tool active.
    ASSERT_TRUE(key == Ctrl ? OutilsForm->PipetteActive() : OutilsForm->ScrollActive());
    const TBitmap before = view->Document().Layers[0].Image;
    const int steps = doc->UndoList->Count();

    QWidget* viewport = view->viewport();
    const QPoint a(40, 40), b(80, 40);
    // One press and a move of 40 pixels to the right serve both keys: the pipette reads the colour
    // where the button goes down, the hand uses the way moved.
    DragThrough(viewport, {a, b}, TMoves::Holding);

    EXPECT_EQ(doc->UndoList->Count(), steps) << "nothing filled";
    ExpectSameBytes(view->Document().Layers[0].Image, before);
    // Each branch also checks that the other tool kept still: the pipette must not scroll, and the
    // hand must not pick a colour.
    if (key == Ctrl) {
      EXPECT_EQ(OutilsForm->GetToolColor(false), TColor(0xFFFFFF)) << "the colour under the press";
      EXPECT_EQ(view->ScrollX(), x0);
    } else {
      EXPECT_EQ(OutilsForm->GetToolColor(false), TColor(0x0000FF));
      EXPECT_LT(view->ScrollX(), x0) << "the picture follows the mouse";
    }
  }
}

// A band dragged with the selection tool replaces the selection, or with a
// combine mode (Ctrl: add, Alt: subtract) is drawn into it; the mode ends
// with the band.
TEST(MainClickTools, ASelectionBandReplacesOrCombinesWithTheSelection) {
  struct TCase {
    const char* Name;
    int Mode;
    TPoint From, To;
    std::vector<TPoint> Selected, NotSelected;
  };
  // The selection starts as 20 to 60 both ways. Replacing must drop (30, 30). Adding must leave
  // (30, 90) out: it is in the box around both squares but in neither of them. Subtracting must
  // keep (50, 25), which is in the band's columns but above its top at 40, and take away (50, 50),
  // which is in both.
  const TCase cases[] = {
      {"replace", 0, {70, 70}, {120, 110}, {{80, 80}, {115, 105}}, {{30, 30}, {65, 65}}},
      {"add", 1, {40, 40}, {100, 100}, {{30, 30}, {50, 50}, {90, 90}}, {{30, 90}, {110, 110}}},
      {"subtract", 2, {40, 40}, {100, 100}, {{30, 30}, {50, 25}}, {{50, 50}, {90, 90}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPictureWindow window(PlainPicture(200, 150));
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    ShowWholePicture(form, *doc);
    OutilsForm->SelectTool(0);
    doc->Selection->SetSelRect(TRect{20, 20, 60, 60});
    form.ShowSelection();
    // Set after the starting selection is in place and before the drag, so the mode applies to the
    // band only.
    form.SelectionKeyMode = c.Mode;
    form.UpdateMouseMode();
    const int steps = doc->UndoList->Count();

    DragOnView(*doc, c.From, c.To);
    EXPECT_EQ(form.SelectionKeyMode, 0);
    ASSERT_TRUE(doc->Selection->Visible());
    EXPECT_FALSE(doc->Selection->Passive());
    auto mask = DocumentSelectionMask(false, false);
    ASSERT_TRUE(mask);
    // Points are read from the mask because the combined areas are not rectangles, and SelRect()
    // could not show their notches.
    for (const TPoint p : c.Selected) EXPECT_EQ(mask->ScanLine(p.Y)[3 * p.X], 0) << p.X << "," << p.Y;
    for (const TPoint p : c.NotSelected) EXPECT_EQ(mask->ScanLine(p.Y)[3 * p.X], 255) << p.X << "," << p.Y;
    EXPECT_EQ(doc->UndoList->Count(), steps) << "selecting is no undo step";
  }
}

// Drawing on alpha, a fill clicked beside a small layer first enlarges the
// layer to the document, in the same undo step; Undo gives the old size,
// place and bytes back.
TEST(MainClickTools, AFillOnAlphaBesideASmallLayerEnlargesItInOneUndoStep) {
  TPictureWindow window(SplitPicture(), "split.png");
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(form, *doc);
  TBitmap image(40, 30, TPixelFormat::pf24bit), mask(40, 30, TPixelFormat::pf24bit);
  for (int y = 0; y < 30; ++y) {
    std::fill_n(image.ScanLine(y), 3 * 40, uint8_t(0x80));
    std::fill_n(mask.ScanLine(y), 3 * 40, uint8_t(0));  // opaque
  }
  // The layer is placed at (10, 10), so its 40 x 30 pixels cover columns 10 to 49 and rows 10 to
  // 39. It must become the current layer, since the fill is expected to work on it.
  doc->LayerPanel->AddImageLayer(&image, &mask, "#1", 100, {10, 10});
  TLayeredDocument& d = doc->Image->Document();
  ASSERT_EQ(d.CurrentLayerIndex, 1);
  // One reference is used before the click, after it and after Undo, so the enlarging and its undo
  // are both checked on the same layer object.
  TLayerItem& layer = *d.CurrentLayer();
  ASSERT_EQ(layer.GetBounds(), (TRect{10, 10, 50, 40}));
  const TBitmap image0 = layer.Image, mask0 = layer.Mask;
  OutilsForm->SetToolColor(0x0000FF, false);
  QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
  ASSERT_TRUE(OutilsForm->FillToolActive());
  // Counted after the layer was added, so that adding it is not taken for the fill's step.
  const int steps = doc->UndoList->Count();

  // Well outside the layer's bounds of 10 to 50 by 10 to 40, so there is no layer pixel under the
  // click until the layer has been enlarged.
  ClickOnView(*doc, TPoint{150, 100});
  ASSERT_EQ(doc->UndoList->Count(), steps + 1);
  EXPECT_EQ(layer.GetBounds(), (TRect{0, 0, 200, 150})) << "the layer covers the document";
  EXPECT_EQ(layer.Image.GetPixelColor(150, 100), TColor(0x0000FF)) << "filled under the click";
  EXPECT_EQ(layer.Mask.ScanLine(100)[3 * 150], 0) << "and made opaque";
  // This document point was pixel (10, 10) of the small layer. With the layer's origin now at (0,
  // 0) it has to be pixel (20, 20), so the old content must be moved within the larger bitmap.
  EXPECT_EQ(layer.Image.GetPixelColor(20, 20), TColor(0x808080)) << "the old content stays in place";

  form.Undo();
  EXPECT_EQ(layer.GetBounds(), (TRect{10, 10, 50, 40}));
  ExpectSameBytes(layer.Image, image0);
  ExpectSameBytes(layer.Mask, mask0);
}

}  // namespace

TEST(MainClickTools, ALinesBandLeavesNoTraceOnTheViewAtAFractionalZoom) {
  TPictureWindow window(SplitPicture(), "split.png");
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(form, *doc);
  // A band one screen pixel wide: its corners round a pixel past its ends.
  doc->Image->SetZoom(0.686);
  doc->Image->UpdateScrollExtent();
  QApplication::processEvents();
  QTest::mouseClick(OutilsForm->BtnLigne, Qt::LeftButton);
  QWidget* viewport = doc->Image->viewport();
  // Both drags go upwards, one to the right and one to the left, so the band's corners come in a
  // different order each time.
  for (const auto& [a, b] : {std::pair{TPoint{10, 140}, TPoint{180, 20}}, std::pair{TPoint{190, 130}, TPoint{15, 10}}}) {
    SCOPED_TRACE(a.X);
    DragOnView(*doc, a, b, 10);
    // The first grab is what the drag left on the view, the second the same picture after the
    // whole view was invalidated. The lines stay in the layer, so a grab from before the drag
    // could not serve for the comparison.
    const QImage shown = viewport->grab().toImage();
    doc->Image->InvalidateView();
    QApplication::processEvents();
    EXPECT_EQ(shown, viewport->grab().toImage()) << "the view shows the picture and nothing of the band";
  }
}

TEST(MainClickTools, ShowSelectionHidesTheBandsSelectionAndShowsItAgainWhereItWas) {
  TPictureWindow window(SplitPicture(), "split.png");
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(form, *doc);
  QAction* item = form.findChild<QAction*>(QStringLiteral("MenuSelSelection"));
  ASSERT_NE(item, nullptr);
  DragOnView(*doc, TPoint{20, 30}, TPoint{120, 100});
  ASSERT_TRUE(doc->Selection->Visible());
  // Hiding must not lose the rectangle: it is compared in both steps, also while the selection is
  // hidden.
  const TRect made = doc->Selection->SelRect();
  struct TStep {
    bool Shown;
    const char* Caption;  // of the item afterwards
  };
  // The caption names what the next click would do, so it is the opposite of the state: after
  // hiding, the item offers to show the selection.
  for (const TStep s : {TStep{false, "Afficher la sélection"}, TStep{true, "Masquer la sélection"}}) {
    SCOPED_TRACE(s.Caption);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // Triggering the action directly opens no menu, so the caption is brought up to date by hand
    // before it is read.
    form.UpdateMenu("MenuSelection");  // as the menu does when it opens
    EXPECT_EQ(doc->Selection->Visible(), s.Shown);
    EXPECT_EQ(doc->Selection->SelRect(), made);
    // toStdString() gives UTF-8, so the accented captions match only if this source is compiled
    // with UTF-8 literals.
    EXPECT_EQ(item->text().toStdString(), s.Caption);
  }
}

TEST(MainClickTools, TheShapeBarGivesTheBandsSelectionItsShape) {
  struct TCase {
    const char* Button;
    TMyShape Shape;
    bool CornerPainted;  // with "Remplir", just inside the band's corner
  };
  // The band is a square from 10 to 81, with its centre near 45.5 and a half width of 35.5. The
  // point (12, 12) is 33.5 away both ways: inside the rectangle, about 47 from the centre and so
  // outside the ellipse, and 33.5 + 33.5 = 67 and so outside the diamond.
  for (const TCase c : {TCase{"TB0", ssRect, true}, TCase{"TB1", ssEllipse, false}, TCase{"TB3", ssLosange, false}}) {
    SCOPED_TRACE(c.Button);
    TPictureWindow window(SplitPicture(), "split.png");
    auto& [program, form, doc] = window;
    ASSERT_NE(doc, nullptr);
    ShowWholePicture(form, *doc);
    auto* button = OutilsForm->findChild<QToolButton*>(QString::fromLatin1(c.Button));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    const TColor red = 0x0000FF;
    // The inside of a shape is painted with the background colour, so red goes into that slot.
    OutilsForm->SetToolColor(red, true);
    OutilsForm->CBRemplir->setChecked(true);
    DragOnView(*doc, TPoint{10, 10}, TPoint{81, 81});
    // The shape is painted and not left selected, yet the selection object still tells which shape
    // the band had.
    EXPECT_EQ(doc->Selection->Shape(), c.Shape);
    const TBitmap& after = doc->Image->Document().Layers[0].Image;
    EXPECT_EQ(after.GetPixelColor(45, 45), red) << "the middle is filled";
    // Both sides are truth values, so this one line checks that the rectangle reaches its corner
    // and that the other two shapes leave it unpainted.
    EXPECT_EQ(after.GetPixelColor(12, 12) == red, c.CornerPainted);
  }
}
