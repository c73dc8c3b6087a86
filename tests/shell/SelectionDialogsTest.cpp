// The selection dialogs on a real main window, offscreen: "Paramétrage
// manuel" in its three modes, "Contracter..." / "Dilater..." and "Frange...",
// driven through their controls; then one session of the whole menu as a
// user runs it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/selection/OptSel.h"
#include "dialogs/selection/SelFrange.h"
#include "dialogs/selection/SelParams.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

// In Qt, setText raises textChanged but not textEdited, so the dialogs' live updates are reached
// here only through the former.
void Type(QLineEdit* Edit, const QString& Text) {
  Edit->selectAll();
  Edit->setText(Text);
}

// Gives one flag per pixel, row by row. A pixel counts as selected when the first byte of its mask
// pixel is 0, that is, black. No mask at all, or a spot outside it, counts as not selected.
std::vector<bool> SelectedPixels(int W, int H) {
  std::vector<bool> out(size_t(W) * H, false);
  auto mask = DocumentSelectionMask(false, false);
  if (!mask) return out;
  for (int y = 0; y < H && y < mask->Height(); ++y)
    for (int x = 0; x < W && x < mask->Width(); ++x) out[size_t(y) * W + x] = mask->ScanLine(y)[3 * x] == 0;
  return out;
}

// Answers every box of the program with OK and keeps its count.
struct TBoxes {
  int Count = 0;
  TMessageBoxRunner previous;
  // Answers without showing anything, so no box can block the test. The runner holds this object's
  // address, which is why the destructor must put the previous one back.
  TBoxes() {
    previous = SetMessageBoxRunner([this](TMsgDlgForm&) {
      ++Count;
      return mrOk;
    });
  }
  ~TBoxes() { SetMessageBoxRunner(previous); }
};

class SelectionDialogs : public ::testing::Test {
 protected:
  TPictureWindow window{PlainPicture(800, 600, Qt::white)};
  // These references point into window, which must therefore stay declared ahead of them.
  TMainForm& form = window.form;
  TNewImgForm* doc = window.doc;
  TFakeUiServices& ui = window.program.ui;
  void SetUp() override {
    ASSERT_NE(doc, nullptr);
    form.SetColorCount(16777216);
    // Pins the resolution so that the centimetre and inch values in the tests can be worked out by
    // hand.
    doc->Image->Document().ResolutionX = 72;
  }
  TSelectionControl& Sel() { return *doc->Selection; }
  // Right and bottom lie just outside the rectangle: {10, 20, 210, 120} is 200 wide and 100 high.
  // Shape, inversion and rectangle are all set anew, so nothing is left over from an earlier
  // selection.
  void SelectRect(const TRect& R) {
    form.HideSelection();
    form.SetSelectionShape(ssRect, false, 1);
    Sel().SetSelRect(R);
    Sel().SetInverted(false);
    form.ShowSelection();
  }
  // The mode is set before the dialog is shown, which is when its fields are expected to fit that
  // mode. show() returns at once, so tests drive the open dialog directly. The form is made once,
  // and a reference from an earlier call stays good.
  TSelParamsForm& Params(int Mode) {
    CreateFormOnce(form.SelParamsForm);
    form.SelParamsForm->Mode = Mode;
    form.SelParamsForm->show();
    return *form.SelParamsForm;
  }
};

TEST_F(SelectionDialogs, ManualPlacementOfTheSelection) {
  SelectRect(TRect{10, 20, 210, 120});
  TSelParamsForm& f = Params(smpSelection);
  EXPECT_TRUE(f.RBPos1->isChecked());  // a shown selection: typed position
  EXPECT_EQ(f.EdiX->text(), "10");
  EXPECT_EQ(f.EdiL->text(), "200");
  EXPECT_EQ(f.EdiH->text(), "100");
  EXPECT_TRUE(f.CBProportions->isChecked());
  // Proportions kept while typing: 200 x 100, width 300 gives 150.
  Type(f.EdiL, "300");
  EXPECT_EQ(f.EdiH->text(), "150");
  // Units: 300 pixels at 72 dpi show 10.58 cm and come back as 300.
  f.CmbUnit->setCurrentIndex(suCm);
  EXPECT_EQ(f.EdiL->text().toStdString(), "10.58");
  f.CmbUnit->setCurrentIndex(suPercent);
  EXPECT_EQ(f.EdiL->text().toStdString(), "37.50");  // 300 of 800
  f.CmbUnit->setCurrentIndex(suPixels);
  // The rounded text "10.58" alone would give 299.9 pixels, so coming back through centimetres and
  // percent must not lose the whole number.
  EXPECT_EQ(f.EdiL->text(), "300");
  f.CBProportions->setChecked(false);
  f.EdiForme->setCurrentIndex(1);  // "Ellipse"
  f.CBInverser->setChecked(true);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_FALSE(f.isVisible());
  // The typed corner stays and the size is added: 10 + 300 = 310 and 20 + 150 = 170. The height is
  // the one worked out from the ratio before the box was cleared.
  EXPECT_EQ(Sel().SelRect(), (TRect{10, 20, 310, 170}));
  EXPECT_EQ(Sel().Shape(), ssEllipse);
  EXPECT_TRUE(Sel().Inverted());
  EXPECT_TRUE(Sel().Visible());
}

TEST_F(SelectionDialogs, AnchorsPercentAndEmptyFields) {
  form.HideSelection();
  TSelParamsForm& f = Params(smpSelection);
  EXPECT_TRUE(f.RBPos2->isChecked());  // hidden selection: "Automatique"
  EXPECT_FALSE(f.EdiX->isEnabled());
  // The nine buttons run row by row from 0 at the top left, with 4 in the centre and 8 at the
  // bottom right. A 100 x 100 target then starts at 800 - 100 = 700 and 600 - 100 = 500.
  QTest::mouseClick(f.TB[8], Qt::LeftButton);  // bottom-right
  EXPECT_EQ(f.Anchor, 8);
  Type(f.EdiL, "100");
  Type(f.EdiH, "100");
  EXPECT_EQ(f.TargetRect(), (TRect{700, 500, 800, 600}));
  f.CmbUnit->setCurrentIndex(suPercent);
  Type(f.EdiL, "50");
  Type(f.EdiH, "50");
  QTest::mouseClick(f.TB[4], Qt::LeftButton);
  // Percent is taken per axis: half of 800 is 400 and half of 600 is 300. Centred, the margins are
  // (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150.
  EXPECT_EQ(f.TargetRect(), (TRect{200, 150, 600, 450}));
  // An empty field: the warning, and the dialog stays.
  TBoxes boxes;
  Type(f.EdiH, "");
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(boxes.Count, 1);
  EXPECT_TRUE(f.isVisible());
  f.CmbUnit->setCurrentIndex(suPixels);
  f.close();
}

TEST_F(SelectionDialogs, NoRatioFromAZeroHeightAndNoResolution) {
  doc->Image->Document().ResolutionX = 0;  // none: 72 dots per inch
  form.HideSelection();
  TSelParamsForm& f = Params(smpSelection);
  // Sets the ratio directly to the value a zero height would leave. With the box checked, typing a
  // width must then leave the height alone, since zero can't give a usable one.
  f.AspectRatio = 0;
  f.CBProportions->setChecked(true);
  Type(f.EdiH, "77");
  Type(f.EdiL, "123");  // writes nothing into the other field
  EXPECT_EQ(f.EdiH->text(), "77");
  f.CmbUnit->setCurrentIndex(suInches);
  EXPECT_EQ(f.EdiL->text().toStdString(), "1.71");  // 123 / 72
  f.CmbUnit->setCurrentIndex(suPixels);
  f.close();
}

TEST_F(SelectionDialogs, LayerModeMovesOrResizesWithTheRightUndo) {
  TBitmap image;
  NewBitmap24(image, 100, 50, clRed);
  AddImageLayer("#1", image, nullptr, 10, 10);
  TLayeredDocument& d = doc->Image->Document();
  // The reference is kept across both OK clicks, so moving and resizing have to change this layer
  // in place and not swap it for another.
  TLayerItem& layer = *d.CurrentLayer();
  form.HideSelection();
  TUndoList& undo = *form.ActiveUndoList();
  const int before = undo.Count();

  TSelParamsForm& f = Params(smpLayer);
  EXPECT_FALSE(f.GroupBox3->isVisible());
  EXPECT_FALSE(f.GroupBox4->isVisible());
  EXPECT_TRUE(f.CBProportions->isChecked());
  QTest::mouseClick(f.TB[0], Qt::LeftButton);  // top-left, size unchanged
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(layer.Offset, (TPoint{0, 0}));
  ASSERT_EQ(undo.Count(), before + 1);
  // A move alone is recorded as kind 11, a change of size further down as kind 2. Each OK adds
  // exactly one undo item.
  EXPECT_EQ(undo.Current()->GetParam(upUndoKind), 11);

  Params(smpLayer);
  Type(f.EdiL, "200");  // proportions: 100
  EXPECT_EQ(f.EdiH->text(), "100");
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(layer.Image.Width(), 200);
  EXPECT_EQ(layer.Image.Height(), 100);
  ASSERT_EQ(undo.Count(), before + 2);
  EXPECT_EQ(undo.Current()->GetParam(upUndoKind), 2);

  // A text layer's size is not typed.
  layer.Kind = lkText;
  Params(smpLayer);
  EXPECT_FALSE(f.GroupBox2->isEnabled());
  f.close();
  // The layer holds only a picture, so its kind is put back before anything else treats it as
  // text.
  layer.Kind = lkBitmap;
}

TEST_F(SelectionDialogs, NewBlankLayerAndTheSizeCap) {
  TLayeredDocument& d = doc->Image->Document();
  DialogParamsSwitch = true;
  TSelParamsForm& f = Params(smpNewLayer);
  EXPECT_TRUE(f.GroupBox4->isVisible());
  EXPECT_EQ(f.PlacementMode, dpPicksColors);
  f.CBTransp->setChecked(true);
  EXPECT_FALSE(f.ColorEdit->isEnabled());
  EXPECT_FALSE(f.CBOptions->isEnabled());
  Type(f.EdiL, "40");
  Type(f.EdiH, "30");
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  ASSERT_EQ(d.Layers.Count(), 2);
  const TLayerItem& made = *d.CurrentLayer();
  EXPECT_EQ(made.Image.Width(), 40);
  // The mask must exist and be white throughout: 255 means transparent here, the opposite of the
  // black that marks a selected pixel in a selection mask.
  ASSERT_FALSE(made.Mask.Empty());
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(made.Mask.ScanLine(y)[3 * x], 255);  // all transparent
  EXPECT_EQ(form.ActiveUndoList()->Current()->GetParam(upUndoKind), 17);

  // Only the new layer's group is remembered, and only in this mode.
  EXPECT_TRUE(f.ShouldStoreControl(f.CBTransp));
  EXPECT_TRUE(f.ShouldStoreControl(f.ColorEdit));
  EXPECT_FALSE(f.ShouldStoreControl(f.EdiL));
  EXPECT_FALSE(f.ShouldStoreControl(f.CmbUnit));

  // Far beyond the bitmap cap: refused before any undo item, dialog kept.
  const int items = form.ActiveUndoList()->Count();
  Params(smpNewLayer);
  f.CmbUnit->setCurrentIndex(suPercent);  // 5000 % of 800 x 600
  // 5000 percent asks for 40000 x 30000 pixels, about 3.6 GB at three bytes each. The unchanged
  // undo and layer counts below show that the refusal leaves the document as it was.
  Type(f.EdiL, "5000");
  Type(f.EdiH, "5000");
  {
    TBoxes boxes;
    QTest::mouseClick(f.BOk, Qt::LeftButton);
    EXPECT_EQ(boxes.Count, 1);
  }
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(form.ActiveUndoList()->Count(), items);
  EXPECT_EQ(d.Layers.Count(), 2);
  f.CmbUnit->setCurrentIndex(suPixels);
  f.close();

  // Dialog memory off: no layer options, whatever the box said.
  DialogParamsSwitch = false;
  Params(smpNewLayer);
  EXPECT_FALSE(f.CBOptions->isChecked());
  EXPECT_FALSE(f.CBOptions->isEnabled());
  f.close();
}

TEST_F(SelectionDialogs, ContractAndDilateShowTheirRectangle) {
  SelectRect(TRect{0, 0, 100, 50});
  form.MenuSelModifClick(true, form.findChild<QAction*>(QStringLiteral("MenuSelContracter")));
  TOptionSelForm& f = *form.OptionSelForm;
  EXPECT_EQ(f.windowTitle(), "Contracter");  // the plain caption
  f.TBN->setValue(10);
  // The label names the last pixel inside, so the rectangle {10, 10, 90, 40} reads 10:10 to 89:39,
  // while the size is still 80 x 30.
  EXPECT_EQ(f.LblInfos->text().toStdString(), "10:10 => 89:39 (L=80  H=30)");
  EXPECT_EQ(f.LblEpaisseur->text().toStdString(), "Largeur : 10");
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(Sel().SelRect(), (TRect{10, 10, 90, 40}));

  // Dilate keeps its own width.
  form.MenuSelModifClick(false, form.findChild<QAction*>(QStringLiteral("MenuSelDilater")));
  f.TBN->setValue(3);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  // Grows the contracted rectangle by 3 on each side. The same form serves both commands, so the
  // two widths are checked separately below, and going back to contracting must bring 10 up again.
  EXPECT_EQ(Sel().SelRect(), (TRect{7, 7, 93, 43}));
  EXPECT_EQ(f.ContractWidth, 10);
  EXPECT_EQ(f.DilateWidth, 3);
  form.MenuSelModifClick(true, nullptr);
  EXPECT_EQ(f.TBN->value(), 10);
  f.close();

  // 25 or more from a 50-high selection: "?" and OK hides it.
  SelectRect(TRect{0, 0, 100, 50});
  form.MenuSelModifClick(true, nullptr);
  // 25 from the top and 25 from the bottom use up all 50 rows. The label can name no rectangle,
  // and OK hides the selection instead of leaving an empty one.
  f.TBN->setValue(25);
  EXPECT_EQ(f.LblInfos->text().toStdString(), "?");
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_FALSE(Sel().Visible());
}

TEST_F(SelectionDialogs, ContractingATracedSelectionToNothingHidesIt) {
  // A traced ring two pixels thick: its rectangle survives a contraction
  // by 3, its pixels do not.
  TBitmap mask;
  // White is outside the selection and black inside. The ring is 40 x 40 on the outside, so a
  // contraction by 3 still leaves a 34 x 34 rectangle although the band itself is gone.
  NewBitmap24(mask, 800, 600, clWhite);
  for (int y = 100; y < 140; ++y)
    for (int x = 100; x < 140; ++x)
      if (x < 102 || x >= 138 || y < 102 || y >= 138) {
        uint8_t* p = mask.ScanLine(y) + 3 * x;
        p[0] = p[1] = p[2] = 0;
      }
  TRect r;
  SetSelectionFromMask(mask, 0, r);
  form.ShowSelection();
  ASSERT_EQ(Sel().Shape(), ssBitmap);
  ASSERT_TRUE(Sel().Visible());
  form.MenuSelModifClick(true, nullptr);
  form.OptionSelForm->TBN->setValue(3);
  // The label goes by the rectangle and still shows a size. That nothing is left becomes clear
  // only from the pixels, so OK has to look at those before it hides the selection.
  EXPECT_NE(form.OptionSelForm->LblInfos->text().toStdString(), "?");
  QTest::mouseClick(form.OptionSelForm->BOk, Qt::LeftButton);
  EXPECT_FALSE(Sel().Visible());
}

// The two widths go to the dialog memory as "$Var0" (dilate) and "$Var1"
// (contract), read back within the trackbar's range.
struct TOpenOptionSel : TOptionSelForm {
  using TOptionSelForm::GetExtraValue;
  using TOptionSelForm::SetExtraValue;
};

TEST(SelectionDialogMemory, TwoWidthsKeptApart) {
  TOpenOptionSel f;
  f.DilateWidth = 7;
  f.ContractWidth = 12;
  QString v;
  f.GetExtraValue(0, v);
  EXPECT_EQ(v, "7");
  f.GetExtraValue(1, v);
  EXPECT_EQ(v, "12");
  // Index 0 is the dilate width and 1 the contract width. A number out of range is pulled to the
  // limit, 99 to 51, while text that isn't a number gives the default 10 and not the earlier 12.
  f.SetExtraValue(0, QStringLiteral("99"));
  f.SetExtraValue(1, QStringLiteral("x"));
  EXPECT_EQ(f.DilateWidth, 51);
  EXPECT_EQ(f.ContractWidth, 10);
  // One trackbar serves both widths, so storing its position as well would mix them up.
  EXPECT_FALSE(f.ShouldStoreControl(f.TBN));
}

TEST_F(SelectionDialogs, FringeIsTheBandAlongTheOutline) {
  SelectRect(TRect{100, 100, 200, 160});
  form.MenuSelFrangeClick();
  TFrangeForm& f = *form.FrangeForm;
  EXPECT_EQ(f.TBN->value(), 5);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  ASSERT_TRUE(Sel().Visible());
  EXPECT_EQ(Sel().Shape(), ssBitmap);
  const std::vector<bool> got = SelectedPixels(800, 600);
  // The rectangle less the rectangle inset by 5.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      // Both tests leave out the far edge, as the rectangle does. Halfway down, x = 104 belongs to
      // the band and x = 105 no longer does. ASSERT stops at the first wrong pixel rather than
      // reporting up to 480000.
      const bool outer = x >= 100 && x < 200 && y >= 100 && y < 160;
      const bool inner = x >= 105 && x < 195 && y >= 105 && y < 155;
      ASSERT_EQ(got[size_t(y) * 800 + x], outer && !inner) << x << "," << y;
    }
}

// ---- One session of the menu ------------------------------------------------------

TEST(SelectionSession, TheMenuFromSelectAllToTheKeys) {
  TPictureWindow window{PlainPicture(300, 200, QColor(40, 90, 160)), "photo.png"};
  auto& [program, form, doc] = window;
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(form, *doc);
  TFakeImageFileUi files;
  // The program keeps the address of this local object, so it is set back to null at the end of
  // the test.
  SetImageFileUi(&files);
  form.SetColorCount(16777216);
  TSelectionControl& sel = *doc->Selection;
  TLayeredDocument& d = doc->Image->Document();
  const auto item = [&](const char* Name) {
    QAction* a = form.findChild<QAction*>(QString::fromLatin1(Name));
    EXPECT_NE(a, nullptr) << Name;
    return a;
  };

  item("MenuSelTout")->trigger();
  EXPECT_EQ(sel.SelRect(), (TRect{0, 0, 300, 200}));
  item("MenuSelEllipse")->trigger();
  EXPECT_EQ(sel.Shape(), ssEllipse);
  item("MenuSelAdapter0")->trigger();  // "Carré"
  // The square takes the shorter side, 200 of 300 x 200, and stays at the top left corner.
  EXPECT_EQ(sel.SelRect(), (TRect{0, 0, 200, 200}));

  item("MenuSelParams")->trigger();
  TSelParamsForm& params = *form.SelParamsForm;
  ASSERT_TRUE(params.isVisible());
  params.CBProportions->setChecked(false);
  Type(params.EdiX, "20");
  Type(params.EdiY, "30");
  Type(params.EdiL, "120");
  Type(params.EdiH, "100");
  QTest::mouseClick(params.BOk, Qt::LeftButton);
  EXPECT_EQ(sel.SelRect(), (TRect{20, 30, 140, 130}));
  EXPECT_EQ(sel.Shape(), ssEllipse);

  item("MenuSelContracter")->trigger();
  form.OptionSelForm->TBN->setValue(10);
  QTest::mouseClick(form.OptionSelForm->BOk, Qt::LeftButton);
  EXPECT_EQ(sel.SelRect(), (TRect{30, 40, 130, 120}));

  const std::string file = program.path + "oval.zrs";
  files.SaveAnswers = {file};
  item("MenuSelEnregistrer")->trigger();
  ASSERT_TRUE(fs::exists(file));

  item("MenuSelSelection")->trigger();  // "Masquer"
  EXPECT_FALSE(sel.Visible());
  // Changes the shape on purpose, so that the ellipse seen after loading can only have come from
  // the file.
  form.SetSelectionShape(ssRect, false, 1);
  files.OpenAnswers = {{file}};
  item("MenuSelCharger")->trigger();
  EXPECT_TRUE(sel.Visible());
  EXPECT_EQ(sel.Shape(), ssEllipse);
  EXPECT_EQ(sel.SelRect().Width(), 100);
  EXPECT_EQ(sel.SelRect().Height(), 80);
  // Only the size was checked after loading. The position is set here so that the new layer's
  // offset of 30, 40 further down is certain.
  sel.SetSelRect(TRect{30, 40, 130, 120});

  // A right click on the selection, then "Dupliquer".
  form.UpdateMouseMode();
  ASSERT_EQ(form.SelectionPopupMenu(), form.PopSel);
  QAction* duplicate = form.PopSel->findChild<QAction*>(QStringLiteral("PopSelDupliquer"));
  // Called directly, since no real menu opens in the test. The entry's enabled state is read only
  // after it.
  form.PopSelPopup();
  ASSERT_TRUE(duplicate->isEnabled());
  duplicate->trigger();
  ASSERT_EQ(d.Layers.Count(), 2);
  EXPECT_EQ(d.CurrentLayerIndex, 1);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{30, 40}));

  QTest::keyClick(doc, Qt::Key_F6);
  EXPECT_EQ(d.CurrentLayerIndex, 0);
  QTest::keyClick(doc, Qt::Key_Escape);
  EXPECT_FALSE(sel.Visible());
  SetImageFileUi(nullptr);
}

// With a language library loaded, the manual placement dialog takes every
// control's text from the table; without one it keeps its design texts.
TEST(SelectionDialogTexts, ManualPlacementTakesItsTextsFromTheTable) {
  // The texts are globals, so they are reset on both sides of the test. Declared first, this
  // object is destroyed last, after the windows, and it also works when a check ends the test
  // early.
  struct TReset {
    TReset() { ResetTextsForTesting(); }
    ~TReset() { ResetTextsForTesting(); }
  } reset;
  TPictureWindow window(PlainPicture(40, 30));
  {
    TSelParamsForm plain(&window.form);
    EXPECT_EQ(plain.GroupBox1->title(), QStringLiteral(" Position "));
    EXPECT_EQ(plain.CmbUnit->itemText(suPercent), QStringLiteral("% / image"));
    EXPECT_EQ(plain.BOk->text(), QStringLiteral("Ok"));
  }
  // The table is filled before the second dialog is built, because that dialog is never shown and
  // must take its texts while it is constructed.
  GetTrLblPosition = "Place";
  GetTrLblPct = "%";
  // The menu text is reused inside the unit list: the expected "% / picture" has lost the shortcut
  // mark and the capital letter.
  GetTrMnuImage = "&Picture";
  GetTrLblManual = "By hand";
  GetTrLblAspectRation = "Keep ratio";
  GetTrMnuSelEllipse = "Oval";
  GetTrMnuSelPolygon = "Polygon";
  GetTrLblLayerOptions = "Layer options";
  GetTrBtnOk = "OK!";
  TranslationLoaded = true;
  TSelParamsForm f(&window.form);
  const std::pair<QString, QString> want[] = {
      {f.GroupBox1->title(), QStringLiteral(" Place ")},
      {f.RBPos1->text(), QStringLiteral("By hand")},
      {f.CmbUnit->itemText(suPercent), QStringLiteral("% / picture")},
      {f.CBProportions->text(), QStringLiteral("Keep ratio")},
      {f.EdiForme->itemText(1), QStringLiteral("Oval")},
      {f.EdiForme->itemText(8), QStringLiteral("Polygon")},
      {f.EdiForme->itemText(9), QStringLiteral("Bitmap")},  // no text of its own
      {f.CBOptions->text(), QStringLiteral("Layer options")},
      {f.BOk->text(), QStringLiteral("OK!")}};
  for (const auto& [got, expected] : want) EXPECT_EQ(got, expected);
}

}  // namespace
