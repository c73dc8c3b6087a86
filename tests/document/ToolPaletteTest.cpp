// The tool palette: tool numbers, the enabling table, the temporary tools of
// Ctrl and Space, colours and swatches, the remembered values, docking, the
// option pages' brush outline and the layer page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>

#include "controls/MyBevel.h"
#include "controls/PrevNextBtn.h"
#include "controls/Spin2.h"
#include "controls/SpecialEdit.h"
#include "document/tools/BrushCombo.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "document/tools/ToolPaletteHost.h"
#include "document/view/CurEx.h"
#include "pixel/MainFormServices.h"
#include "platform/core/IniFile.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/InputState.h"

namespace fs = std::filesystem;

namespace {

// Exposes the palette's remembered values.
class TTestPalette : public TOutilsForm {
 public:
  using TOutilsForm::GetExtraValue;
  using TOutilsForm::SetExtraValue;
};

// A document whose facts and current layer the test sets; counts the undo
// steps the layer page asks for.
class TFakeDocument : public TToolPaletteDocument {
 public:
  // Registering in the constructor and putting the previous document back in the destructor lets
  // the fake nest. The fixture declares it before the palette, so it is in place before any
  // palette exists.
  TFakeDocument() : previous_(SetToolPaletteDocument(this)) {}
  ~TFakeDocument() override { SetToolPaletteDocument(previous_); }
  TToolDocumentFacts Facts;
  TLayerPageFacts Layer;
  bool HasLayer = true;
  int UndoSteps = 0;
  TToolDocumentFacts ToolFacts() const override { return Facts; }
  // Fills F even when it answers false; the answer alone says whether there is a current layer.
  bool CurrentLayerFacts(TLayerPageFacts& F) const override {
    F = Layer;
    return HasLayer;
  }
  // Only counts, while the setters below write straight into Layer, so a test can compare the
  // number of steps with the values that arrived.
  void PushLayerOptionsUndo() override { ++UndoSteps; }
  void SetLayerOpacity(int P) override { Layer.Opacity = P; }
  void SetLayerVisible(bool V) override { Layer.Visible = V; }
  void SetLayerLocked(bool L) override { Layer.Locked = L; }
  void SetLayerBlendMode(int M) override { Layer.BlendMode = M; }

 private:
  TToolPaletteDocument* previous_;
};

// Sets the four facts the drawing tools need. The other fields keep their defaults, so a test
// switches off just the fact it is about.
TToolDocumentFacts AllFacts() {
  TToolDocumentFacts f;
  f.ImageOpen = f.TrueColour = f.LayerPaintable = f.BackgroundWithoutKey = true;
  return f;
}

class ToolPaletteTest : public ::testing::Test {
 protected:
  // The folder carries the test's name and is emptied first, so nothing left by an earlier run can
  // be read. The facts must be set before UpdateToolStates, which takes them from the registered
  // document.
  void SetUp() override {
    folder_ = fs::path(BRW_TEST_OUTPUT_DIR) / "palette" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    SetBrushesFolder(folder_);
    doc.Facts = AllFacts();
    palette = std::make_unique<TTestPalette>();
    palette->UpdateToolStates();
  }
  // The palette goes while its document is still registered. Brush folder, stroke flag and pattern
  // are program-wide, so they are put back here even when a test stopped early; otherwise the next
  // test would start with them.
  void TearDown() override {
    palette.reset();
    SetBrushesFolder({});
    SetStrokeInProgress(false);
    GlobalPattern().Image.Clear();
  }
  fs::path folder_;
  TFakeDocument doc;
  std::unique_ptr<TTestPalette> palette;
};

}  // namespace

TEST_F(ToolPaletteTest, SelectToolNumbersAndDisabledButtons) {
  // The main window's keys K..Z give 1..16 and 0 gives 17; numbers without
  // a visible tool select the selection tool.
  const int expected[18] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 16, 0};
  // Same index as expected[]: the numbers 14, 15 and 17, which have no visible tool, point to
  // BtnSel, while 16 is the art brush.
  const QToolButton* buttons[18] = {palette->BtnSel,    palette->BtnPipette, palette->BtnMagic,  palette->BtnLigne,
                                    palette->BtnRemplir, palette->BtnAero,   palette->BtnPinceau1, palette->BtnPinceau2,
                                    palette->BtnGoutte, palette->BtnDoigt,   palette->BtnTampon, palette->BtnScroll,
                                    palette->BtnGomme,  palette->BtnLayer,   palette->BtnSel,    palette->BtnSel,
                                    palette->BtnArt,    palette->BtnSel};
  for (int n = 0; n <= 17; ++n) {
    // Starting each round from the pipette makes a result of 0 prove the fallback. Without it, n =
    // 15 would pass merely because n = 14 had left the selection tool active.
    palette->SelectTool(tnPipette);
    palette->SelectTool(n);
    EXPECT_EQ(palette->ActiveToolNumber(), expected[n]) << n;
    EXPECT_TRUE(buttons[n]->isChecked()) << n;
    // A tool button's tag is the index of its option page, which need not equal the tool number.
    EXPECT_EQ(palette->NbkOptions->currentIndex(), GetTag(buttons[n])) << n;
  }
  // No image: only the selection tool may be pressed.
  doc.Facts = TToolDocumentFacts{};
  // Changing doc.Facts tells the palette nothing; the enabling is worked out again only by this
  // call.
  palette->UpdateToolStates();
  palette->SelectTool(tnBrush);
  EXPECT_EQ(palette->ActiveToolNumber(), tnSelection);
  // The eraser hides the drawing-mode field, the brush shows it.
  doc.Facts = AllFacts();
  palette->UpdateToolStates();
  palette->SelectTool(tnEraser);
  // isHidden() asks for the field's own flag. The palette is never shown in this test, so
  // isVisible() would be false for both tools.
  EXPECT_TRUE(palette->EdiDessinMode->isHidden());
  palette->SelectTool(tnBrush);
  EXPECT_FALSE(palette->EdiDessinMode->isHidden());
}

TEST_F(ToolPaletteTest, ToolStatesOverEveryFactCombination) {
  // The row number is a four-bit truth table: 8 image open, 4 true colour, 2 layer paintable, 1
  // background without key. Row 13 (1101) has all but a paintable layer: the drawing tools, magic
  // wand and eraser are off, while the pipette and the sliders of the drawing group stay on.
  for (int row = 0; row < 16; ++row) {
    const bool a = row & 8, t = row & 4, k = row & 2, b = row & 1;
    TToolDocumentFacts f;
    f.ImageOpen = a, f.TrueColour = t, f.LayerPaintable = k, f.BackgroundWithoutKey = b;
    // Tied to the paintable fact here, so a layer that can't be painted is always a locked or
    // hidden one in these rows. The text layer further down separates the two.
    f.LayerLockedOrHidden = !k;
    palette->UpdateToolStates(f);
    const std::string where = "A T K B = " + std::to_string(a) + std::to_string(t) + std::to_string(k) +
                              std::to_string(b);
    // The list type is spelled out because the members point to different widget classes, from
    // which no common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{palette->BtnLigne, palette->BtnRemplir, palette->BtnPinceau1,
                                                      palette->BtnPinceau2, palette->BtnGoutte, palette->BtnAero,
                                                      palette->BtnTampon, palette->BtnDoigt, palette->BtnArt,
                                                      palette->CBContour, palette->CBRemplir})
      EXPECT_EQ(w->isEnabled(), a && t && k && b) << where << " " << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{palette->BtnPipette, palette->BtnScroll, palette->BtnLayer,
                                                      palette->SelButtons.front(), palette->SelButtons.back()})
      EXPECT_EQ(w->isEnabled(), a) << where << " " << w->objectName().toStdString();
    EXPECT_TRUE(palette->TlbSel->isEnabled());
    EXPECT_TRUE(palette->BtnSel->isEnabled());
    EXPECT_EQ(palette->BtnMagic->isEnabled(), a && k) << where;
    // In true colour the eraser needs only an image and a paintable layer; in an indexed image it
    // also needs a key colour. Row 10 (1010) has one, so the eraser is on; row 11 (1011) has none,
    // so it is off.
    EXPECT_EQ(palette->BtnGomme->isEnabled(), a && k && (t || !b)) << where;
    for (QWidget* w : std::initializer_list<QWidget*>{palette->TBDessin, palette->Label19, palette->TBDessin2,
                                                      palette->Label21, palette->CBFade})
      EXPECT_EQ(w->isEnabled(), a && b) << where << " " << w->objectName().toStdString();
  }
  // An indexed image: the pipette, move, layer, magic wand and selection
  // tools; the eraser only when the background has a key colour.
  TToolDocumentFacts indexed = AllFacts();
  indexed.TrueColour = false;
  palette->UpdateToolStates(indexed);
  std::vector<std::string> enabled;
  // buttons() follows the order of the group, not the tool numbers, which would be 0, 13, 11, 1
  // and 2 for the five names expected here. Adding buttons to the group in another order breaks
  // this comparison.
  for (QAbstractButton* b : palette->ToolGroup->buttons())
    if (b->isEnabled()) enabled.push_back(b->objectName().toStdString());
  EXPECT_EQ(enabled, (std::vector<std::string>{"BtnSel", "BtnLayer", "BtnScroll", "BtnPipette", "BtnMagic"}));
  indexed.BackgroundWithoutKey = false;
  palette->UpdateToolStates(indexed);
  EXPECT_TRUE(palette->BtnGomme->isEnabled());
  // A text layer keeps the magic wand; an adjustment layer does not.
  TToolDocumentFacts text = AllFacts();
  // Not paintable, yet not marked locked or hidden either, a mix the sixteen rows leave out. It
  // shows that the magic wand depends on the kind of layer and not on the paintable fact alone.
  text.LayerPaintable = false;
  text.LayerKind = 1;
  palette->UpdateToolStates(text);
  EXPECT_TRUE(palette->BtnMagic->isEnabled());
  text.LayerKind = 2;
  palette->UpdateToolStates(text);
  EXPECT_FALSE(palette->BtnMagic->isEnabled());
}

TEST_F(ToolPaletteTest, ToolLosingItsStateHandsOverToSelection) {
  palette->SelectTool(tnBrush);
  // Both boxes are checked beforehand so that the checks at the end prove they were cleared, and
  // not just that they were never set.
  palette->CBContour->setChecked(true);
  palette->CBRemplir->setChecked(true);
  TToolDocumentFacts locked = AllFacts();
  locked.LayerPaintable = false;
  locked.LayerLockedOrHidden = true;
  // One call has to do three things: move the active tool to selection, turn the option page with
  // it, and clear the two boxes it disables. A tool left active here could still draw on the
  // locked layer.
  palette->UpdateToolStates(locked);
  EXPECT_EQ(palette->ActiveToolNumber(), tnSelection);
  EXPECT_EQ(palette->NbkOptions->currentIndex(), pgSel);
  EXPECT_FALSE(palette->CBContour->isChecked());
  EXPECT_FALSE(palette->CBRemplir->isChecked());
}

TEST_F(ToolPaletteTest, CtrlAndSpaceGiveTemporaryToolsUntilAStrokeStarts) {
  TFakeInputState input;
  palette->SelectTool(tnBrush);
  EXPECT_FALSE(palette->PipetteActive());
  input.SetModifiers(Qt::ControlModifier);
  EXPECT_TRUE(palette->PipetteActive());
  // From the start of a stroke the chosen tool answers again although Ctrl is still down;
  // otherwise pressing Ctrl in mid-stroke would turn the brush into a pipette.
  SetStrokeInProgress(true);
  EXPECT_FALSE(palette->PipetteActive());
  EXPECT_TRUE(palette->BrushToolActive());
  SetStrokeInProgress(false);
  input.SetModifiers(Qt::NoModifier);

  palette->SelectTool(tnFill);
  EXPECT_FALSE(palette->ScrollActive());
  input.SetSpaceHeld(true);
  EXPECT_TRUE(palette->ScrollActive());
  // The same rule for Space: a running fill isn't turned into scrolling.
  SetStrokeInProgress(true);
  EXPECT_FALSE(palette->ScrollActive());
  SetStrokeInProgress(false);
  // Neither key turns the selection tool into another.
  palette->SelectTool(tnSelection);
  // Space is still held from the fill check, so both keys are down at once for the next two
  // expectations.
  input.SetModifiers(Qt::ControlModifier);
  EXPECT_FALSE(palette->ScrollActive());
  EXPECT_FALSE(palette->PipetteActive());

  // The clone stamp picks its source while Ctrl is held.
  palette->SelectTool(tnClone);
  // With Ctrl down the stamp is the selected tool but doesn't count as active for painting. A
  // caller has to ask both questions to tell picking the source from stamping.
  EXPECT_TRUE(palette->CloneSourcePicking());
  EXPECT_FALSE(palette->CloneToolActive());
  input.SetModifiers(Qt::NoModifier);
  EXPECT_TRUE(palette->CloneToolActive());
  EXPECT_TRUE(palette->PaintToolActive());
}

TEST_F(ToolPaletteTest, ColoursAndTheWebField) {
  // A TColor holds blue, green and red from the high byte down, the reverse of the web text.
  // 0x0066FF is red FF, green 66 and blue 00, hence "#FF6600" and the decimal labels 255, 102 and
  // 0. The second argument is false for the foreground and true for the background.
  palette->SetToolColor(TColor(0x0066FF), false);
  EXPECT_EQ(palette->EdiHTML->text(), QStringLiteral("#FF6600"));
  EXPECT_EQ(palette->LblR->text(), QStringLiteral("R = 255"));
  EXPECT_EQ(palette->LblV->text(), QStringLiteral("V = 102"));
  EXPECT_EQ(palette->LblB->text(), QStringLiteral("B = 0"));
  EXPECT_EQ(palette->GetToolColor(false), TColor(0x0066FF));
  // Setting the foreground leaves the background at its initial white.
  EXPECT_EQ(palette->GetToolColor(true), clWhite);

  // An unreadable text brings the foreground back; a readable one sets it.
  palette->EdiHTML->setText(QStringLiteral("#12G456"));
  // setText() doesn't send editingFinished, which a line edit sends on Return or when it loses the
  // focus, so the test sends it itself.
  emit palette->EdiHTML->editingFinished();
  EXPECT_EQ(palette->EdiHTML->text(), QStringLiteral("#FF6600"));
  palette->EdiHTML->setText(QStringLiteral("#a0b0c0"));
  emit palette->EdiHTML->editingFinished();
  // The digits may be lower case. A0 is red and lands in the low byte, C0 is blue and lands in the
  // high one.
  EXPECT_EQ(palette->GetToolColor(false), TColor(0xC0B0A0));

  // Accepted are "#" with exactly six hexadecimal digits, or a colour name. "#+12345" has the
  // right length, but a plain number conversion would take the plus as a sign, so the digits need
  // checking one by one.
  struct {
    const char* text;
    bool ok;
    TColor color;
  } cases[] = {{"#FF6600", true, 0x0066FF}, {"#000000", true, 0}, {"clRed", true, clRed},
               {"FF6600", false, 0},        {"#FF66", false, 0},  {"#+12345", false, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    TColor got = 0;
    EXPECT_EQ(HtmlToColor(QString::fromLatin1(c.text), got), c.ok) << c.text;
    // After a refusal only the answer counts; what the colour then holds is left open.
    if (c.ok) {
      EXPECT_EQ(got, c.color) << c.text;
    }
  }

  // Swap, then black and white.
  palette->SetToolColor(clBlue, true);
  // The foreground is still 0xC0B0A0 from the web field, so the swap has two different colours to
  // exchange.
  QTest::mouseClick(palette->ImgSwap, Qt::LeftButton);
  EXPECT_EQ(palette->GetToolColor(false), clBlue);
  EXPECT_EQ(palette->GetToolColor(true), TColor(0xC0B0A0));
  QTest::mouseClick(palette->ImgNB, Qt::LeftButton);
  EXPECT_EQ(palette->GetToolColor(false), clBlack);
  EXPECT_EQ(palette->GetToolColor(true), clWhite);
}

TEST_F(ToolPaletteTest, SwatchIndexArithmeticAndPicking) {
  // Cells are 10 pixels apart in 8 columns and 5 rows, and the index is row * 8 + column. (69,39)
  // is column 6 of row 3, so 3 * 8 + 6 = 30. Points beyond the picture are held to the last column
  // and row: (500,500) gives 4 * 8 + 7 = 39.
  struct {
    int x, y, index;
  } cases[] = {{0, 0, 0},   {9, 9, 0},   {10, 0, 1},  {15, 15, 9},  {79, 0, 7},  {78, 48, 39},
               {0, 49, 32}, {500, 500, 39}, {69, 39, 30}};
  for (const auto& c : cases) EXPECT_EQ(SwatchIndexAt(c.x, c.y, 79, 49), c.index) << c.x << "," << c.y;

  palette->SetSwatchIndex(0);
  // A press is enough, no release follows. (15,15) is cell 9, the orange one. The left button sets
  // the foreground and the right one the background.
  QTest::mousePress(palette->ImgGrad, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(palette->GetToolColor(false), TColor(0x0066FF));
  QTest::mousePress(palette->ImgGrad, Qt::RightButton, {}, QPoint(75, 45));
  EXPECT_EQ(palette->GetToolColor(true), clWhite);
  // Column 5 of row 0, so cell 5; its colour 0x800000 is a dark blue, as blue is the high byte.
  QTest::mousePress(palette->ImgGrad, Qt::RightButton, {}, QPoint(55, 5));
  EXPECT_EQ(palette->GetToolColor(true), TColor(0x800000));
  // Kind 0 draws the table: a cell's inside has its colour.
  TBitmap swatch(79, 49);
  DrawSwatch(swatch, 0);
  EXPECT_EQ(swatch.GetPixelColor(15, 15), TColor(0x0066FF));
  // The tenth pixel of a cell belongs to the grid line, although SwatchIndexAt still counts (9,9)
  // as cell 0. The last column and row have no such line, which makes the picture 79 by 49 instead
  // of 80 by 50.
  EXPECT_EQ(swatch.GetPixelColor(9, 9), clSilver);

  // Other kinds give the pixel under the point; the hue strip starts red.
  palette->SetSwatchIndex(2);
  QTest::mousePress(palette->ImgGrad, Qt::LeftButton, {}, QPoint(0, 10));
  EXPECT_EQ(palette->GetToolColor(false), clBlack);
  QTest::mousePress(palette->ImgGrad2, Qt::LeftButton, {}, QPoint(5, 0));
  EXPECT_EQ(palette->GetToolColor(false), clRed);

  // The arrows wrap between 0 and 11; a kind out of range becomes 0.
  palette->SetSwatchIndex(0);
  emit palette->BtnPrevGrad->OnClick();
  EXPECT_EQ(palette->SwatchIndex(), 11);
  emit palette->BtnNextGrad->OnClick();
  EXPECT_EQ(palette->SwatchIndex(), 0);
  // 12 is one past the last kind and goes to 0, not to 11. The remembered value is treated
  // differently: there a number too large is held to 11.
  palette->SetSwatchIndex(12);
  EXPECT_EQ(palette->SwatchIndex(), 0);
}

TEST_F(ToolPaletteTest, RememberedExtraValues) {
  palette->SetToolColor(TColor(0x0066FF), false);
  palette->SetToolColor(TColor(0x123456), true);
  palette->SetSwatchIndex(5);
  palette->LoadBrushSet("");
  palette->TipButtons[7]->click();  // ToolButton7, picture 11
  // The six values are foreground, background, swatch kind, brush set, the mirror switches with
  // the brush index, and the tip. The fifth packs its parts as digits: left-right, top-bottom,
  // then the brush, so "000" is no mirroring and the first brush.
  QString v[6];
  for (int i = 0; i < 6; ++i) palette->GetExtraValue(i, v[i]);
  EXPECT_EQ(v[0], QStringLiteral("#FF6600"));
  EXPECT_EQ(v[1], QStringLiteral("#563412"));
  EXPECT_EQ(v[2], QStringLiteral("5"));
  EXPECT_EQ(v[3], QString());  // the built-in brushes are no set
  EXPECT_EQ(v[4], QStringLiteral("000"));
  // The tip is remembered by its picture number, 11, not by its place 7 in TipButtons.
  EXPECT_EQ(v[5], QStringLiteral("11"));

  auto fresh = std::make_unique<TTestPalette>();
  // Going up by index puts the brush set (3) back before the value that picks a brush from it (4).
  for (int i = 0; i < 6; ++i) fresh->SetExtraValue(i, v[i]);
  EXPECT_EQ(fresh->GetToolColor(false), TColor(0x0066FF));
  EXPECT_EQ(fresh->GetToolColor(true), TColor(0x123456));
  EXPECT_EQ(fresh->SwatchIndex(), 5);
  EXPECT_EQ(fresh->Brushes().size(), 6u);
  EXPECT_TRUE(fresh->TipButtons[7]->isChecked());

  // Out-of-range or unreadable values take their defaults.
  fresh->SetExtraValue(0, QStringLiteral("nonsense"));
  EXPECT_EQ(fresh->GetToolColor(false), clBlack);
  // Too large a number is held to the last kind, 11, while a text that is no number gives 0.
  fresh->SetExtraValue(2, QStringLiteral("99"));
  EXPECT_EQ(fresh->SwatchIndex(), 11);
  fresh->SetExtraValue(2, QStringLiteral("x"));
  EXPECT_EQ(fresh->SwatchIndex(), 0);

  // "10": mirrored left-right, the first brush selected.
  fresh->SetExtraValue(4, QStringLiteral("10"));
  EXPECT_EQ(fresh->CBBrush->currentIndex(), 0);
  EXPECT_EQ(GetTag(fresh->TBSymHorz), 1);
  EXPECT_EQ(GetTag(fresh->TBSymVert), 0);
  QString four;
  fresh->GetExtraValue(4, four);
  // Always written in full: the missing brush index of "10" comes back as a third digit, 0.
  EXPECT_EQ(four, QStringLiteral("100"));
  // The digits are taken one by one: 0 for left-right, 1 for top-bottom, and 3 for the fourth
  // brush of the list. Each part differs from the state before, so none can pass by being left
  // over.
  fresh->SetExtraValue(4, QStringLiteral("013"));
  EXPECT_EQ(fresh->CBBrush->currentIndex(), 3);
  EXPECT_EQ(GetTag(fresh->TBSymHorz), 0);
  EXPECT_EQ(GetTag(fresh->TBSymVert), 1);
}

TEST_F(ToolPaletteTest, ValuesAreWrittenAtEveryHide) {
  const std::string ini = (folder_ / "Brindlewick.ini").string();
  // File name and switch are program-wide and are put back at the end. All checks in between are
  // EXPECTs, which don't leave the function, so the restoring lines are always reached.
  const std::string savedName = DialogsIniFileName;
  const bool savedSwitch = DialogParamsSwitch;
  SetDialogsIniFileName(ini);
  DialogParamsSwitch = true;
  palette->SetToolColor(TColor(0x0066FF), false);
  palette->SERBrush->SetValue(42);
  palette->show();
  // Hiding is what writes the values; up to here the file has none of them.
  palette->hide();
  TIniFile file(DialogsIniFileName);
  // The remembered extra values are stored as "$Var" with their index, the plain controls under
  // their own names.
  EXPECT_EQ(file.ReadString("OutilsForm", "$Var0", ""), "#FF6600");
  EXPECT_EQ(file.ReadString("OutilsForm", "SERBrush", ""), "42");
  // "absent" is the default given to the read, so getting it back proves that the key was never
  // written. The brush is already part of extra value 4, and the opacity belongs to the current
  // layer, not to the palette.
  EXPECT_EQ(file.ReadString("OutilsForm", "CBBrush", "absent"), "absent");
  EXPECT_EQ(file.ReadString("OutilsForm", "SELayerAlpha", "absent"), "absent");
  // A new palette takes them back at its showing.
  auto again = std::make_unique<TTestPalette>();
  // The values are read at the showing, not in the constructor. Tests that never show the palette
  // therefore see the built-in defaults.
  again->show();
  EXPECT_EQ(again->GetToolColor(false), TColor(0x0066FF));
  EXPECT_EQ(again->SERBrush->Value(), 42);
  again->hide();
  DialogsIniFileName = savedName;
  DialogParamsSwitch = savedSwitch;
}

TEST_F(ToolPaletteTest, DockingWidthsAndFloatingHeight) {
  // A main window to dock into.
  struct TMain : TMainFormServices {
    QWidget window;
    void BeginProgress(const std::string&, bool) override {}
    void EndProgress() override {}
    // The method is const but has to hand out a widget the palette can change and become a child
    // of.
    QWidget* MainWindowWidget() const override { return const_cast<QWidget*>(&window); }
    // Starts at a value that is no side, so a missing call can't be mistaken for a docking.
    int docked = -1;
    void ToolPaletteDocked(int Side, int) override { docked = Side; }
  } main;
  // Must come before the first SetDocking, which gets the window to dock into from these services.
  TMainFormServices* previous = SetMainFormServices(&main);
  const int bevel = palette->BvlOutils->width();
  // With a bevel of width 0 the widths below would all be equal and the test would prove nothing.
  ASSERT_GT(bevel, 0);
  palette->SetDocking(dkLeft);
  EXPECT_EQ(palette->DockSide(), dkLeft);
  EXPECT_EQ(palette->width(), PaletteClientWidth + bevel);
  EXPECT_TRUE(palette->BvlOutils->isVisibleTo(palette.get()));
  // Docked left, the bevel sits at the right edge, towards the document; docked right, it moves to
  // x = 0.
  EXPECT_EQ(palette->BvlOutils->x(), palette->width() - bevel);
  EXPECT_FALSE(palette->isWindow());
  EXPECT_EQ(palette->parentWidget(), &main.window);
  EXPECT_EQ(main.docked, dkLeft);
  palette->SetDocking(dkRight);
  EXPECT_EQ(palette->width(), PaletteClientWidth - bevel);
  EXPECT_EQ(palette->BvlOutils->x(), 0);
  palette->SetDocking(dkFloating);
  EXPECT_EQ(palette->width(), PaletteClientWidth - bevel);
  EXPECT_EQ(palette->height(), palette->PaletteHeight());
  EXPECT_TRUE(palette->isWindow());
  EXPECT_FALSE(palette->BvlOutils->isVisibleTo(palette.get()));
  EXPECT_EQ(main.docked, dkFloating);
  // The palette has been a child of main.window, and a Qt parent deletes its children. It has to
  // go before main does at the end of the test, or TearDown could delete it a second time.
  palette.reset();
  SetMainFormServices(previous);

  // From a screen height of 669 the palette has its full 544. The two smaller screens give the
  // height less 177: 668 - 177 = 491 and 600 - 177 = 423. The rows for 669 and 668 hold both sides
  // of the limit.
  struct {
    int screen, height;
  } cases[] = {{1080, 544}, {669, 544}, {668, 491}, {600, 423}};
  for (const auto& c : cases) EXPECT_EQ(PaletteHeightForScreen(c.screen), c.height) << c.screen;
}

TEST_F(ToolPaletteTest, BrushOutlineOfEveryTool) {
  palette->SERAero->SetValue(20);
  palette->SERTampon->SetValue(7);
  palette->SERArt->SetValue(30);
  palette->SERGoutte->SetValue(12);
  palette->SERDoigt->SetValue(9);
  palette->SERBrush->SetValue(10);
  // The tools with a radius of their own give 2 * r - 1, so the airbrush's 20 becomes 39. The
  // computed brush tips 9 to 11 give 2 * r + 1, so 10 becomes 21. The other tips have a fixed size
  // whatever the radius. All radii differ, so a tool reading another's field would be noticed.
  struct {
    int tool;
    int tip;  // -1: the tool's own
    int shape, width;
  } cases[] = {{tnAirbrush, -1, 0, 39}, {tnClone, -1, 0, 13},   {tnArtBrush, -1, 0, 59}, {tnBlur, -1, 0, 23},
               {tnSmudge, -1, 0, 17},   {tnBrush, 0, 1, 1},     {tnBrush, 7, 1, 5},      {tnBrush, 2, 0, 7},
               {tnBrush, 9, 1, 21},     {tnBrush, 10, 0, 21},   {tnBrush, 11, 3, 21},    {tnEraser, 8, 1, 9},
               {tnLine, -1, 0, 0},      {tnSelection, -1, 0, 0}};
  for (const auto& c : cases) {
    palette->SelectTool(c.tool);
    if (c.tip >= 0) palette->TipButtons[size_t(c.tip)]->click();
    EXPECT_EQ(BrushOutlineShape, c.shape) << c.tool << "/" << c.tip;
    EXPECT_EQ(BrushOutlineWidth, c.width) << c.tool << "/" << c.tip;
    // Every outline in this table is as high as it is wide; only the pattern's rectangle at the
    // end differs.
    EXPECT_EQ(BrushOutlineHeight, c.width) << c.tool << "/" << c.tip;
  }
  // The radius field serves the computed tips only.
  palette->SelectTool(tnBrush);
  palette->TipButtons[3]->click();
  EXPECT_FALSE(palette->SERBrush->isEnabled());
  palette->TipButtons[9]->click();
  EXPECT_TRUE(palette->SERBrush->isEnabled());

  // The advanced brush: the brush size times the scale, rounded up; 3 for an
  // empty list.
  palette->SelectTool(tnAdvancedBrush);
  palette->SEBrushTaille->SetValue(150);
  EXPECT_EQ(BrushOutlineShape, 1);
  // 3 * 150 / 100 is 4.5, rounded up to 5.
  EXPECT_EQ(BrushOutlineWidth, 5);
  palette->LoadBrushSet("");
  palette->CBBrush->setCurrentIndex(0);
  // Called directly because selecting the index that is already current sends no change signal,
  // and the outline has to be worked out for the newly loaded list.
  palette->CBBrushChange();
  // The entry's text is the brush size. Adding 99 before the division rounds up: for a size of 5,
  // (750 + 99) / 100 = 8.
  const int n = palette->CBBrush->currentText().toInt();
  EXPECT_EQ(BrushOutlineWidth, (150 * n + 99) / 100);

  // "Motif" and "Fixe" together: the pattern's rectangle, no radius.
  GlobalPattern().Image.SetSize(16, 12);
  palette->SelectTool(tnClone);
  palette->CBTamponMotif->setChecked(true);
  palette->CBTamponFixe->setChecked(true);
  EXPECT_FALSE(palette->SERTampon->isEnabled());
  EXPECT_EQ(BrushOutlineShape, 1);
  EXPECT_EQ(BrushOutlineWidth, 16);
  EXPECT_EQ(BrushOutlineHeight, 12);
  EXPECT_TRUE(palette->CloneOffsetForgotten);
  EXPECT_TRUE(palette->PatternCloneToolActive());
  palette->CBTamponFixe->setChecked(false);
  EXPECT_TRUE(palette->SERTampon->isEnabled());
  // Without "Fixe" the radius of 7 set at the start counts again: 2 * 7 - 1 = 13.
  EXPECT_EQ(BrushOutlineWidth, 13);
}

TEST_F(ToolPaletteTest, OptionPageDefaultsAndSmallHandlers) {
  // The table of pages: ranges and defaults the strokes read.
  struct {
    TSpinEdit2* field;
    int min, max, def;
  } spins[] = {{palette->SELineWidth, 1, 100, 2},     {palette->SELineOpacite, 10, 100, 100},
               {palette->SEFillTolerance, 0, 100, 30}, {palette->SEFillOpacite, 10, 100, 100},
               {palette->SERBrush, 3, 400, 10},       {palette->SEBrushTaille, 10, 200, 100},
               {palette->SERGoutte, 3, 100, 10},      {palette->SERAero, 1, 400, 20},
               {palette->SERTampon, 1, 400, 20},      {palette->EdiMagicTolerance, 0, 100, 30},
               {palette->SERDoigt, 3, 100, 10},       {palette->SELayerAlpha, 10, 100, 100},
               {palette->SERArt, 3, 400, 20}};
  // The palette hasn't been shown, so no stored value has replaced a default yet. A new default
  // needs changing in this table too, and in both the value and the tag.
  for (const auto& s : spins) {
    const std::string name = s.field->objectName().toStdString();
    EXPECT_EQ(s.field->MinValue(), s.min) << name;
    EXPECT_EQ(s.field->MaxValue(), s.max) << name;
    EXPECT_EQ(s.field->Value(), s.def) << name;
    EXPECT_EQ(GetTag(s.field), s.def) << name;
    EXPECT_EQ(s.field->maxLength(), 3) << name;
  }
  struct {
    QSlider* track;
    int min, def;
  } tracks[] = {{palette->TBDessin, 1, 10},      {palette->TBDessin2, 1, 10},       {palette->TBBrushStep, 0, 1},
                {palette->TBGoutte, 1, 6},       {palette->TBPressionAero, 1, 6},   {palette->TBDispersionAero, 0, 4},
                {palette->TBTampon, 1, 10},      {palette->TBDoigt, 1, 6},          {palette->TBArt, 1, 10}};
  for (const auto& t : tracks) {
    EXPECT_EQ(t.track->minimum(), t.min) << t.track->objectName().toStdString();
    // The upper end is 10 for every slider, so the table has no column for it.
    EXPECT_EQ(t.track->maximum(), 10) << t.track->objectName().toStdString();
    EXPECT_EQ(t.track->value(), t.def) << t.track->objectName().toStdString();
  }
  EXPECT_TRUE(palette->CBLisserLigne->isChecked());
  EXPECT_EQ(palette->ScrollMode(), 1);
  EXPECT_EQ(palette->EdiLayerMode->Text(), QStringLiteral("Normal"));
  EXPECT_EQ(palette->EdiArtMode->Text(), QStringLiteral("Pointillisme"));
  EXPECT_EQ(palette->EdiDessinMode->Text(), QStringLiteral("Couleur"));
  EXPECT_EQ(palette->PopLayerMode->actions().size(), 12);

  // At most one arrow box.
  palette->CBFleche1->setChecked(true);
  // Checking one box clears the other in both directions, and LineArrows() answers with the number
  // of the box that is on.
  palette->CBFleche2->setChecked(true);
  EXPECT_FALSE(palette->CBFleche1->isChecked());
  EXPECT_EQ(palette->LineArrows(), 2);
  palette->CBFleche1->setChecked(true);
  EXPECT_FALSE(palette->CBFleche2->isChecked());
  EXPECT_EQ(palette->LineArrows(), 1);

  // "3D" has no step.
  palette->EdiDessinMode->SetItemIndex(4);
  EXPECT_FALSE(palette->TBBrushStep->isEnabled());
  palette->EdiDessinMode->SetItemIndex(1);
  EXPECT_TRUE(palette->TBBrushStep->isEnabled());

  // The radius presets of blur and smudge end at "100".
  auto visibleEntries = [&](TSpinEdit2* field) {
    // One menu serves all radius fields and learns from its tag object which one it is for.
    // Sending aboutToShow by hand runs the filtering without opening the menu, which would wait
    // for a user.
    SetTagObject(palette->PopRadius, field);
    emit palette->PopRadius->aboutToShow();
    QStringList shown;
    for (QAction* a : palette->PopRadius->actions())
      if (a->isVisible()) shown << a->text();
    return shown;
  };
  EXPECT_EQ(visibleEntries(palette->SERGoutte).last(), QStringLiteral("100"));
  EXPECT_EQ(visibleEntries(palette->SERDoigt).last(), QStringLiteral("100"));
  // Asked last on purpose: the entries above 100 were hidden for the two fields before and must
  // come back for one that goes up to 400.
  EXPECT_EQ(visibleEntries(palette->SERBrush).last(), QStringLiteral("400"));

  // The line width is the program-wide setting.
  palette->SELineWidth->SetValue(17);
  EXPECT_EQ(LineWidthSetting, 17);

  // "Motif" with no pattern to be had unchecks itself.
  GlobalPattern().Image.Clear();
  palette->CBMotifRemplir->setChecked(true);
  // The box is already clear when setChecked() returns, because its handler runs within that call.
  EXPECT_FALSE(palette->CBMotifRemplir->isChecked());
}

TEST_F(ToolPaletteTest, LayerPageWritesBackWithOneUndoStepAtMost) {
  // The name looks like markup on purpose. The layer's facts are set before the tool is selected,
  // as selecting it fills the page.
  doc.Layer.DisplayName = "<b>Calque</b> & co";
  doc.Layer.Opacity = 80;
  doc.Layer.BlendMode = 3;
  doc.Layer.IsBackground = false;
  palette->SelectTool(tnLayer);
  // Filling the page from the layer changes nothing and pushes nothing.
  EXPECT_EQ(doc.UndoSteps, 0);
  EXPECT_EQ(palette->LblNomCalque->text(), QStringLiteral("<b>Calque</b> & co"));
  // A label left to detect the format itself would take this name for rich text and show it bold,
  // without its tags.
  EXPECT_EQ(palette->LblNomCalque->textFormat(), Qt::PlainText);
  EXPECT_EQ(palette->SELayerAlpha->Value(), 80);
  EXPECT_EQ(palette->EdiLayerMode->ItemIndex(), 3);
  EXPECT_TRUE(palette->EdiLayerMode->isEnabled());

  // The same blend mode again: no step; another one: one step.
  palette->EdiLayerMode->SetItemIndex(3);
  EXPECT_EQ(doc.UndoSteps, 0);
  palette->EdiLayerMode->SetItemIndex(5);
  EXPECT_EQ(doc.UndoSteps, 1);
  EXPECT_EQ(doc.Layer.BlendMode, 5);
  palette->SELayerAlpha->SetValue(60);
  EXPECT_EQ(doc.UndoSteps, 2);
  EXPECT_EQ(doc.Layer.Opacity, 60);
  palette->CBVisible->setChecked(false);
  EXPECT_EQ(doc.UndoSteps, 3);
  EXPECT_FALSE(doc.Layer.Visible);

  // Enabling: a hidden layer has neither field; the background has its
  // opacity only with an alpha mask, and never a blend mode.
  palette->UpdateLayerPage();
  EXPECT_FALSE(palette->EdiLayerMode->isEnabled());
  EXPECT_FALSE(palette->SELayerAlpha->isEnabled());
  doc.Layer.Visible = true;
  doc.Layer.IsBackground = true;
  palette->UpdateLayerPage();
  EXPECT_FALSE(palette->EdiLayerMode->isEnabled());
  EXPECT_FALSE(palette->SELayerAlpha->isEnabled());
  doc.Layer.BackgroundHasAlpha = true;
  palette->UpdateLayerPage();
  EXPECT_TRUE(palette->SELayerAlpha->isEnabled());
  doc.Layer.IsBackground = false;
  // The background's alpha flag is still set here, but the layer is no background any more, so its
  // kind alone must switch the blend mode off.
  doc.Layer.Kind = 2;
  palette->UpdateLayerPage();
  EXPECT_FALSE(palette->EdiLayerMode->isEnabled());
  // Still the three steps of the edits above: none of the refreshes was taken for an edit by the
  // user.
  EXPECT_EQ(doc.UndoSteps, 3);
}

TEST_F(ToolPaletteTest, RendersEveryPageFloatingAndDocked) {
  // Pictures for a person to look at (test output folder), floating with
  // every page, and docked at the left edge of a main window.
  palette->LoadBrushSet("");
  palette->SetSwatchIndex(0);
  palette->SetToolColor(TColor(0x0066FF), false);
  palette->show();
  const struct {
    int tool;
    const char* name;
  } pages[] = {{tnSelection, "sel"}, {tnPipette, "pipette"}, {tnLine, "line"},       {tnFill, "fill"},
               {tnBrush, "brush"},   {tnAdvancedBrush, "brush2"}, {tnBlur, "blur"},  {tnScroll, "scroll"},
               {tnAirbrush, "airbrush"}, {tnClone, "clone"}, {tnMagicWand, "magic"}, {tnSmudge, "smudge"},
               {tnLayer, "layer"},   {tnArtBrush, "art"}};
  // The pictures go into the folder above this test's own, which SetUp doesn't empty.
  const QString dir = QStringLiteral(BRW_TEST_OUTPUT_DIR "/palette");
  QDir().mkpath(dir);
  for (const auto& p : pages) {
    palette->SelectTool(p.tool);
    // A number that fell back to the selection tool would save that page under the wrong name.
    EXPECT_EQ(palette->ActiveToolNumber(), p.tool);
    QImage shot = palette->grab().toImage();
    // grab() gives device pixels, so the widths are equal at a device pixel ratio of 1.
    EXPECT_EQ(shot.width(), palette->width());
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/floating-%1.png").arg(QLatin1String(p.name))));
  }
  QWidget main;
  main.resize(400, 560);
  struct TMain : TMainFormServices {
    QWidget* window = nullptr;
    void BeginProgress(const std::string&, bool) override {}
    void EndProgress() override {}
    QWidget* MainWindowWidget() const override { return window; }
  } services;
  services.window = &main;
  TMainFormServices* previous = SetMainFormServices(&services);
  palette->SetDocking(dkLeft);
  palette->move(0, 0);
  // No layout looks after the docked palette here, so the test gives it the window's height.
  palette->setFixedHeight(main.height());
  main.show();
  // Taking a new parent hides a widget, so the palette has to be shown again after docking, or the
  // picture would lack it.
  palette->show();
  EXPECT_TRUE(main.grab().save(dir + QStringLiteral("/docked-left.png")));
  // It is a child of main now. Left alive, it would be deleted by main at the end of the test and
  // once more by TearDown.
  palette.reset();
  SetMainFormServices(previous);
}
