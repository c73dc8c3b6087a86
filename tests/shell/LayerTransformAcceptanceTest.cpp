// A user's session with the layer transformations, offscreen, through the
// program's menus, mouse and keys: a picture pasted as a layer, distorted by
// two corners of its frame and applied with Enter; resized and dropped with
// Esc; turned 45 degrees by the sliders dialog and applied with OK. After
// each step: the layers, the selection and the history.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

#include <cstdlib>

#include "MainWindowDriving.h"
#include "dialogs/RotSel.h"
#include "dialogs/base/TransformSliders.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/DeformControl.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::SamePixels;

// The menu item chosen through its menus, which must enable it.
void Choose(TMainForm& Form, QMenu* Top, const char* Item) {
  ChooseMenuItem(Form, Top, Item);
  QApplication::processEvents();
}

std::vector<TPoint> SelectionPolygon(TNewImgForm& Doc) {
  std::vector<TPoint> p;
  const TRect r = Doc.Selection->SelRect();
  TPointsData data;
  Doc.Selection->Manager.SaveToPointsData(data);
  for (const TPoint& q : data.Points) p.push_back({q.X + r.Left, q.Y + r.Top});
  return p;
}

TEST(LayerTransformAcceptance, PasteDistortResizeAndTurnALayer) {
  TPictureWindow w(PlainPicture(160, 120, QColor(40, 90, 160)), "scene.png");
  ASSERT_NE(w.doc, nullptr);
  ShowWholePicture(w.form, *w.doc);
  TLayeredDocument& d = w.doc->Image->Document();
  TUndoList& history = *w.form.ActiveUndoList();

  // A picture from the clipboard becomes a layer in the middle of the view.
  QImage picture(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb(x * 6, y * 8, 200));
  QGuiApplication::clipboard()->setImage(picture);
  w.program.ui.Clipboard = picture;
  Choose(w.form, w.form.MenuEdition, "MenuEditionCollerSel");
  ASSERT_EQ(d.Layers.Count(), 2);
  ASSERT_EQ(history.Count(), 1);
  TLayerItem& layer = d.Layers[1];
  const TPoint at = layer.Offset;
  EXPECT_EQ(at, (TPoint{60, 45}));

  // Distortion: two corners dragged with the mouse, then Enter.
  Choose(w.form, w.form.MenuCalque, "MenuCalqueTransformDistort");
  TDeformControl* frame = w.form.DistortionControl;
  ASSERT_NE(frame, nullptr);
  DragOnView(*w.doc, TPoint{100, 45}, TPoint{112, 38});
  DragOnView(*w.doc, TPoint{60, 75}, TPoint{52, 84});
  QApplication::processEvents();
  ASSERT_TRUE(layer.PendingTransform);
  QTest::keyClick(w.doc->Image, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(w.form.DistortionControl, nullptr);
  ASSERT_EQ(d.Layers.Count(), 2);
  EXPECT_EQ(layer.Offset, (TPoint{52, 38}));
  EXPECT_EQ(layer.Image.Width(), 60);
  EXPECT_EQ(layer.Image.Height(), 46);
  ASSERT_EQ(history.Count(), 2);
  EXPECT_EQ(history.Current()->Caption, "Distorsion");
  EXPECT_TRUE(w.doc->Selection->Visible());
  EXPECT_EQ(SelectionPolygon(*w.doc), (std::vector<TPoint>{{60, 45}, {112, 38}, {100, 75}, {52, 84}}));

  // Resizing, dropped with Esc: nothing changes.
  TBitmap before;
  AssignBitmap24(layer.Image, before);
  Choose(w.form, w.form.MenuCalque, "MenuCalqueTransformEchelle");
  ASSERT_NE(w.form.DistortionControl, nullptr);
  EXPECT_FALSE(w.doc->Selection->Visible());
  DragOnView(*w.doc, TPoint{112, 84}, TPoint{130, 100});
  QApplication::processEvents();
  ASSERT_TRUE(layer.PendingTransform);
  QTest::keyClick(w.doc->Image, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(w.form.DistortionControl, nullptr);
  EXPECT_EQ(layer.PendingTransform, nullptr);
  EXPECT_EQ(layer.Offset, (TPoint{52, 38}));
  EXPECT_TRUE(SamePixels(layer.Image, before));
  EXPECT_EQ(history.Count(), 2);

  // The sliders dialog: 45 degrees, OK.
  Choose(w.form, w.form.MenuCalque, "MenuCalqueTransformParams");
  TRotSelForm* f = w.form.RotSelForm;
  ASSERT_TRUE(f && f->isVisible());
  EXPECT_EQ(history.Count(), 3);
  f->Sliders->TBAngle->setValue(450);
  QTest::mouseRelease(f->Sliders->TBAngle, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(layer.PendingTransform);
  const std::array<TPoint, 4> outline = f->OutlineCorners;
  const TRect bounds = f->OutlineBounds;
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(layer.PendingTransform, nullptr);
  EXPECT_EQ(layer.Offset, bounds.TopLeft());
  EXPECT_EQ(layer.Image.Width(), bounds.Width());
  EXPECT_EQ(layer.Image.Height(), bounds.Height());
  ASSERT_EQ(history.Count(), 3);
  EXPECT_EQ(history.Current()->Caption, "Transformation paramétrée");
  EXPECT_EQ(SelectionPolygon(*w.doc), std::vector<TPoint>(outline.begin(), outline.end()));
  EXPECT_TRUE(w.doc->Selection->Visible());
  // Undo goes back through the turn and the distortion to the pasted layer.
  w.form.Undo();
  w.form.Undo();
  EXPECT_EQ(d.Layers[1].Offset, at);
  EXPECT_EQ(d.Layers[1].Image.Width(), 40);
  EXPECT_EQ(d.Layers[1].Image.Height(), 30);
}

// The frame over a layer turned by the sliders: its eight handles and four
// sides are drawn on the view. With BRW_SCREENSHOT_DIR set, the window is
// also saved there as a picture to look at.
TEST(LayerTransformAcceptance, TheFrameIsDrawnOverATurnedLayer) {
  TPictureWindow w(PlainPicture(240, 180, QColor(230, 230, 210)), "turned.png");
  ASSERT_NE(w.doc, nullptr);
  ShowWholePicture(w.form, *w.doc);
  QImage picture(100, 60, QImage::Format_RGB32);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) picture.setPixel(x, y, qRgb(x * 2, 80 + y * 2, 220 - x));
  QGuiApplication::clipboard()->setImage(picture);
  w.program.ui.Clipboard = picture;
  Choose(w.form, w.form.MenuEdition, "MenuEditionCollerSel");
  Choose(w.form, w.form.MenuCalque, "MenuCalqueTransformParams");
  TRotSelForm* f = w.form.RotSelForm;
  ASSERT_TRUE(f && f->isVisible());
  f->Sliders->TBAngle->setValue(300);
  QTest::mouseRelease(f->Sliders->TBAngle, Qt::LeftButton);
  QApplication::processEvents();
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  QApplication::processEvents();
  Choose(w.form, w.form.MenuCalque, "MenuCalqueTransformDistort");
  TDeformControl* frame = w.form.DistortionControl;
  ASSERT_NE(frame, nullptr);
  DragOnView(*w.doc, frame->Points[1], TPoint{frame->Points[1].X + 15, frame->Points[1].Y - 10});
  QApplication::processEvents();
  w.doc->Image->UpdateNow();
  EXPECT_EQ(frame->DrawnOverlay().size(), 12u);
  // The layer is drawn through the frame.
  const TRect layerBounds = w.doc->Image->Document().CurrentLayer()->GetBounds();
  EXPECT_EQ(layerBounds, frame->GetBounds());
  if (const char* dir = std::getenv("BRW_SCREENSHOT_DIR"))
    w.form.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/distortion-frame.png"));
  QTest::keyClick(w.doc->Image, Qt::Key_Escape);
}

}  // namespace
