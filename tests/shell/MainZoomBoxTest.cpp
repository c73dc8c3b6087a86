// The zoom box on a real main window, offscreen: the level the user picks
// is the view's, and "<Auto>" fits the whole picture in the window again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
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
    SCOPED_TRACE(form.EdiZoom->itemText(c.Index).toStdString());
    // As a pick from the list does: the index, then the activation.
    form.EdiZoom->setCurrentIndex(c.Index);
    emit form.EdiZoom->activated(c.Index);
    QApplication::processEvents();
    if (c.Zoom > 0) {
      EXPECT_DOUBLE_EQ(doc->Image->Zoom(), c.Zoom);
    } else {
      EXPECT_LT(doc->Image->Zoom(), 1.0);
      EXPECT_EQ(doc->Image->ScreenToImageRect(doc->Image->GetVisibleImageRect()), (TRect{0, 0, 800, 600}))
          << "the whole picture shows";
    }
    EXPECT_EQ(form.EdiZoom->currentIndex(), c.Index) << "the box keeps the choice";
  }
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

}  // namespace
