// The mouse wheel on the active view: zoom steps, their end, the
// high-resolution wheel and scrolling over the scroll bars.
#include <gtest/gtest.h>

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

}  // namespace
