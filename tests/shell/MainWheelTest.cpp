// The mouse wheel on the active view: zoom steps, their end, the
// high-resolution wheel and scrolling over the scroll bars.
#include <gtest/gtest.h>

#include "controls/SpecialEdit.h"
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "FakeDocumentWindow.h"
#include "ProgramFolder.h"
#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Folders.h"
#include "shell/MainForm.h"

namespace {

TEST(MainWheel, ZoomStepsToTheMaximumScrollsOverTheBarsAndAccumulates) {
  TProgramFolder program;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    TDocumentWindow doc(30, 20, 5);
    TMyImageLayered* view = doc.View;
    QWidget& window = doc.Form;
    view->setGeometry(0, 0, 120, 90);
    form.SetActiveDocument(doc.Refs());
    form.InstallWheelHandler(view);
    window.resize(120, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->SetZoom(1.0);
    const QPoint centre = view->mapToGlobal(QPoint(20, 20));

    // Towards the user: one level in; a high-resolution wheel's quarters
    // make one step only at the fourth.
    form.WheelTurned(-120, centre);
    EXPECT_DOUBLE_EQ(view->Zoom(), 2.0);
    for (int i = 0; i < 3; ++i) form.WheelTurned(-30, centre);
    EXPECT_DOUBLE_EQ(view->Zoom(), 2.0);
    form.WheelTurned(-30, centre);
    EXPECT_DOUBLE_EQ(view->Zoom(), 3.0);
    form.WheelTurned(120, centre);
    EXPECT_DOUBLE_EQ(view->Zoom(), 2.0);

    // Up to the largest level, where the wheel does nothing further.
    while (form.MouseWheelStep(true, centre)) {
    }
    EXPECT_DOUBLE_EQ(view->Zoom(), 16.0);
    EXPECT_FALSE(form.ZoomStep(true));

    // The batch dialog's read-only zoom box and wheel zoom off: no zoom.
    form.ZoomBoxReadOnly = true;
    EXPECT_FALSE(form.MouseWheelStep(false, centre));
    form.ZoomBoxReadOnly = false;
    form.Settings.TrackBallZoom = false;
    EXPECT_FALSE(form.MouseWheelStep(false, centre));
    EXPECT_DOUBLE_EQ(view->Zoom(), 16.0);

    // Over the vertical scroll bar the wheel scrolls 33 pixels, also with
    // wheel zoom off.
    QScrollBar* bar = view->verticalScrollBar();
    QCoreApplication::processEvents();
    if (bar->isVisible()) {
      const QPoint onBar = bar->mapToGlobal(bar->rect().center());
      EXPECT_EQ(form.ScrollBarAt(onBar), 1);
      const int before = bar->value();
      form.WheelTurned(-120, onBar);
      EXPECT_EQ(bar->value(), std::min(before + 33, bar->maximum()));
      EXPECT_DOUBLE_EQ(view->Zoom(), 16.0);
    } else {
      ADD_FAILURE() << "the view shows no vertical scroll bar at 1600 %";
    }
    form.SetActiveDocument({});
  }
  SetProgramFolderForTesting({});
}


// A wheel step centres the picture point that was under the mouse; a step
// by the keys keeps the picture's centre in view. Factors between two steps
// go to the nearer step on either side.
TEST(MainWheel, ZoomStepCentresThePointUnderTheMouse) {
  TProgramFolder program;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    TDocumentWindow doc(400, 300, 5);
    TMyImageLayered* view = doc.View;
    form.SetActiveDocument(doc.Refs());
    doc.Form.resize(160, 120);
    view->setGeometry(0, 0, 160, 120);
    doc.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&doc.Form));
    const auto centrePixel = [&] {
      const TRect c = view->ClientRect();
      return view->ScreenToImagePoint(TPoint{(c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2});
    };
    const auto near = [](TPoint a, TPoint b) { return std::abs(a.X - b.X) <= 1 && std::abs(a.Y - b.Y) <= 1; };

    view->SetZoom(1.0);
    view->CenterOnRect(view->ImageToScreenRect(TRect{190, 140, 210, 160}));
    const QPoint mouse(30, 25);
    const TPoint under = view->ScreenToImagePoint(TPoint{mouse.x(), mouse.y()});
    const QPoint global = view->viewport()->mapToGlobal(mouse);
    form.WheelTurned(-120, global);
    ASSERT_DOUBLE_EQ(view->Zoom(), 2.0);
    EXPECT_TRUE(near(centrePixel(), under)) << centrePixel().X << "," << centrePixel().Y;
    EXPECT_EQ(form.EdiZoom->ItemIndex(), 8);

    // The "+" and "-" steps keep the centre.
    const TPoint centre = centrePixel();
    ASSERT_TRUE(form.ZoomStep(true));
    EXPECT_TRUE(near(centrePixel(), centre));
    ASSERT_TRUE(form.ZoomStep(false));
    EXPECT_TRUE(near(centrePixel(), centre));

    // At the largest step nothing moves.
    view->SetZoom(16.0);
    const int x = view->horizontalScrollBar()->value(), y = view->verticalScrollBar()->value();
    EXPECT_FALSE(form.MouseWheelStep(true, global));
    EXPECT_EQ(view->horizontalScrollBar()->value(), x);
    EXPECT_EQ(view->verticalScrollBar()->value(), y);

    struct {
      double From;
      bool In;
      double To;  // 0: refused
    } steps[] = {{0.4, true, 0.5}, {0.4, false, 0.333}, {0.333, false, 0.25}, {0.667, true, 0.75},
                 {0.1, false, 0},  {0.05, true, 0.1},   {12.5, true, 16},   {1.0, false, 0.75}};
    for (const auto& c : steps) {
      view->SetZoom(c.From);
      EXPECT_EQ(form.ZoomStep(c.In), c.To > 0) << c.From;
      EXPECT_DOUBLE_EQ(view->Zoom(), c.To > 0 ? c.To : c.From) << c.From;
    }
    form.SetActiveDocument({});
  }
}

}  // namespace
