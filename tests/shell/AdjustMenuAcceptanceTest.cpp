// A user's session with the Adjust menu on the real window: a photo made by
// Pillow, "Luminosité (+)" taken back by "Luminosité (-)", "Histogramme..."
// with its white thumb dragged and the black point picked on the image
// (checked against a numpy reference of the levels), "Balance des
// couleurs..." and Edition > Répéter, "Variation de teinte..." inside an
// ellipse, and the work saved as PNG for Pillow to read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/MySlider.h"
#include "dialogs/adjust/Histog.h"
#include "dialogs/adjust/RVB.h"
#include "dialogs/adjust/Variante.h"
#include "dialogs/base/FiltreN.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/ColorUtils.h"
#include "pixel/PixelFilters.h"
#include "pixel/TestBitmaps.h"
#include "shell/MainForm.h"

namespace {


void WriteRaw(const std::string& Path, const TBitmap& B) {
  std::ofstream f(Path, std::ios::binary);
  for (int y = 0; y < B.Height(); ++y) f.write(reinterpret_cast<const char*>(B.ScanLine(y)), 3 * B.Width());
}

std::vector<char> ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

// The levels transfer written again from its description: the input range
// widened to 3 levels when narrower, then Trunc(((i - lo) / (hi - lo))^(1 /
// g) (out hi - out lo) + out lo), clamped to the output range, OutLow at
// and below lo; the same table on the three channels.
constexpr const char* kLevelsScript = R"(import sys, math
import numpy as np
src, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
lo, hi, g, olo, ohi = int(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7]), int(sys.argv[8]), int(sys.argv[9])
if hi - lo <= 3:
    if lo < 128: hi = lo + 3
    else: lo = hi - 3
t = []
for i in range(256):
    if i <= lo:
        t.append(olo)
        continue
    v = math.trunc(math.pow((i - lo) / (hi - lo), 1 / g) * (ohi - olo) + olo)
    t.append(olo if v < olo else ohi if v > ohi else v)
img = np.fromfile(src, dtype=np.uint8).reshape(h, w, 3)
np.array(t, dtype=np.uint8)[img].tofile(out)
)";

TEST(AdjustMenuAcceptance, ASessionOfAdjustmentsSavedAndReadBackByPillow) {
  if (!HavePythonModules("PIL, numpy")) GTEST_SKIP() << "Pillow and numpy for /usr/bin/python3 are not installed";
  constexpr int W = 64, H = 48;
  TProgramFolder program;
  const std::string photo = program.path + "photo.png";
  const std::string script = program.path + "make.py";
  // Mid tones with a dark pixel at (3, 3) whose brightest channel is 30.
  std::ofstream(script) << "from PIL import Image\nimport random\nrandom.seed(46)\n"
                           "im = Image.new('RGB', (64, 48))\n"
                           "im.putdata([(60 + random.randrange(150), 40 + (x * 3) % 180, 50 + (y * 4) % 170) "
                           "for y in range(48) for x in range(64)])\n"
                           "for x in range(2, 5):\n"
                           "    for y in range(2, 5): im.putpixel((x, y), (20, 30, 10))\n"
                           "im.save('"
                        << photo << "')\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
  TMainForm form{{QStringLiteral("-noplugins")}};
  TNewImgForm* doc = OpenPhotoWhole(form, photo);
  ASSERT_NE(doc, nullptr);
  TLayeredDocument& d = doc->Image->Document();
  TUndoList& history = *doc->UndoList;
  const TBitmap opened = CopyOfBitmap(d.Layers[0].Image);

  // A quick step and its opposite: the photo back, no step left.
  form.UpdateCommands();
  QAction* plus = form.findChild<QAction*>(QStringLiteral("BtnLumPlus"));
  QAction* minus = form.findChild<QAction*>(QStringLiteral("BtnLumMoins"));
  ASSERT_TRUE(plus && minus);
  EXPECT_EQ(plus->toolTip().toStdString(), "Luminosité (+)");
  plus->trigger();
  ASSERT_EQ(history.Count(), 1);
  minus->trigger();
  EXPECT_EQ(history.Count(), 0);
  ExpectSameBytes(d.Layers[0].Image, opened);

  // The histogram: the black point picked on the image with the first
  // pipette (from the picture as it shows), then the input white thumb
  // dragged.
  ChooseMenuItem(form, form.MenuReglage, "MenuReglageHistog");
  ASSERT_TRUE(HistogForm && HistogForm->isVisible());
  TMySlider* in = HistogForm->SliderIn;
  ASSERT_TRUE(HistogForm->SB1->isChecked());
  ClickOnView(*doc, TPoint{3, 3});
  SettlePreviews();
  EXPECT_EQ(in->GetThumbValue(0), 30) << "the brightest channel of the picked pixel";
  const QPoint from = in->ThumbPoint(2), to(in->PositionOfValue(220), from.y());
  QTest::mousePress(in, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(in, to);
  QTest::mouseRelease(in, Qt::LeftButton, Qt::NoModifier, to);
  SettlePreviews();
  const int white = in->GetThumbValue(2);
  ASSERT_LT(white, 255);
  HistogForm->BOk->click();
  SettlePreviews();
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.Current()->Caption, "Histogramme");
  const std::string raw = program.path + "opened.raw", ref = program.path + "levels.raw";
  WriteRaw(raw, opened);
  std::ofstream(script) << kLevelsScript;
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + raw + " 64 48 " + ref + " 30 " +
                         std::to_string(white) + " 1.0 0 255")
                            .c_str()),
            0);
  const std::vector<char> levels = ReadAll(ref);
  ASSERT_EQ(levels.size(), size_t(W * H * 3));
  for (int y = 0; y < H; ++y)
    ASSERT_EQ(std::memcmp(d.Layers[0].Image.ScanLine(y), &levels[size_t(3 * W * y)], 3 * W), 0) << "row " << y;

  // Colour balance, red +30, then once more by Edition > Répéter.
  TBitmap expected = CopyOfBitmap(d.Layers[0].Image);
  ChooseMenuItem(form, form.MenuReglage, "MenuReglageRVB");
  ASSERT_TRUE(RVBForm && RVBForm->isVisible());
  RVBForm->TBRouge->setValue(30);
  RVBForm->SliderReleased();
  RVBForm->BOk->click();
  SettlePreviews();
  ASSERT_EQ(history.Count(), 2);
  ChooseMenuItem(form, form.MenuEdition, "MenuEditionRepeter");
  SettlePreviews();
  ASSERT_EQ(history.Count(), 3);
  ChannelBrightnessRect24(expected, 30, 0, 0, TRect{0, 0, W, H});
  ChannelBrightnessRect24(expected, 30, 0, 0, TRect{0, 0, W, H});
  ExpectSameBytes(d.Layers[0].Image, expected);

  // The hue variation inside an ellipse: the corners keep their colours,
  // the middle is tinted as the whole layer would be.
  doc->Selection->SetShape(ssEllipse);
  doc->Selection->SetSelRect(TRect{8, 6, 56, 42});
  doc->Selection->Show();
  const TBitmap balanced = CopyOfBitmap(d.Layers[0].Image);
  ChooseMenuItem(form, form.MenuReglage, "MenuReglageVariante");
  ASSERT_TRUE(VarianteForm && VarianteForm->isVisible());
  EXPECT_EQ(history.Count(), 3) << "nothing is pushed before OK";
  VarianteForm->TBN->setValue(200);
  VarianteForm->RB1->click();
  VarianteForm->BOk->click();
  ASSERT_EQ(history.Count(), 4);
  EXPECT_EQ(history.Current()->Caption, "Variation de teinte");
  TBitmap tinted = CopyOfBitmap(balanced);
  HueVariationRect24(tinted, HSVToColor(200, 255, 255), true, TRect{0, 0, W, H});
  for (const TPoint p : {TPoint{0, 0}, TPoint{63, 0}, TPoint{0, 47}, TPoint{63, 47}}) {
    const TPixel24 a = test_bitmaps::Px(d.Layers[0].Image, p.X, p.Y), b = test_bitmaps::Px(balanced, p.X, p.Y);
    EXPECT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B) << p.X << "," << p.Y;
  }
  for (const TPoint p : {TPoint{32, 24}, TPoint{20, 20}, TPoint{44, 30}}) {
    const TPixel24 a = test_bitmaps::Px(d.Layers[0].Image, p.X, p.Y), b = test_bitmaps::Px(tinted, p.X, p.Y);
    EXPECT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B) << p.X << "," << p.Y;
  }
  const TBitmap finished = CopyOfBitmap(d.Layers[0].Image);

  const std::string saved = program.path + "adjusted.png";
  ASSERT_EQ(form.SaveDocument(saved, "", false, false), 1);
  const std::string rgb = saved + ".rgb";
  std::ofstream(script) << "from PIL import Image\nopen('" << rgb << "', 'wb').write(Image.open('" << saved
                        << "').convert('RGB').tobytes())\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
  const std::vector<char> back = ReadAll(rgb);
  ASSERT_EQ(back.size(), size_t(W * H * 3));
  int differences = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const TPixel24 p = test_bitmaps::Px(finished, x, y);
      const char* q = &back[size_t(3 * (y * W + x))];
      differences += uint8_t(q[0]) != p.R || uint8_t(q[1]) != p.G || uint8_t(q[2]) != p.B;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_TRUE(program.ui.Messages.empty());
  CloseDocuments();
}

}  // namespace
