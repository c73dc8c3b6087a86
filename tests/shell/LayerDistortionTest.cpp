// Resizing and distorting a layer by the handles of its frame, on a real
// main window offscreen: the frame's transformation, its preview, Enter,
// Esc, the double click and the popup, the frame started from the selection
// popup, the refusals while it is up, a flat or crossed frame, a result over
// the bitmap caps; the applied distortion against ImageMagick's and Pillow's
// perspective distortions of the same corners.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "MainWindowDriving.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/DeformControl.h"
#include "pixel/PpmIo.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Texts.h"
#include "shell/DistortionGeometry.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// ---- The frame's transformation -----------------------------------------------------

TEST(DistortionGeometry, ResizingScalesToTheFrameAndDistortionMapsTheCorners) {
  // Resizing: the 20 x 10 image onto the frame from (5, 6) to (45, 36).
  auto t = DistortionTransformation(0, {TPoint{5, 6}, {45, 6}, {45, 36}, {5, 36}}, 20, 10);
  ASSERT_TRUE(t);
  // Mode 0 must give an affine map and mode 1 a projective one. The kind of object matters because
  // the window's tests below tell the two tools apart by it.
  ASSERT_NE(dynamic_cast<TAffineTransformation*>(t.get()), nullptr);
  TRect b;
  t->GetTransformedBounds(b);
  EXPECT_EQ(b, (TRect{5, 6, 45, 36}));
  double x, y;
  // The frame is 40 x 30 for a 20 x 10 image, a factor of 2 across and 3 down. The centre (10, 5)
  // goes to 5 + 20 = 25 and 6 + 15 = 21.
  t->Transform(10, 5, x, y);
  EXPECT_DOUBLE_EQ(x, 25);
  EXPECT_DOUBLE_EQ(y, 21);

  // Distortion: each image corner lands on its frame corner.
  const std::array<TPoint, 4> quad{TPoint{3, 2}, {50, 8}, {44, 40}, {1, 30}};
  auto p = DistortionTransformation(1, quad, 20, 10);
  ASSERT_TRUE(p);
  ASSERT_NE(dynamic_cast<TProjectiveTransformation*>(p.get()), nullptr);
  // The corners run clockwise from the top left, in the same order as the frame's. A different
  // order would describe a mirrored or crossed frame.
  const TPoint source[4] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
  for (int k = 0; k < 4; ++k) {
    p->Transform(source[k].X, source[k].Y, x, y);
    EXPECT_NEAR(x, quad[k].X, 1e-6) << k;
    EXPECT_NEAR(y, quad[k].Y, 1e-6) << k;
  }
}

// Each row must give a null pointer, which callers read as "no map". Distortion needs a strictly
// convex quad with the image's own turning direction: a straight angle, a crossing, a mirror image
// or a dent is refused. Resizing needs a width and a height. An empty image is refused even with a
// good frame.
TEST(DistortionGeometry, FramesWithoutAUsableMapGiveNone) {
  struct Row {
    const char* Case;
    int Mode;
    std::array<TPoint, 4> Corners;
    int W, H;
  };
  const Row rows[] = {
      {"three corners on a line", 1, {TPoint{0, 0}, {20, 0}, {40, 0}, {0, 10}}, 20, 10},
      {"crossed", 1, {TPoint{0, 0}, {20, 10}, {20, 0}, {0, 10}}, 20, 10},
      {"mirrored", 1, {TPoint{20, 0}, {0, 0}, {0, 10}, {20, 10}}, 20, 10},
      {"concave", 1, {TPoint{0, 0}, {20, 0}, {5, 3}, {0, 10}}, 20, 10},
      {"all corners on one point", 1, {TPoint{7, 7}, {7, 7}, {7, 7}, {7, 7}}, 20, 10},
      {"a rectangle of no width", 0, {TPoint{5, 5}, {5, 5}, {5, 20}, {5, 20}}, 20, 10},
      {"a rectangle of no height", 0, {TPoint{5, 5}, {30, 5}, {30, 5}, {5, 5}}, 20, 10},
      {"an empty image", 1, {TPoint{0, 0}, {20, 0}, {20, 10}, {0, 10}}, 0, 10},
  };
  for (const Row& r : rows) EXPECT_FALSE(DistortionTransformation(r.Mode, r.Corners, r.W, r.H)) << r.Case;
}

// ---- On a real window -------------------------------------------------------------

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

// A 60 x 40 picture with the layer "#1", 20 x 10 at (10, 8), current, in a
// window showing the whole picture.
struct TFrameWindow : TPictureWindow {
  // The picture's height is two thirds of its width: 60 gives 40, and 120 gives 80. The whole
  // picture must be in view because handles are dragged at real widget positions. As in the other
  // windows, a missing document ends the constructor early.
  explicit TFrameWindow(const TBitmap& Layer = RandomBitmap(20, 10, 21), TPoint At = {10, 8}, int Width = 60)
      : TPictureWindow(QImageOfBitmap(RandomBitmap(Width, Width * 2 / 3, 20)), "frame.png") {
    if (!doc) return;
    ShowWholePicture(form, *doc);
    AddImageLayer("#1", Layer, nullptr, At.X, At.Y);
    form.UpdateCommands();
  }
  TDeformControl* Frame() const { return form.DistortionControl; }
  // Looks up the current layer at each call. After Undo or Redo the tests call it again instead of
  // relying on a reference obtained earlier.
  TLayerItem& Layer() const { return *Doc(doc).CurrentLayer(); }
  int Steps() const { return form.ActiveUndoList()->Count(); }
  // Keys go to the picture's view, as they would with the focus there. A change of the frame
  // queues its preview, so the events are processed before the test looks at the layer.
  void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) {
    QTest::keyClick(doc->Image, Qt::Key(K), M);
    QApplication::processEvents();
  }
  // Drags frame handle Handle by (DX, DY) document pixels.
  void DragHandle(int Handle, int DX, int DY) {
    // The start is copied from the frame as it is now, so successive drags add up. Handles 0 to 3
    // are the corners, clockwise from the top left.
    const TPoint from = Frame()->Points[Handle];
    DragOnView(*doc, from, TPoint{from.X + DX, from.Y + DY});
    QApplication::processEvents();
  }
};

// A menu item chosen as a user does: its menus drop down first.
void Choose(TMainForm& Form, const char* Item) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Item));
  ASSERT_NE(a, nullptr) << Item;
  // Items of the layer popup begin with "Pop" and need only that popup's signal. The others belong
  // to the menu bar, where submenus may have to be prepared too.
  if (std::string(Item).rfind("Pop", 0) == 0) {
    emit Form.PopCalque->aboutToShow();
  } else {
    emit Form.MenuCalque->aboutToShow();
    // Walks up from the action to the menus that contain it and lets each one update itself. A
    // submenu that is greyed out is a failure even if the item inside is enabled, since a user
    // could not reach it.
    for (QObject* p = a->parent(); p; p = p->parent())
      if (auto* m = qobject_cast<QMenu*>(p)) {
        emit m->aboutToShow();
        ASSERT_TRUE(m->menuAction()->isEnabled()) << m->objectName().toStdString();
      }
  }
  ASSERT_TRUE(a->isEnabled()) << Item;
  a->trigger();
  QApplication::processEvents();
}

// The selection popup's copy of Item, chosen over a shown selection R.
void ChooseOnSelection(TFrameWindow& W, const TRect& R, const char* Item) {
  // The previous selection is hidden first, then the shape and the rectangle are set, then the new
  // one is shown. The popup is asked last because its transform submenu must be enabled for the
  // visible selection.
  W.form.HideSelection();
  W.form.SetSelectionShape(ssRect, false, 1);
  W.doc->Selection->SetSelRect(R);
  W.form.ShowSelection();
  ASSERT_TRUE(W.doc->Selection->Visible());
  emit W.form.PopSel->aboutToShow();
  ASSERT_TRUE(W.form.PopSelTransform->menuAction()->isEnabled());
  // The popup's copy has the menu item's name with "PopMenu" in place of "Menu": cutting four
  // characters turns "MenuCalqueTransformDistort" into "PopMenuCalqueTransformDistort".
  QAction* a = W.form.PopSelTransform->findChild<QAction*>(QString("PopMenu") + QString::fromLatin1(Item).mid(4));
  ASSERT_NE(a, nullptr) << Item;
  a->trigger();
  QApplication::processEvents();
}

// The state that a cancelled transformation has to leave intact: number, offsets and pixels of the
// layers.
struct TLayerShot {
  int Count;
  std::vector<TPoint> Offsets;
  std::vector<TBitmap> Images;
};
// The pixels are copied, so later work on the document cannot alter the reference that ExpectShot
// compares with.
TLayerShot Shot(const TLayeredDocument& D) {
  TLayerShot s{D.Layers.Count(), {}, {}};
  for (int i = 0; i < D.Layers.Count(); ++i) {
    s.Offsets.push_back(D.Layers[i].Offset);
    s.Images.push_back(CopyOfBitmap(D.Layers[i].Image));
  }
  return s;
}
// The count is asserted first, so the loop cannot index a layer that does not exist.
void ExpectShot(const TLayeredDocument& D, const TLayerShot& S) {
  ASSERT_EQ(D.Layers.Count(), S.Count);
  for (int i = 0; i < S.Count; ++i) {
    EXPECT_EQ(D.Layers[i].Offset, S.Offsets[i]) << i;
    EXPECT_TRUE(SamePixels(D.Layers[i].Image, S.Images[i])) << i;
  }
}

// The selection's polygon in document pixels.
std::vector<TPoint> SelectionPolygon(TNewImgForm& Doc) {
  // The stored points are relative to the selection's rectangle, so its top-left corner is added
  // back. With a rectangle starting at (5, 4), a stored (5, 4) is the document point (10, 8).
  std::vector<TPoint> p;
  const TRect r = Doc.Selection->SelRect();
  TPointsData data;
  Doc.Selection->Manager.SaveToPointsData(data);
  for (const TPoint& q : data.Points) p.push_back({q.X + r.Left, q.Y + r.Top});
  return p;
}

TEST(LayerDistortion, ResizingWithoutTheRatioScalesEachSideAndAppliesAsOneStep) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  const int steps = w.Steps();
  Choose(w.form, "MenuCalqueTransformEchelle");
  ASSERT_NE(w.Frame(), nullptr);
  EXPECT_EQ(w.form.ActiveEditControl(), 1);
  EXPECT_FALSE(w.Frame()->FreeMode);
  EXPECT_EQ(w.Frame()->GetBounds(), (TRect{10, 8, 30, 18}));
  // The ratio is kept at first; off, each side follows the drag.
  ASSERT_TRUE(w.form.PopDistorsionRatio->isEnabled());
  ASSERT_TRUE(w.form.PopDistorsionRatio->isChecked());
  w.form.PopDistorsionRatio->trigger();
  EXPECT_FALSE(w.Frame()->KeepRatio);
  // The bottom-right corner goes from (30, 18) to (40, 30). That is 1.5 times the width but 2.2
  // times the height, which a kept ratio would not allow.
  w.DragHandle(2, 10, 12);
  EXPECT_EQ(w.Frame()->GetBounds(), (TRect{10, 8, 40, 30}));
  // The preview: the scaled layer at the new top-left.
  TLayerItem& l = w.Layer();
  ASSERT_TRUE(l.PendingTransform);
  EXPECT_NE(dynamic_cast<TAffineTransformation*>(l.PendingTransform.get()), nullptr);
  EXPECT_EQ(l.GetBounds(), (TRect{10, 8, 40, 30}));
  TBitmap shown;
  NewBitmap24(shown, 60, 40, clWhite);
  Doc(w.doc).ComposeInto(shown, 0, false, TRect{0, 0, 60, 40}, 0);
  // Right and bottom edges are exclusive. Pixel (39, 29) is the last one covered and shows the
  // layer's last pixel (19, 9), while (40, 30) already shows the background.
  EXPECT_EQ(shown.GetPixelColor(10, 8), l.Image.GetPixelColor(0, 0));
  EXPECT_EQ(shown.GetPixelColor(39, 29), l.Image.GetPixelColor(19, 9));
  EXPECT_EQ(shown.GetPixelColor(40, 30), Doc(w.doc).Layers[0].Image.GetPixelColor(40, 30));
  // The preview lives on the layer as a pending transformation and leaves its pixels and the
  // history alone; only applying it records a step.
  EXPECT_EQ(w.Steps(), steps);

  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.Frame(), nullptr);
  EXPECT_EQ(w.form.ActiveEditControl(), 0);
  EXPECT_EQ(l.PendingTransform, nullptr);
  EXPECT_EQ(l.Image.Width(), 30);
  EXPECT_EQ(l.Image.Height(), 22);
  EXPECT_EQ(l.Offset, (TPoint{10, 8}));
  ASSERT_EQ(w.Steps(), steps + 1);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Redimensionner le calque");
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 2);
  // The selection is the final frame as a four-point polygon.
  EXPECT_EQ(SelectionPolygon(*w.doc), (std::vector<TPoint>{{10, 8}, {40, 8}, {40, 30}, {10, 30}}));
  EXPECT_EQ(w.doc->Selection->Shape(), ssPolygon);
  // One Undo gives the layer back.
  w.form.Undo();
  EXPECT_EQ(w.Layer().Image.Width(), 20);
  EXPECT_EQ(w.Layer().Image.Height(), 10);
}

TEST(LayerDistortion, DistortingMovesEachCornerAndTheSelectionBecomesTheQuad) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  const int steps = w.Steps();
  Choose(w.form, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  EXPECT_TRUE(w.Frame()->FreeMode);
  EXPECT_FALSE(w.form.PopDistorsionRatio->isEnabled());
  // The top-right corner moves from (30, 8) to (36, 4) and the bottom-left from (10, 18) to (5,
  // 25). The result is cut to the bounds of the four corners: from x = 5 to 36 and y = 4 to 25, so
  // 31 x 21 at (5, 4).
  w.DragHandle(1, 6, -4);
  w.DragHandle(3, -5, 7);
  TLayerItem& l = w.Layer();
  auto* p = dynamic_cast<TProjectiveTransformation*>(l.PendingTransform.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetTopRight(), (TPoint{36, 4}));
  EXPECT_EQ(p->GetBottomLeft(), (TPoint{5, 25}));
  // The keypad's Enter, a separate key code in Qt from the main Return used in most of these
  // tests; both must apply the frame.
  w.Key(Qt::Key_Enter);
  EXPECT_EQ(w.Frame(), nullptr);
  ASSERT_EQ(w.Steps(), steps + 1);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Distorsion");
  EXPECT_EQ(l.Offset, (TPoint{5, 4}));
  EXPECT_EQ(l.Image.Width(), 31);
  EXPECT_EQ(l.Image.Height(), 21);
  EXPECT_EQ(SelectionPolygon(*w.doc), (std::vector<TPoint>{{10, 8}, {36, 4}, {30, 18}, {5, 25}}));
  EXPECT_EQ(w.doc->Selection->SelRect(), (TRect{5, 4, 36, 25}));
}

TEST(LayerDistortion, ArrowKeysNudgeTheFrameAndQueuedPreviewsCoalesce) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  Choose(w.form, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  // Five presses before the window gets back to its events: one preview,
  // with the frame as it is by then.
  for (int i = 0; i < 4; ++i) QTest::keyClick(w.doc->Image, Qt::Key_Right);
  QTest::keyClick(w.doc->Image, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(w.form.DistortionPreviewQueued);
  EXPECT_EQ(w.Layer().PendingTransform, nullptr);
  QApplication::processEvents();
  EXPECT_FALSE(w.form.DistortionPreviewQueued);
  ASSERT_TRUE(w.Layer().PendingTransform);
  // Four presses to the right move the frame by 4. One press down with Shift moves it by 8, so
  // (10, 8) becomes (14, 16) and the size stays the same.
  EXPECT_EQ(w.Layer().GetBounds(), (TRect{14, 16, 34, 26}));
}

TEST(LayerDistortion, EscDuringAHandleDragDropsOnlyTheDragAndEscAfterItTheTool) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  const TLayerShot before = Shot(Doc(w.doc));
  const int steps = w.Steps();
  Choose(w.form, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  QWidget* viewport = w.doc->Image->viewport();
  const QPoint a = OnView(*w.doc, w.Frame()->Points[2]);
  // The drag is built by hand, since Escape has to arrive between press and release. The view
  // shows the document unscaled, so 9 widget pixels take the corner from (30, 18) to (39, 27).
  QTest::mouseMove(viewport, a);
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, a);
  MoveWith(viewport, a + QPoint(9, 9));
  ASSERT_TRUE(w.Frame()->IsDragging());
  EXPECT_EQ(w.Frame()->Points[2], (TPoint{39, 27}));
  w.Key(Qt::Key_Escape);
  ASSERT_NE(w.Frame(), nullptr);
  EXPECT_FALSE(w.Frame()->IsDragging());
  EXPECT_EQ(w.Frame()->Points[2], (TPoint{30, 18}));
  // The button is still down when Escape cancels the drag. The late release must not move the
  // corner again or end the tool.
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, a + QPoint(9, 9));
  QApplication::processEvents();
  EXPECT_EQ(w.Frame()->Points[2], (TPoint{30, 18}));
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.Frame(), nullptr);
  EXPECT_EQ(w.Layer().PendingTransform, nullptr);
  EXPECT_EQ(w.Steps(), steps);
  ExpectShot(Doc(w.doc), before);
}

TEST(LayerDistortion, ADoubleClickAndValiderApplyLikeEnterAndAnnulerCancels) {
  // Each way of ending gets a window of its own, so no frame, selection or step carries over.
  // Moving the top-left corner by (-4, -3) puts an applied result at (6, 5), while a cancelled one
  // stays at (10, 8).
  for (const char* how : {"double click", "Valider", "Annuler"}) {
    SCOPED_TRACE(how);
    TFrameWindow w;
    ASSERT_NE(w.doc, nullptr);
    const int steps = w.Steps();
    Choose(w.form, "MenuCalqueTransformDistort");
    ASSERT_NE(w.Frame(), nullptr);
    w.DragHandle(0, -4, -3);
    // The frame's popup is the picture's popup while it is up.
    EXPECT_EQ(w.form.ImagePopupMenu(), w.form.PopTortion);
    const std::string what = how;
    if (what == "double click") {
      QTest::mouseDClick(w.doc->Image->viewport(), Qt::LeftButton, Qt::NoModifier, OnView(*w.doc, TPoint{20, 12}));
    } else {
      w.form.findChild<QAction*>(what == "Valider" ? "PopDistorsionValider" : "PopDistorsionAnnuler")->trigger();
    }
    QApplication::processEvents();
    EXPECT_EQ(w.Frame(), nullptr);
    EXPECT_EQ(w.Steps(), what == "Annuler" ? steps : steps + 1);
    EXPECT_EQ(w.Layer().Offset, (what == "Annuler" ? TPoint{10, 8} : TPoint{6, 5}));
    EXPECT_NE(w.form.ImagePopupMenu(), w.form.PopTortion);
  }
}

// A layer with a shadow gets a pending transformation as soon as the frame opens, even though the
// frame still equals the layer's bounds. Without a shadow the layer is drawn as usual until the
// frame changes, so code that reads the pending transformation must expect null.
TEST(LayerDistortion, ALayerWithItsShadowIsPreviewedFromTheStart) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  w.Layer().Shadow.Enabled = 1;
  Choose(w.form, "PopCalqueDistort");
  ASSERT_NE(w.Frame(), nullptr);
  ASSERT_TRUE(w.Layer().PendingTransform);
  EXPECT_EQ(w.Layer().GetBounds(), (TRect{10, 8, 30, 18}));
  w.Key(Qt::Key_Escape);
  // Without a shadow nothing is pending until the frame changes.
  w.Layer().Shadow.Enabled = 0;
  Choose(w.form, "PopCalqueRedim");
  ASSERT_NE(w.Frame(), nullptr);
  EXPECT_EQ(w.Layer().PendingTransform, nullptr);
}

TEST(LayerDistortion, CommandsAreRefusedWhileTheFrameIsUpAndComeBackAfter) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  Choose(w.form, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  TDeformControl* frame = w.Frame();
  const size_t messages = w.program.ui.Messages.size();
  // A second start, a layer command and the free transform: each says why.
  for (const char* item : {"MenuCalqueTransformEchelle", "MenuCalqueDupliquer", "MenuCalqueTransformParams"}) {
    // The actions are triggered directly, without opening their menus. A disabled action would do
    // nothing here, so the three messages also show that the items stay enabled and explain the
    // refusal themselves.
    w.form.findChild<QAction*>(item)->trigger();
    // The same pointer means that the running frame was neither closed nor restarted by the
    // refused command.
    EXPECT_EQ(w.Frame(), frame) << item;
  }
  ASSERT_EQ(w.program.ui.Messages.size(), messages + 3);
  EXPECT_EQ(w.program.ui.Messages.back().Msg, GetTrDlgGlb6);
  EXPECT_EQ(Doc(w.doc).Layers.Count(), 2);
  // The document window asks this before it closes, and refuses.
  EXPECT_EQ(w.form.TransformOrPathActive(), 1);
  w.Key(Qt::Key_Escape);
  EXPECT_TRUE(w.form.CanRunCommand(w.form.findChild<QAction*>("MenuCalqueDupliquer")));
}

TEST(LayerDistortion, FromTheSelectionPopupCancellingLeavesNoTrace) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  const TLayerShot before = Shot(Doc(w.doc));
  const int steps = w.Steps();
  // Starting from a selection first turns its content into a new layer, 18 x 9 at (12, 9), and the
  // frame is put on that layer. This step is recorded at once, before the user has transformed
  // anything.
  ChooseOnSelection(w, TRect{12, 9, 30, 18}, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  ASSERT_EQ(Doc(w.doc).Layers.Count(), 3);
  EXPECT_EQ(w.Layer().Offset, (TPoint{12, 9}));
  EXPECT_EQ(w.Frame()->GetBounds(), (TRect{12, 9, 30, 18}));
  EXPECT_EQ(w.Steps(), steps + 1);
  w.DragHandle(2, 5, 5);
  ASSERT_TRUE(w.Layer().PendingTransform);
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.Frame(), nullptr);
  EXPECT_EQ(w.Steps(), steps);
  // The step of the new layer is discarded, not merely undone. Otherwise Redo would bring back a
  // layer that the user has cancelled.
  EXPECT_EQ(w.form.ActiveUndoList()->RedoItem(), nullptr);
  ExpectShot(Doc(w.doc), before);
}

TEST(LayerDistortion, FromTheSelectionPopupApplyingIsOneStepThatRedoesTransformed) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  const int steps = w.Steps();
  ChooseOnSelection(w, TRect{12, 9, 30, 18}, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  w.DragHandle(2, 6, 4);
  w.Key(Qt::Key_Return);
  ASSERT_EQ(Doc(w.doc).Layers.Count(), 3);
  ASSERT_EQ(w.Steps(), steps + 1);
  // Applying adds no second step: the transformation becomes part of the step that created the
  // layer, and its kind stays 17. The corner at (36, 22) makes the result 24 x 13.
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 17);
  const TPoint offset = w.Layer().Offset;
  const TBitmap image = CopyOfBitmap(w.Layer().Image);
  EXPECT_EQ(image.Width(), 24);
  EXPECT_EQ(image.Height(), 13);
  w.form.Undo();
  EXPECT_EQ(Doc(w.doc).Layers.Count(), 2);
  w.form.Redo();
  ASSERT_EQ(Doc(w.doc).Layers.Count(), 3);
  EXPECT_EQ(Doc(w.doc).Layers[2].Offset, offset);
  // Redo must give the layer as transformed. If the step still held the pixels from the moment of
  // its creation, the untouched 18 x 9 piece would come back.
  EXPECT_TRUE(SamePixels(Doc(w.doc).Layers[2].Image, image));
}

TEST(LayerDistortion, AFlatOrCrossedFrameKeepsTheLastPreviewAndEnterRefusesIt) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  const int steps = w.Steps();
  Choose(w.form, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  w.DragHandle(1, 4, 0);
  auto* valid = dynamic_cast<TProjectiveTransformation*>(w.Layer().PendingTransform.get());
  ASSERT_NE(valid, nullptr);
  EXPECT_EQ(valid->GetTopRight(), (TPoint{34, 8}));
  // The bottom-right corner dragged across the left side: a crossed frame.
  w.DragHandle(2, -30, 0);
  EXPECT_FALSE(w.form.DistortionQuadValid);
  auto* kept = dynamic_cast<TProjectiveTransformation*>(w.Layer().PendingTransform.get());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetBottomRight(), (TPoint{30, 18}));
  const int beeps = w.program.ui.Beeps;
  w.Key(Qt::Key_Return);
  // Enter answers with a beep and leaves the frame up, so the drag can be corrected. Applying the
  // kept preview instead would give a result that does not match the frame on screen.
  EXPECT_EQ(w.program.ui.Beeps, beeps + 1);
  ASSERT_NE(w.Frame(), nullptr);
  EXPECT_EQ(w.Steps(), steps);
  // Back to a valid frame: it previews and applies.
  w.DragHandle(2, 30, 0);
  EXPECT_TRUE(w.form.DistortionQuadValid);
  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.Frame(), nullptr);
  EXPECT_EQ(w.Steps(), steps + 1);
}

TEST(LayerDistortion, AResultOverTheBitmapCapsIsRefusedBeforeAnythingIsRecorded) {
  TFrameWindow w;
  ASSERT_NE(w.doc, nullptr);
  const TLayerShot before = Shot(Doc(w.doc));
  const int steps = w.Steps();
  Choose(w.form, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  // The bottom-right corner far out (as a long drag of a zoomed-out view).
  w.Frame()->Points[2] = TPoint{20000, 20000};
  w.form.DistortionChanged(3);
  QApplication::processEvents();
  ASSERT_TRUE(w.form.DistortionQuadValid);
  const size_t messages = w.program.ui.Messages.size();
  w.Key(Qt::Key_Return);
  ASSERT_EQ(w.program.ui.Messages.size(), messages + 1);
  EXPECT_NE(w.program.ui.Messages.back().Msg.find("too large"), std::string::npos);
  ASSERT_NE(w.Frame(), nullptr);
  EXPECT_EQ(w.Steps(), steps);
  // The refusal leaves the frame and its preview in place, so the corner can be dragged back or
  // the tool left with Escape, which restores the layers as they were.
  ASSERT_TRUE(w.Layer().PendingTransform);
  w.Key(Qt::Key_Escape);
  ExpectShot(Doc(w.doc), before);
}

// ---- Cross-checks -----------------------------------------------------------------

bool Available(const char* Command) { return std::system((std::string(Command) + " >/dev/null 2>&1").c_str()) == 0; }

// The process number in the name keeps test programs that run at the same time out of each other's
// files.
std::filesystem::path TestDir(const std::string& Name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("brw-distortion-" + Name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A smooth picture, so that samplers of one family agree closely.
TBitmap SmoothPicture(int W, int H) {
  TBitmap b;
  NewBitmap24(b, W, H, clBlack);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Sine and cosine scaled by 100 around 128 stay between 28 and 228, so red and green need no
      // clamping. The remainder keeps blue within its byte.
      const int r = int(128 + 100 * std::sin(x / 9.0));
      const int g = int(128 + 100 * std::cos(y / 7.0));
      const int bl = (x * 2 + y * 3) % 256;
      b.SetPixelColor(x, y, TColor(r | (g << 8) | (bl << 16)));
    }
  return b;
}

TEST(LayerDistortionCrossCheck, TheAppliedDistortionMatchesImageMagickAndPillow) {
  if (!Available("convert -version") || !Available("/usr/bin/python3 -c 'import numpy; from PIL import Image'"))
    GTEST_SKIP() << "ImageMagick, numpy or Pillow is not installed";
  const TBitmap source = SmoothPicture(80, 60);
  TFrameWindow w(source, TPoint{10, 8}, 120);
  ASSERT_NE(w.doc, nullptr);
  Choose(w.form, "MenuCalqueTransformDistort");
  ASSERT_NE(w.Frame(), nullptr);
  w.DragHandle(1, 12, 6);
  w.DragHandle(3, 8, 10);
  w.DragHandle(2, -6, 4);
  std::array<TPoint, 4> c;
  // The corners are read before Return because the frame no longer exists afterwards. Here they
  // are (10, 8), (102, 14), (84, 72) and (18, 78), so the result should cover 92 x 70 pixels at
  // (10, 8).
  w.Frame()->GetCorners(c[0], c[1], c[2], c[3]);
  w.Key(Qt::Key_Return);
  ASSERT_EQ(w.Frame(), nullptr);
  const TLayerItem& l = w.Layer();
  const auto dir = TestDir("perspective");
  ASSERT_TRUE(WritePpm(dir / "source.ppm", source));
  ASSERT_TRUE(WritePpm(dir / "result.ppm", l.Image));
  ASSERT_TRUE(WritePpm(dir / "mask.ppm", l.Mask));
  // ImageMagick over the same rectangle as our result, same corner pairs.
  std::string pairs;
  const TPoint s[4] = {{0, 0}, {80, 0}, {80, 60}, {0, 60}};
  // Each pair is a source corner followed by its place in the document, for example "80,0 102,14".
  // This is the order ImageMagick expects for control points.
  for (int k = 0; k < 4; ++k)
    pairs += std::to_string(s[k].X) + "," + std::to_string(s[k].Y) + " " + std::to_string(c[k].X) + "," +
             std::to_string(c[k].Y) + " ";
  const std::string viewport = std::to_string(l.Image.Width()) + "x" + std::to_string(l.Image.Height()) + "+" +
                               std::to_string(l.Offset.X) + "+" + std::to_string(l.Offset.Y);
  // The viewport makes ImageMagick compute the same rectangle as the result, offset included, so
  // the images compare pixel by pixel. The point filter switches off its area resampling, leaving
  // the bicubic interpolation to be compared. The final repage drops the offset from the written
  // file.
  const std::string im = "convert '" + (dir / "source.ppm").string() +
                         "' -virtual-pixel edge -filter point -interpolate bicubic -define distort:viewport=" +
                         viewport + " -distort Perspective '" + pairs + "' +repage '" + (dir / "im.ppm").string() +
                         "'";
  ASSERT_EQ(std::system(im.c_str()), 0) << im;
  // The corners are shifted by the layer's offset, because Pillow's output starts at (0, 0). The
  // top-left pixel may differ by 2 per channel. The inner pixels must reach 30 dB against both
  // programs; the mask is shrunk twice first, since edge pixels depend on how each program treats
  // the border.
  std::ofstream(dir / "check.py") << R"(
import sys, numpy as np
from PIL import Image
d, ox, oy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
c = [int(v) for v in sys.argv[4:12]]
src = Image.open(d + '/source.ppm')
ours = np.asarray(Image.open(d + '/result.ppm')).astype(float)
mask = np.asarray(Image.open(d + '/mask.ppm'))[:, :, 0]
im = np.asarray(Image.open(d + '/im.ppm')).astype(float)
h, w = ours.shape[:2]
# Pillow's coefficients map an output pixel back to the source.
dst = [(c[2 * k] - ox, c[2 * k + 1] - oy) for k in range(4)]
srcp = [(0, 0), (80, 0), (80, 60), (0, 60)]
A = []
b = []
for (x, y), (u, v) in zip(dst, srcp):
    A.append([x, y, 1, 0, 0, 0, -u * x, -u * y]); b.append(u)
    A.append([0, 0, 0, x, y, 1, -v * x, -v * y]); b.append(v)
coef = np.linalg.solve(np.array(A, float), np.array(b, float))
pil = np.asarray(src.transform((w, h), Image.Transform.PERSPECTIVE, tuple(coef), Image.Resampling.BICUBIC)).astype(float)
# The corners: the covered shape spans exactly the frame's bounds, and the
# pixel on the top-left corner is the source's top-left pixel in all three.
ys, xs = np.nonzero(mask < 128)
ok = xs.min() == 0 and ys.min() == 0 and xs.max() == w - 1 and ys.max() == h - 1
tl = (dst[0][1], dst[0][0])
s0 = np.asarray(src).astype(float)[0, 0]
ok = ok and np.abs(ours[tl] - s0).max() <= 2 and np.abs(pil[tl] - s0).max() <= 2 and np.abs(im[tl] - s0).max() <= 2
# The interior: the pixels well inside the shape, by PSNR.
inner = mask == 0
for k in range(2):
    inner = inner & np.roll(inner, 1, 0) & np.roll(inner, -1, 0) & np.roll(inner, 1, 1) & np.roll(inner, -1, 1)
def psnr(a, b):
    e = ((a[inner] - b[inner]) ** 2).mean()
    return 99 if e == 0 else 10 * np.log10(255 * 255 / e)
p1, p2 = psnr(ours, im), psnr(ours, pil)
print('corners', ok, 'PSNR ImageMagick %.1f Pillow %.1f' % (p1, p2))
sys.exit(0 if ok and p1 >= 30 and p2 >= 30 else 1)
)";
  // The arguments follow the script's reading order: the folder, the layer's offset, then eight
  // corner coordinates in document pixels, which the script takes from places 4 to 11.
  std::string cmd = "/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + dir.string() + "' " +
                    std::to_string(l.Offset.X) + " " + std::to_string(l.Offset.Y);
  for (const TPoint& p : c) cmd += " " + std::to_string(p.X) + " " + std::to_string(p.Y);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // A failed assertion above returns before this line, and the pictures then stay on disk for
  // inspection.
  std::filesystem::remove_all(dir);
}

}  // namespace
