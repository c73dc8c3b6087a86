// The new-image dialog: the preset sizes in centimetres and inches, unit
// changes, typing after a preset, the transparent choice, the empty-field
// and oversized-picture refusals that leave the dialog open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "dialogs/files/New.h"
#include "dialogs/files/SaveOp.h"
#include "platform/core/Texts.h"
#include <QGroupBox>
#include <QLabel>
#include <QSlider>

namespace {

TEST(NewSizes, UnitConversionRoundsHalvesToEven) {
  EXPECT_EQ(NewUnitToPixels(21, nuCm, 200), 1654);
  EXPECT_EQ(NewUnitToPixels(29.7, nuCm, 200), 2339);
  EXPECT_EQ(NewUnitToPixels(15, nuCm, 300), 1772);
  EXPECT_EQ(NewUnitToPixels(10, nuCm, 300), 1181);
  EXPECT_EQ(NewUnitToPixels(2.5, nuPixels, 72), 2);
  EXPECT_EQ(NewUnitToPixels(0.5, nuInches, 7), 4);  // 3.5
  EXPECT_NEAR(NewPixelsToUnit(800, nuCm, 72), 28.222, 0.001);
  EXPECT_NEAR(NewPixelsToUnit(720, nuInches, 72), 10, 1e-9);
  EXPECT_EQ(NewSizePresets().size(), 17u);
}

// Each test gets a fresh form whose callbacks fill two lists. A click on BOk is then judged by
// which list grew: messages for a refusal, accepted for a finished request.
class NewFormTest : public ::testing::Test {
 protected:
  TNewForm form;
  std::vector<std::string> messages;
  std::vector<TNewImageRequest> accepted;
  void SetUp() override {
    form.OnMessage = [this](const std::string& m) { messages.push_back(m); };
    form.OnAccepted = [this](const TNewImageRequest& r) { accepted.push_back(r); };
    // Leaves the string as it came, like a user who picks no pattern; the CBMotif check below
    // depends on this.
    form.OnSelectPattern = [](std::string&) {};
  }
  // Gives the list row with this caption, or -1 when there is none. Captions are UTF-8 because
  // some carry accents.
  int Preset(const char* Caption) { return form.LstTaille->findText(QString::fromUtf8(Caption)); }
};

// Both print units must give the same pixels. A4 is 29.7 cm, which gives 2339 at 200 dpi; an inch
// height cut to 11.69 would give 2338, so the inch values need more than two decimals.
TEST_F(NewFormTest, PresetsInEitherPrintUnit) {
  struct TCase {
    const char* Item;
    int PrintUnit, W, H, Unit;
    double Dpi;
  } cases[] = {
      {"A4 - Portrait", 0, 1654, 2339, nuCm, 200},   {"Photo", 0, 1772, 1181, nuCm, 300},
      {"A4 - Portrait", 1, 1654, 2339, nuInches, 200}, {"Photo", 1, 1772, 1181, nuInches, 300},
      {"640 x 480 pixels", 0, 640, 480, nuPixels, 72}, {"DVD - PAL/SECAM (720x576)", 0, 720, 576, nuPixels, 72},
      {"Carte postale", 0, 1748, 1287, nuCm, 300},
  };
  for (const TCase& c : cases) {
    form.PrintUnit = c.PrintUnit;
    // Qt signals a combo box change only when the index really changes, so going back to row 0
    // first makes each case fire whatever the order of the table.
    form.LstTaille->setCurrentIndex(0);
    const int index = Preset(c.Item);
    // Row 0 is the custom entry and -1 means not found, so a real preset lies above 0.
    ASSERT_GT(index, 0) << c.Item;
    form.LstTaille->setCurrentIndex(index);
    EXPECT_EQ(form.NewWidthPixels(), c.W) << c.Item << " " << c.PrintUnit;
    EXPECT_EQ(form.NewHeightPixels(), c.H) << c.Item << " " << c.PrintUnit;
    EXPECT_EQ(form.Unit(), c.Unit) << c.Item;
    EXPECT_DOUBLE_EQ(form.ResolutionDpi(), c.Dpi);
    // EdiLargeur holds pixels even when the chosen unit is centimetres or inches.
    EXPECT_EQ(form.EdiLargeur->text().toInt(), c.W);
    // The preset stays chosen while its values are written.
    EXPECT_EQ(form.LstTaille->currentIndex(), index);
  }
}

TEST_F(NewFormTest, UnitsTypingAndResolution) {
  form.LstTaille->setCurrentIndex(Preset("800 x 600 pixels"));
  form.CmbUnit->setCurrentIndex(nuCm);
  // 800 pixels at 72 dpi are 28.222 cm, shown with two decimals and the locale's own decimal sign.
  EXPECT_EQ(form.EdiL->text(), QString::fromUtf8("28,22").replace(',', QLocale().decimalPoint()));
  // The width survives the rounded field: 28.22 / 2.54 * 72 = 799.94, which is 800 again.
  EXPECT_EQ(form.NewWidthPixels(), 800);
  // Typing goes back to "<Personnalisé>".
  form.EdiL->setText(QStringLiteral("10"));
  EXPECT_EQ(form.LstTaille->currentIndex(), 0);
  EXPECT_EQ(form.EdiLargeur->text(), QStringLiteral("283"));  // 10 cm at 72 dpi
  // pixels/cm: the same resolution written per centimetre.
  form.CmbRes->setCurrentIndex(1);
  // 72 / 2.54 = 28.35 pixels per centimetre. The field's rounding carries over into the resolution
  // read back, hence the wider tolerance on the next line.
  EXPECT_NEAR(form.EdiRes->Value(), 72 / 2.54, 0.01);
  EXPECT_NEAR(form.ResolutionDpi(), 72, 0.02);
}

TEST_F(NewFormTest, TransparencyAndTheRequestMade) {
  form.CBTransp->setChecked(true);
  EXPECT_FALSE(form.ColorEdit->isEnabled());
  EXPECT_FALSE(form.CBMotif->isEnabled());
  form.CBTransp->setChecked(false);
  EXPECT_TRUE(form.ColorEdit->isEnabled());
  // No pattern chosen: the box unchecks itself.
  form.CBMotif->setChecked(true);
  EXPECT_FALSE(form.CBMotif->isChecked());

  // The form has to be visible first, or the later check that BOk closed it would pass without
  // proving anything.
  form.show();
  form.LstTaille->setCurrentIndex(Preset("1024 x 768 pixels"));
  // The low byte of a TColor is red, so this is pure red. In the bitmap's rows that byte comes
  // third.
  form.ColorEdit->SetColor(0x0000FF);
  form.BOk->click();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(accepted[0].Width, 1024);
  EXPECT_EQ(accepted[0].Background, TColor(0x0000FF));
  const TBitmap b = RenderNewImage(accepted[0]);
  EXPECT_EQ(b.Height(), 768);
  EXPECT_EQ(b.ScanLine(5)[2], 0xFF);  // red in B, G, R order
  TNewImageRequest clear = accepted[0];
  clear.Transparent = true;
  // Byte 0 is blue, which the red background would leave at 0. 0xFF therefore shows that
  // Transparent overrides the colour still held in the request.
  EXPECT_EQ(RenderNewImage(clear).ScanLine(5)[0], 0xFF);  // white under the mask
}

TEST_F(NewFormTest, EmptyFieldsAndOversizedPicturesAreRefusedWithTheDialogOpen) {
  form.show();
  form.EdiH->setText(QString());
  form.BOk->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Renseignez tous les champs avant de continuer !");
  EXPECT_TRUE(form.isVisible());
  // Each side is within the 60000 limit, so it is the whole picture, 3.6 thousand million pixels,
  // that is refused. The message quotes the size asked for.
  form.EdiL->setText(QStringLiteral("60000"));
  form.EdiH->setText(QStringLiteral("60000"));
  form.BOk->click();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("60000 x 60000"), std::string::npos);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(accepted.empty());
  // Sizes are clamped to 1 .. 60000.
  form.EdiL->setText(QStringLiteral("0"));
  form.EdiH->setText(QStringLiteral("5"));
  // The third click succeeds on the same form, so the two refusals left it usable. The 0 is raised
  // to 1 without a message.
  form.BOk->click();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].Width, 1);
}

}  // namespace

namespace {

// With a language library loaded the new-image and save-options dialogs
// take its words; the preset sizes stay where they were.
TEST(TranslatedFileDialogs, TakeTheLibrarysTexts) {
  // These texts are global, so they are set before either form is built and put back at the end;
  // other tests look presets up by their French captions.
  GetTrBtnOk = "OK";
  GetTrLblPortrait = "Portrait (en)";
  GetTrLblPixels = "px";
  GetTrLblInch = "inch";
  GetTrLblCustomSize = "<Custom>";
  GetTrLblNewSize = "new size";
  GetTrFmtCompress = "Quality: %d";
  GetTrLblFilterType = "filter";
  GetTrLblNone = "none";
  TranslationLoaded = true;
  {
    TNewForm n;
    EXPECT_EQ(n.BOk->text().toStdString(), "OK");
    EXPECT_EQ(n.LstTaille->itemText(0).toStdString(), "<Custom>");
    EXPECT_EQ(n.LstTaille->itemText(1).toStdString(), "640 x 480 px");
    const int a4 = n.LstTaille->findText(QStringLiteral("A4 - Portrait (en)"));
    ASSERT_GT(a4, 0);
    n.LstTaille->setCurrentIndex(a4);
    // Only the caption is translated: the row still means 21 cm at 200 dpi.
    EXPECT_EQ(n.NewWidthPixels(), 1654);
    EXPECT_EQ(n.CmbRes->itemText(0).toStdString(), "px/inch");
    // The group title is made from "new size": first letter raised, one space added at each end.
    EXPECT_EQ(n.findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->title().toStdString(), " New size ");
  }
  {
    TSaveOpForm s;
    EXPECT_EQ(s.BOk->text().toStdString(), "OK");
    // rfind from position 0 tests for a beginning, which leaves the number put in place of %d
    // free.
    EXPECT_EQ(s.LblN->text().toStdString().rfind("Quality: ", 0), 0u);
    EXPECT_EQ(s.RBFiltres->title().toStdString(), " Filter ");
    EXPECT_EQ(s.RBFiltres->Items().value(0).toStdString(), "none");
    EXPECT_EQ(s.RBFiltres->ItemIndex(), 0);
  }
  ResetTextsForTesting();
  TranslationLoaded = false;
}

}  // namespace
