// A user's session with the Filter menu on the real window: a photo made by
// Pillow, an elliptic selection, Filtre > Atténuation > Flou by its menu,
// Edition > Répéter, the "Niveau de gris" button, "Flou gaussien..." moved by
// keys with "Aperçu direct" and accepted, "Peinture à l'huile..." cancelled,
// the history stepped back and forth, and the work saved as PNG for Pillow
// to read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "dialogs/base/FiltreN.h"
#include "pixel/TestBitmaps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/MainForm.h"

namespace {

TEST(FilterMenuAcceptance, ASessionOfFiltersSavedAndReadBackByPillow) {
  if (!HavePythonModules("PIL")) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed (python3-pil)";
  TProgramFolder program;
  const std::string photo = WriteRandomPhoto(program.path, 64, 48, 44, 4, 5);
  const std::string script = program.path + "check.py";
  TMainForm form{{QStringLiteral("-noplugins")}};
  TNewImgForm* doc = OpenPhotoWhole(form, photo);
  ASSERT_NE(doc, nullptr);
  TLayeredDocument& d = doc->Image->Document();
  TUndoList& history = *doc->UndoList;
  const TBitmap opened = CopyOfBitmap(d.Layers[0].Image);

  doc->Selection->SetShape(ssEllipse);
  doc->Selection->SetSelRect(TRect{8, 6, 56, 42});
  doc->Selection->Show();
  ChooseMenuItem(form, form.MenuFiltre, "MenuFiltreFlou");
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.Current()->Caption, "Flou");
  ChooseMenuItem(form, form.MenuEdition, "MenuEditionRepeter");
  ASSERT_EQ(history.Count(), 2);
  form.UpdateCommands();
  ASSERT_TRUE(form.BtnGris->isEnabled());
  form.BtnGris->trigger();
  ASSERT_EQ(history.Count(), 3);
  EXPECT_EQ(history.Current()->Caption, "Niveau de gris");
  // Inside the ellipse the grey is every channel alike; the corners keep
  // the photo.
  const TPixel24 centre = test_bitmaps::Px(d.Layers[0].Image, 32, 24);
  EXPECT_TRUE(centre.R == centre.G && centre.G == centre.B);
  EXPECT_EQ(std::memcmp(d.Layers[0].Image.ScanLine(0), opened.ScanLine(0), 3), 0);

  // "Flou gaussien...": the slider moved by keys and released, the live
  // box checked, OK.
  ChooseMenuItem(form, form.MenuFiltre, "MenuFiltreFlouGauss");
  QWidget* gauss = form.ToolDialog();
  ASSERT_NE(gauss, nullptr);
  auto* slider = gauss->findChild<QSlider*>(QStringLiteral("TBN"));
  ASSERT_NE(slider, nullptr);
  const int start = slider->value();
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), start + 1);
  gauss->findChild<QCheckBox*>(QStringLiteral("CBRealTime"))->setChecked(true);
  QTest::keyClick(slider, Qt::Key_Right);
  // The preview computes on a worker; the window stays live meanwhile.
  auto* gaussForm = qobject_cast<TFilterNForm*>(gauss);
  ASSERT_NE(gaussForm, nullptr);
  for (int i = 0; i < 20000 && (gaussForm->PreviewPending() || !gaussForm->PreviewShown); ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(gaussForm->PreviewShown);
  const TBitmap previewed = CopyOfBitmap(d.Layers[0].Image);
  gauss->findChild<QPushButton*>(QStringLiteral("BOk"))->click();
  ASSERT_EQ(history.Count(), 4);
  EXPECT_EQ(history.Current()->Caption, "Flou gaussien");
  ExpectSameBytes(d.Layers[0].Image, previewed);
  const TBitmap finished = CopyOfBitmap(d.Layers[0].Image);

  // "Peinture à l'huile..." cancelled: no step, the layer as it was.
  ChooseMenuItem(form, form.MenuFiltre, "MenuFiltreHuile");
  QWidget* oil = form.ToolDialog();
  ASSERT_NE(oil, nullptr);
  oil->findChild<QPushButton*>(QStringLiteral("BApercu"))->click();
  oil->findChild<QPushButton*>(QStringLiteral("BAnnuler"))->click();
  EXPECT_EQ(history.Count(), 4);
  ExpectSameBytes(d.Layers[0].Image, finished);

  // Back to the photo and forward to the end.
  for (int i = 0; i < 4; ++i) form.Undo();
  ExpectSameBytes(d.Layers[0].Image, opened);
  for (int i = 0; i < 4; ++i) form.Redo();
  ExpectSameBytes(d.Layers[0].Image, finished);

  const std::string saved = program.path + "filtered.png";
  ASSERT_EQ(form.SaveDocument(saved, "", false, false), 1);
  const std::string raw = saved + ".rgb";
  std::ofstream(script) << "from PIL import Image\nopen('" << raw << "', 'wb').write(Image.open('" << saved
                        << "').convert('RGB').tobytes())\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  const std::vector<char> rgb((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(rgb.size(), size_t(64 * 48 * 3));
  int differences = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const TPixel24 p = test_bitmaps::Px(finished, x, y);
      const char* q = &rgb[size_t(3 * (y * 64 + x))];
      differences += uint8_t(q[0]) != p.R || uint8_t(q[1]) != p.G || uint8_t(q[2]) != p.B;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_TRUE(program.ui.Messages.empty());
  CloseDocuments();
}

}  // namespace
