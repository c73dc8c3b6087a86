// A user's session with the shadow, frame and contour dialogs on the real
// window: a photo made by Pillow, an elliptic selection given a drop shadow
// (undone and redone), a simple frame without a selection, saved as PNG and
// read back by Pillow; then a copy of the layer given a progressive contour
// (the layer selected first) and tiles on an ellipse.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <cstdlib>
#include <fstream>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "dialogs/filters/FiltreCmp.h"
#include "dialogs/filters/FiltreDiv.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "shell/MainForm.h"

namespace {

void Choose(TMainForm& Form, const char* Item) { ChooseMenuItem(Form, Form.MenuFiltre, Item); }

TEST(EffectsMenuAcceptance, ShadowFrameAndContoursSavedAndReadBackByPillow) {
  if (!HavePythonModules("PIL")) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed (python3-pil)";
  TProgramFolder program;
  const std::string photo = WriteRandomPhoto(program.path, 96, 72, 45, 3, 4);
  const std::string script = program.path + "check.py";
  TMainForm form{{QStringLiteral("-noplugins")}};
  TNewImgForm* doc = OpenPhotoWhole(form, photo);
  ASSERT_NE(doc, nullptr);
  TLayeredDocument& d = doc->Image->Document();
  TUndoList& history = *doc->UndoList;
  const TBitmap opened = CopyOfBitmap(d.Layers[0].Image);

  // "Ombre portée..." under an ellipse, 10 left and 5 down.
  const TRect ellipse{30, 20, 70, 52};
  doc->Selection->SetShape(ssEllipse);
  doc->Selection->SetSelRect(ellipse);
  doc->Selection->Show();
  Choose(form, "MenuFiltreOmbre");
  ASSERT_TRUE(ShadowForm && ShadowForm->isVisible());
  ShadowForm->SpinEdit3->SetValue(-10);
  ShadowForm->SpinEdit4->SetValue(5);
  ShadowForm->BOk->click();
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.Current()->Caption, "Ombre portée");
  const TBitmap shadowed = CopyOfBitmap(d.Layers[0].Image);
  form.Undo();
  ExpectSameBytes(d.Layers[0].Image, opened);
  form.Redo();
  ExpectSameBytes(d.Layers[0].Image, shadowed);
  const TRect region = TShadowForm::ShadowRegion(ellipse, -10, 5, true);

  // "Cadre simple..." without a selection: the layer's border.
  form.HideSelection();
  Choose(form, "MenuEncadrementEncadrer");
  ASSERT_TRUE(FrameForm && FrameForm->isVisible());
  FrameForm->SpinEdit2->SetValue(6);
  FrameForm->BOk->click();
  ASSERT_EQ(history.Count(), 2);
  const TBitmap framed = CopyOfBitmap(d.Layers[0].Image);

  const std::string saved = program.path + "effects.png";
  ASSERT_EQ(form.SaveDocument(saved, "", false, false), 1);
  const std::string raw = saved + ".rgb";
  std::ofstream(script) << "from PIL import Image\nopen('" << raw << "', 'wb').write(Image.open('" << saved
                        << "').convert('RGB').tobytes())\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  const std::vector<char> rgb((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(rgb.size(), size_t(96 * 72 * 3));
  int kept = 0, framedPixels = 0;
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 96; ++x) {
      const char* q = &rgb[size_t(3 * (y * 96 + x))];
      const bool inFrame = x < 6 || y < 6 || x >= 90 || y >= 66;
      const bool inShadow = x >= region.Left && x < region.Right && y >= region.Top && y < region.Bottom;
      const TPixel24 o = test_bitmaps::Px(opened, x, y), f = test_bitmaps::Px(framed, x, y);
      ASSERT_TRUE(uint8_t(q[0]) == f.R && uint8_t(q[1]) == f.G && uint8_t(q[2]) == f.B) << x << "," << y;
      if (!inFrame && !inShadow) {
        ASSERT_TRUE(o.R == f.R && o.G == f.G && o.B == f.B) << "outside the shadow " << x << "," << y;
        ++kept;
      }
      framedPixels += inFrame && !(o.R == f.R && o.G == f.G && o.B == f.B);
    }
  EXPECT_GT(kept, 2000);
  EXPECT_GT(framedPixels, 1000);

  // A copy of the layer, no selection: "Contour progressif..." selects the
  // layer first.
  form.MenuCalqueDupliquerClick();
  ASSERT_EQ(d.CurrentLayerIndex, 1);
  form.HideSelection();
  const int before = history.Count();
  const TBitmap copied = CopyOfBitmap(d.Layers[1].Image);
  Choose(form, "MenuFiltreProgressif");
  ASSERT_TRUE(ProgCtrForm && ProgCtrForm->isVisible());
  EXPECT_TRUE(doc->Selection->Visible()) << "the layer was selected first";
  ProgCtrForm->SpinEdit2->SetValue(8);
  ProgCtrForm->BOk->click();
  ASSERT_EQ(history.Count(), before + 1);
  const TBitmap& layer = d.Layers[1].Image;
  // Darker toward the layer's edge (black, blurred), the middle as it was.
  int darker = 0;
  for (int y = 10; y < 62; ++y) {
    const TPixel24 o = test_bitmaps::Px(copied, 0, y), c = test_bitmaps::Px(layer, 0, y);
    darker += int(c.R) + c.G + c.B < int(o.R) + o.G + o.B;
  }
  EXPECT_GT(darker, 45);
  EXPECT_EQ(std::memcmp(layer.ScanLine(36) + 3 * 40, copied.ScanLine(36) + 3 * 40, 3 * 16), 0);

  // "Carreaux..." on an ellipse of the copy.
  doc->Selection->SetShape(ssEllipse);
  doc->Selection->SetSelRect(ellipse);
  doc->Selection->Show();
  const TBitmap contoured = CopyOfBitmap(layer);
  Choose(form, "MenuFiltreCarreaux");
  ASSERT_TRUE(TilesForm && TilesForm->isVisible());
  TilesForm->BOk->click();
  ASSERT_EQ(history.Count(), before + 2);
  EXPECT_EQ(std::memcmp(layer.ScanLine(2), contoured.ScanLine(2), 3 * 96), 0) << "far outside the ellipse";
  form.Undo();
  ExpectSameBytes(layer, contoured);
  CloseDocuments();
}

}  // namespace
