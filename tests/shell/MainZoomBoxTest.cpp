// The zoom box on a real main window, offscreen: the level the user picks
// is the view's, and "<Auto>" fits the whole picture in the window again.
#include <gtest/gtest.h>

#include "controls/SpecialEdit.h"
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "ProgramFolder.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

TEST(MainZoomBox, ThePickedLevelZoomsTheViewAndAutoFitsThePictureAgain) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(QColor(40, 90, 160));
  const std::string file = program.path + "big.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  form.resize(1000, 760);
  form.show();
  ASSERT_TRUE(form.OpenFile(file, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(form.EdiZoom->isEnabled());

  struct TCase {
    int Index;      // in the box
    double Zoom;    // 0: fitted, below 1 with the whole picture in view
  };
  for (const TCase c : {TCase{8, 2.0}, TCase{4, 0.5}, TCase{0, 0}, TCase{7, 1.0}}) {
    SCOPED_TRACE(c.Index);
    // As a pick from the list does: the index, then the activation.
    form.EdiZoom->SetItemIndex(c.Index);
    emit form.EdiZoom->OnSelectItem(true);
    QApplication::processEvents();
    if (c.Zoom > 0) {
      EXPECT_DOUBLE_EQ(doc->Image->Zoom(), c.Zoom);
    } else {
      EXPECT_LT(doc->Image->Zoom(), 1.0);
      EXPECT_EQ(doc->Image->ScreenToImageRect(doc->Image->GetVisibleImageRect()), (TRect{0, 0, 800, 600}))
          << "the whole picture shows";
    }
    EXPECT_EQ(form.EdiZoom->ItemIndex(), c.Index) << "the box keeps the choice";
  }
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

// A window at "<Auto>" keeps its picture fitted when the user maximises,
// restores or stretches it; a window at a chosen level keeps that level.
TEST(MainZoomBox, AnAutoZoomWindowRefitsWhenMaximisedRestoredOrResized) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage picture(1600, 1200, QImage::Format_RGB32);
  picture.fill(QColor(40, 90, 160));
  const std::string file = program.path + "big.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  form.resize(1000, 760);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(form.OpenFile(file, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  QMdiSubWindow* window = doc->SubWindow();
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  // The zoom a fresh fit gives at the window's present size.
  const auto fitted = [&] {
    const double was = doc->Image->Zoom();
    doc->FitToImage(true, false);
    const double z = doc->Image->Zoom();
    doc->Image->SetZoom(was);
    return z;
  };
  const double opened = doc->Image->Zoom();
  ASSERT_LT(opened, 1.0);

  window->showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(doc->IsMaximised());
  EXPECT_NE(doc->Image->Zoom(), opened) << "the maximised window is another size";
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), fitted());

  window->showNormal();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), fitted());
  const double normal = doc->Image->Zoom();

  window->resize(window->width() / 2, window->height() / 2);
  QApplication::processEvents();
  EXPECT_LT(doc->Image->Zoom(), normal);
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), fitted());

  // At a level the user picked, maximising keeps it.
  form.EdiZoom->SetItemIndex(4);
  emit form.EdiZoom->OnSelectItem(true);
  QApplication::processEvents();
  ASSERT_DOUBLE_EQ(doc->Image->Zoom(), 0.5);
  window->showMaximized();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), 0.5);
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

// The box's text and the index the active view's factor selects: a step
// shows its percentage without its ratio, "<Auto>" the fitted factor.
TEST(MainZoomBox, SyncSelectsTheStepAndAutoShowsTheFactor) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(QColor(40, 90, 160));
  const std::string file = program.path + "pic.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  form.resize(1000, 760);
  form.show();
  EXPECT_EQ(form.EdiZoom->DisplayText().toStdString(), "<Auto>") << "no image: the item itself";
  ASSERT_TRUE(form.OpenFile(file, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  struct TCase {
    double Zoom;
    bool Fitted;
    int Index;
    const char* Text;
  } cases[] = {{0.5, false, 4, "50%"}, {0.667, false, 5, "66%"}, {1.0, false, 7, "100%"}, {16, false, 15, "1600%"},
               {1.0, true, 0, "100%"}, {0.37, true, 0, "37%"},   {0.37, false, 0, "37%"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Zoom);
    doc->Image->SetZoom(c.Zoom);
    doc->ZoomFitted = c.Fitted;
    form.SyncZoomBox();
    EXPECT_EQ(form.EdiZoom->ItemIndex(), c.Index);
    EXPECT_EQ(form.EdiZoom->DisplayText().toStdString(), c.Text);
  }
  // A pick of the same step again does not re-apply; "<Auto>" always does.
  doc->Image->SetZoom(0.5);
  form.SyncZoomBox();
  doc->Image->SetZoom(0.25);  // as if changed behind the box's back
  form.EdiZoomSelectItem(false);
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), 0.25);
  form.EdiZoomSelectItem(true);
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), 0.5);
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

// A bar that takes room leaves every document window 3 pixels inside the
// client area; a maximised first window is left alone.
TEST(MainZoomBox, KeepDocumentsInViewCutsWindowsToTheClientArea) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(QColor(40, 90, 160));
  const std::string file = program.path + "pic.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  form.resize(1000, 760);
  form.show();
  ASSERT_TRUE(form.OpenFile(file, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  QMdiSubWindow* w = doc->SubWindow();
  const QRect client = form.MdiArea->viewport()->rect();
  w->setGeometry(client.width() - 500, client.height() - 400, 700, 600);
  form.KeepDocumentsInView();
  EXPECT_EQ(w->geometry().right(), client.right() - 3);
  EXPECT_EQ(w->geometry().bottom(), client.bottom() - 3);
  EXPECT_EQ(w->geometry().left(), client.width() - 500) << "cut, not moved";
  w->showMaximized();
  const QRect maximised = w->geometry();
  form.KeepDocumentsInView();
  EXPECT_EQ(w->geometry(), maximised);
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

}  // namespace
