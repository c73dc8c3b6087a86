/*
 * Builds a family of pattern, frame and distortion dialogs on one base class: each constructor
 * calls Setup(), adds its own controls and ends with LayoutControls(). Drawing takes one of two
 * routes. Some forms return a closure from MakeRender() that works on the layer, the image before
 * and a rectangle, and several of these extend ApplyFilter() to add an outline afterwards. The
 * others draw on the active layer inside ApplyFilter() itself. Forms that need a minimum area work
 * it out in CheckParams() from the current control values. ConfineAfterApply is shared with the
 * base class and is cleared by the forms that settle the clipping themselves.
 */
#include "dialogs/filters/FiltreDiv.h"

#include "dialogs/filters/FilterDialogAids.h"

using namespace filter_aids;

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <memory>

#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/Spin2.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Blurs.h"
#include "pixel/Convolution.h"
#include "pixel/Distortions.h"
#include "pixel/Gradients.h"
#include "pixel/GreyMask.h"
#include "pixel/LayerMerge.h"
#include "pixel/MainFormServices.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PatternOverlays.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

TTilesForm* TilesForm = nullptr;
TMosaicForm* MosaicForm = nullptr;
TPuzzleForm* PuzzleForm = nullptr;
TGridForm* GridForm = nullptr;
TCrossPointForm* CrossPointForm = nullptr;
TFrameForm* FrameForm = nullptr;
TSlideForm* SlideForm = nullptr;
TButton3DForm* Button3DForm = nullptr;
TFrame3DForm* Frame3DForm = nullptr;
TRippleForm* RippleForm = nullptr;
TRadialMaskForm* RadialMaskForm = nullptr;


// Clips the result to the selection and then draws the outline along it. The order matters: a
// stroke made first would itself be subject to the clip. The form's flag is cleared before the
// services are looked up, so it goes down even when there are none.
void ConfineAndStroke(TFilterNForm& Form, TColor Color, int PenWidth) {
  Form.ConfineAfterApply = false;
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  s->ClipToSelection(0);
  s->StrokeSelection(Color, PenWidth, Smooth(), std::string());
}

// ---- Tiles ------------------------------------------------------------------------

TTilesForm::TTilesForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("TilesForm", "MenuFiltreCarreaux", 10, 200, 50, 10, GetTrFmtPiecesSize, Builtin("GetTrFmtPiecesSize"));
  AddLabel(GetTrLblColor, 8);
  ColorEdit1 = AddColorEdit(clBlack, 4);
  LayoutControls();
}
TFilterRender TTilesForm::MakeRender() {
  const int size = Level();
  const TColor c = ColorEdit1->Color();
  // The settings are captured by value, so the closure does not depend on the controls once it has
  // been made.
  return [=](TBitmap& L, const TBitmap& Before, const TRect& R) {
    // The fourth argument grows with the tile size but stays at 3 or more: size 10 gives 0 + 3 =
    // 3, size 50 gives 4 + 3 = 7 and size 200 gives 16 + 3 = 19.
    FilterTiles(Before, L, size, size / 12 + 3, c, true, R);
  };
}
void TTilesForm::ApplyFilter() {
  // The tiles are drawn by the base class first, so that the outline lands on top of them.
  TFilterNForm::ApplyFilter();
  ConfineAndStroke(*this, ColorEdit1->Color(), 1);
}

// ---- Mosaic -----------------------------------------------------------------------

TMosaicForm::TMosaicForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("MosaicForm", "MenuFiltreMosaique", 2, 50, 10, 2, GetTrFmtCellSize, Builtin("GetTrFmtCellSize"));
  CheckBox1 = AddCheckBox(GetTrLblContour, true, 8);
  ColorEdit2 = AddColorEdit(clBlack, 4);
  // The outline colour counts only with the outlines.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool On) { ColorEdit2->setEnabled(On); });
  LayoutControls();
}
// Asks for room for two cells in each direction: a cell size of 10 needs 20 by 20 pixels.
bool TMosaicForm::CheckParams() {
  return SizeFits(*this, 2 * Level(), 2 * Level(), [this](const std::string& T) { Warn(T); });
}
TFilterRender TMosaicForm::MakeRender() {
  const int size = Level();
  const bool outlines = CheckBox1->isChecked();
  const TColor c = ColorEdit2->Color();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // The cells are averaged before the lines are drawn; the other way round the lines would be
    // mixed into the cell colours. Both calls take the same size, so lines and cells share one
    // spacing.
    PixelateRect24(L, size, R);
    if (outlines) FilterGrid(L, size, c, 1, false, true, true, false, R);
  };
}
void TMosaicForm::ApplyFilter() {
  TFilterNForm::ApplyFilter();
  // Without outlines the flag is left as it is, and clipping stays with the base class.
  if (CheckBox1->isChecked()) ConfineAndStroke(*this, ColorEdit2->Color(), 1);
}

// ---- Puzzle -----------------------------------------------------------------------

TPuzzleForm::TPuzzleForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("PuzzleForm", "MenuFiltrePuzzle", 10, 300, 100, 10, GetTrFmtPiecesSize, Builtin("GetTrFmtPiecesSize"));
  LblOpacity = AddLabel(GetTrLblOpacity, 8);
  SpinEdit1 = AddSpinEdit(10, 100, 70, 4);
  SpinEdit2 = AddSpinEdit(1, 7, 2, 4);
  Beside(SpinEdit2, SpinEdit1, SpinEdit1->x() + SpinEdit1->width() + Scale(10));
  LblWidth = LabelAbove(*this, GetTrLblWidth, SpinEdit2, LblOpacity);
  ColorEdit3 = AddColorEdit(clBlack, 4);
  const int left = SpinEdit2->x() + SpinEdit2->width() + Scale(10);
  // The colour field takes the width that is left, keeping a right margin equal to the preview
  // button's left edge. The lower bound stops it from shrinking to nothing: with a width of 240, a
  // left of 150 and a margin of 16 it gets 74 pixels.
  ColorEdit3->setGeometry(left, SpinEdit1->y(), std::max(Scale(40), width() - left - BApercu->x()),
                          ColorEdit3->height());
  LblColor = LabelAbove(*this, GetTrLblColor, ColorEdit3, LblOpacity);
  CheckBox4 = AddCheckBox(ItemText("MenuFiltreRelief"), true, 8);
  // ReliefClick() reports the change itself, so any earlier connection from this box to the form
  // is dropped to avoid reporting it twice.
  disconnect(CheckBox4, &QCheckBox::toggled, this, nullptr);
  connect(CheckBox4, &QCheckBox::toggled, this, [this] { ReliefClick(); });
  // Called once by hand to bring the colour controls in line with the box, which starts ticked and
  // so leaves them disabled.
  ReliefClick();
  LayoutControls();
}
// The line colour is used only for flat joints, as the relief works with fixed greys. Its field
// and label are therefore enabled only while the relief is off.
void TPuzzleForm::ReliefClick() {
  const bool lines = !CheckBox4->isChecked();
  ColorEdit3->setEnabled(lines);
  LblColor->setEnabled(lines);
  ParamChanged(true);
}
// Sets the same states as ReliefClick() but does not report a change, since showing the dialog
// alters no parameter.
void TPuzzleForm::DialogShown() {
  const bool lines = !CheckBox4->isChecked();
  ColorEdit3->setEnabled(lines);
  LblColor->setEnabled(lines);
}
bool TPuzzleForm::CheckParams() {
  return SizeFits(*this, 2 * Level(), 2 * Level(), [this](const std::string& T) { Warn(T); });
}

// Draws the joints black on a white mask, softens their edges there, and then applies Color to
// Target through the mask. Smoothing the mask rather than Target leaves the picture's own detail
// alone.
void TPuzzleForm::DrawPuzzleLines(TBitmap& Target, int PieceSize, int Thickness, TColor Color, const TRect& Rect,
                                  int Opacity) {
  // A thickness of zero or an empty rectangle draws nothing.
  if (Thickness <= 0 || !Proper(Rect)) return;
  TBitmap mask;
  // The mask has the size of Rect and its origin at Rect's corner, so the pattern starts there.
  // Shifting Rect shifts all the joints, which BuildReliefMap() relies on.
  NewBitmap24(mask, Rect.Width(), Rect.Height(), clWhite);
  const TRect whole{0, 0, mask.Width(), mask.Height()};
  FilterPuzzle(mask, PieceSize, clBlack, Thickness, whole);
  AntialiasMaskStairs(mask, whole, 777);
  PaintColorThroughMask(mask, whole, Target, Rect.Left, Rect.Top, Rect, Color, Opacity);
}

// Prepares the texture for the relief: mid grey pieces on a black surround, with light and dark
// copies of the joints offset to either side of a thinner black line. The final blur turns these
// hard steps into slopes.
void TPuzzleForm::BuildReliefMap(TBitmap& B, int PieceSize, int Thickness, int BlurRadius, int Margin) {
  const int t = Thickness;
  const TRect whole{0, 0, B.Width(), B.Height()};
  BlendRectWithColor24(B, clBlack, 100, whole);
  const TRect r = Inset(whole, Margin);
  BlendRectWithColor24(B, TColor(0x808080), 100, r);
  // Light below and right of each joint, shade above and left.
  const int down = t / 2 + 1, up = (t + 1) / 2;
  TRect r2{r.Left + down, r.Top + down, r.Right + down, r.Bottom + down};
  DrawPuzzleLines(B, PieceSize, t, clWhite, r2, 100);
  DrawSelectionShapeOutline(B, r2, clWhite, t, true);
  r2 = TRect{r.Left - up, r.Top - up, r.Right - up, r.Bottom - up};
  DrawPuzzleLines(B, PieceSize, t, TColor(0x373737), r2, 100);
  DrawSelectionShapeOutline(B, r2, clBlack, t, true);
  // This line comes last so that it covers the overlap of the two copies. The minimum of 1 matters
  // at thickness 1, where half would be 0 and DrawPuzzleLines() would draw nothing.
  DrawPuzzleLines(B, PieceSize, std::max(1, t / 2), clBlack, r, 100);
  GaussianBlurMask(&B, whole, BlurRadius);
}

// Draws at full strength first, either as relief or as flat lines, and brings in the chosen
// opacity at the end by mixing the earlier image back over the result.
void TPuzzleForm::ApplyFilter() {
  ConfineAfterApply = false;
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  const TBitmap* before = s ? s->OperationImage() : nullptr;
  // The image before is needed for that final mix, so nothing is drawn without it.
  if (!layer || !before || before->Empty()) return;
  const TRect rect = OperationRectIn(*layer);
  if (!Proper(rect)) return;
  // A named local lasts until the function returns, so it covers the drawing, the outline and the
  // mix.
  const TRectShapeWhileHidden rectangle;
  const int piece = Level(), t = SpinEdit2->Value();
  if (CheckBox4->isChecked()) {
    const TPasses passes(4);
    // The blur radius is v + 1, so it is at least 1: thicknesses 1 to 3 give 1, and 4 to 7 give 2.
    const int v = t / 4, m = ReliefMargin(t);
    TBitmap map;
    // The map is larger than the area by m on every side, which gives the shifted copies and the
    // blur room at the edges. Placing it at -m, -m brings its inner part back onto the area: with
    // m = 8, a width of 100 needs a map of 116.
    NewBitmap24(map, rect.Width() + 2 * m, rect.Height() + 2 * m, clWhite);
    BuildReliefMap(map, piece, t, v + 1, m);
    ApplyTextureRelief(map, *layer, -m, -m, rect, 100);
    ConfineAndStroke(*this, clBlack, 1);
  } else {
    DrawPuzzleLines(*layer, piece, t, ColorEdit3->Color(), rect, 100);
    ConfineAndStroke(*this, ColorEdit3->Color(), t);
  }
  // Because the mix runs after the outline, the outline fades along with the joints. An opacity of
  // 70 puts back 30 percent of the earlier image, and 100 skips the step.
  const int opacity = SpinEdit1->Value();
  if (opacity < 100) {
    TRect region = rect;
    if (TUndoList* list = s->ActiveUndoList())
      if (auto* item = dynamic_cast<TUndoBmpItem*>(list->Current())) region = item->Region();
    MergeBitmap24(*before, TRect{0, 0, before->Width(), before->Height()}, *layer, 0, 0, region, 100 - opacity);
  }
}

// ---- Grid -------------------------------------------------------------------------

TGridForm::TGridForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("GridForm", "MenuFiltreQuadrillage", 2, 300, 50, 10, GetTrFmtCellSize, Builtin("GetTrFmtCellSize"));
  QLabel* color = AddLabel(GetTrLblColor, 8);
  ColorEdit1 = AddColorEdit(clBlack, 4);
  SpinEdit2 = AddSpinEdit(1, 9, 1, 4);
  // The width field shares the row of the colour field, and its caption is placed with the colour
  // label as reference.
  Beside(SpinEdit2, ColorEdit1, ColorEdit1->x() + ColorEdit1->width() + 8);
  LabelAbove(*this, GetTrLblWidth, SpinEdit2, color);
  CheckBox3 = AddCheckBox(GetTrLblContour, true, 8);
  CheckBox4 = AddCheckBox(GetTrLblVertLines, true, 2);
  CheckBox5 = AddCheckBox(GetTrLblHorzLines, true, 2);
  CheckBox6 = AddCheckBox(GetTrLblAdjust, false, 8);
  CheckBox7 = AddCheckBox(ItemText("MenuFiltreRelief"), false, 2);
  LayoutControls();
}
bool TGridForm::CheckParams() {
  return SizeFits(*this, 2 * Level(), 2 * Level(), [this](const std::string& T) { Warn(T); });
}
// Draws directly instead of through a closure, because the lines may also have to go into the
// alpha bitmap.
void TGridForm::ApplyFilter() {
  ConfineAfterApply = false;
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  const TRect rect = OperationRectIn(*layer);
  if (!Proper(rect)) return;
  const int size = Level(), w = SpinEdit2->Value();
  const bool v = CheckBox4->isChecked(), h = CheckBox5->isChecked(), fit = CheckBox6->isChecked();
  const TColor c = ColorEdit1->Color();
  FilterGrid(*layer, size, c, w, false, v, h, fit, rect);
  // The alpha bitmap gets the same lines with identical size, width and switches, so both patterns
  // coincide. They are black there whatever colour is chosen.
  if (TBitmap* alpha = DrawingAlpha()) FilterGrid(*alpha, size, clBlack, w, false, v, h, fit, rect);
  // The relief runs after the grid so that the lines are embossed too, and it changes the layer
  // only.
  if (CheckBox7->isChecked()) ApplyKernel3x3(layer, KernelReliefSoft, 100, rect);
  // The clip happens in every case but the outline is optional, so the two calls are made here
  // rather than through ConfineAndStroke(). The outline again follows the clip.
  s->ClipToSelection(0);
  if (CheckBox3->isChecked()) s->StrokeSelection(c, w, Smooth(), std::string());
}

// ---- Cross-stitch -----------------------------------------------------------------

TCrossPointForm::TCrossPointForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("CrossPointForm", "MenuFiltreCroix", 4, 20, 11, 1, GetTrFmtPointLength, Builtin("GetTrFmtPointLength"));
  QLabel* bkg = AddLabel(std::string(GetTrLblBkg) + " :", 8);
  ColorEdit1 = AddColorEdit(clWhite, 4);
  ColorEdit1->resize(Scale(74), ColorEdit1->height());
  ComboBox2 = AddComboBox(4);
  for (const std::string& item : {std::string(GetTrLblCrossPoint1), std::string(GetTrLblCrossPoint2),
                                  std::string(GetTrLblCrossPoint3), std::string(GetTrLblCrossPoint4)})
    ComboBox2->addItem(QString::fromStdString(item));
  ComboBox2->setCurrentIndex(0);
  Beside(ComboBox2, ColorEdit1, ColorEdit1->x() + ColorEdit1->width() + Scale(8));
  LabelAbove(*this, GetTrLblStyle, ComboBox2, bkg);
  SpinEdit3 = AddSpinEdit(1, 5, 2, 4);
  const int left = ComboBox2->x() + ComboBox2->width() + Scale(8);
  // The width field fills the rest of the row up to a right margin equal to the preview button's
  // left edge, and keeps a scaled width of at least 30.
  SpinEdit3->setGeometry(left, ColorEdit1->y(), std::max(Scale(30), width() - left - BApercu->x()),
                         SpinEdit3->height());
  LblWidth = LabelAbove(*this, GetTrLblWidth, SpinEdit3, bkg);
  CheckBox4 = AddCheckBox(ItemText("MenuTextureGrille"), true, 8);
  // Connected after the first index has been set, so filling the list does not trigger
  // StyleChange().
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { StyleChange(); });
  LayoutControls();
}
// The last style, index 3, is drawn without a pen width, so the width field and its label are
// hidden for it.
void TCrossPointForm::StyleChange() {
  // While the dialog is being shown, DialogShown() sets the visibility and no change is reported.
  if (InShow) return;
  const bool pen = ComboBox2->currentIndex() != 3;
  SpinEdit3->setVisible(pen);
  LblWidth->setVisible(pen);
  ParamChanged(true);
}
void TCrossPointForm::DialogShown() {
  const bool pen = ComboBox2->currentIndex() != 3;
  SpinEdit3->setVisible(pen);
  LblWidth->setVisible(pen);
}
bool TCrossPointForm::CheckParams() {
  return SizeFits(*this, 2 * Level(), 2 * Level(), [this](const std::string& T) { Warn(T); });
}
TFilterRender TCrossPointForm::MakeRender() {
  const int size = Level(), style = ComboBox2->currentIndex(), pen = SpinEdit3->Value();
  const TColor back = ColorEdit1->Color();
  const bool grid = CheckBox4->isChecked();
  return [=](TBitmap& L, const TBitmap& Before, const TRect& R) {
    if (style == 3)
      FilterCrossTriangles(Before, L, back, size, false, true, R);
    else
      FilterCrossStitch(Before, L, back, size, pen, style != 1, style != 2, R);
    // The grid takes the stitch size as its spacing and is drawn last, over the stitches.
    if (grid) FilterGrid(L, size, clBlack, 1, false, true, true, false, R);
  };
}
void TCrossPointForm::ApplyFilter() {
  TFilterNForm::ApplyFilter();
  // The outline belongs to the grid; without it the base class keeps control of the clipping.
  if (CheckBox4->isChecked()) ConfineAndStroke(*this, clBlack, 1);
}

// ---- Simple frame -----------------------------------------------------------------

TFrameForm::TFrameForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("FrameForm", "MenuEncadrementEncadrer", 10, 100, 60, 5, GetTrFmtOpacity, Builtin("GetTrFmtOpacity"));
  QLabel* color = AddLabel(GetTrLblColor, 8);
  ColorEdit1 = AddColorEdit(clWhite, 4);
  SpinEdit2 = AddSpinEdit(1, 500, 20, 4);
  Beside(SpinEdit2, ColorEdit1, ColorEdit1->x() + ColorEdit1->width() + 12);
  LabelAbove(*this, GetTrLblWidth, SpinEdit2, color);
  RepeatUndoKind = 10;
  RepeatCondition = 1;
  LayoutControls();
}
bool TFrameForm::CheckParams() {
  // Two bands plus at least one pixel of picture between them: a width of 20 needs 41 pixels each
  // way.
  const int need = 2 * SpinEdit2->Value() + 1;
  return SizeFits(*this, need, need, [this](const std::string& T) { Warn(T); });
}
// Splits the frame into four bands that do not overlap, because a pixel covered twice at partial
// opacity would come out stronger in the corners. Top and bottom span the full width and the sides
// fit between them: for 100 by 80 pixels and a width of 20, the sides run from row 20 to row 60.
void TFrameForm::DrawFrameBands(TBitmap& Image, TBitmap* Alpha, const TRect& Rect, TColor Color, int Width,
                                int Opacity) {
  if (!Proper(Rect) || Width <= 0) return;
  const TRect bands[] = {
      {Rect.Left, Rect.Top, Rect.Right, Rect.Top + Width},
      {Rect.Left, Rect.Bottom - Width, Rect.Right, Rect.Bottom},
      {Rect.Left, Rect.Top + Width, Rect.Left + Width, Rect.Bottom - Width},
      {Rect.Right - Width, Rect.Top + Width, Rect.Right, Rect.Bottom - Width},
  };
  // A band with no area is skipped, as happens to the sides when the height is exactly twice the
  // band width.
  for (const TRect& b : bands)
    if (Proper(b)) MergeColorRectIntoLayer(Color, Image, Alpha, Opacity, b);
}
void TFrameForm::ApplyFilter() {
  ConfineAfterApply = false;
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  DrawFrameBands(*layer, DrawingAlpha(), OperationRectIn(*layer), ColorEdit1->Color(), SpinEdit2->Value(), Level());
}

// ---- Slide mount ------------------------------------------------------------------

TSlideForm::TSlideForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("SlideForm", "MenuEncadrementDiapositive", 10, 100, 100, 5, GetTrFmtOpacity, Builtin("GetTrFmtOpacity"));
  QLabel* color = AddLabel(GetTrLblColor, 8);
  ColorEdit1 = AddColorEdit(clBlack, 4);
  SpinEdit2 = AddSpinEdit(3, 500, 10, 4);
  Beside(SpinEdit2, ColorEdit1, ColorEdit1->x() + ColorEdit1->width() + 12);
  LabelAbove(*this, GetTrLblWidth, SpinEdit2, color);
  // Both groups use the same two entries, so index 0 means low and index 1 high for the blur as
  // well as for the corners.
  const QStringList levels{QString::fromStdString(GetTrLblLow), QString::fromStdString(GetTrLblHigh)};
  RadioGroup3 = AddRadioGroup(ItemText("MenuFiltreFlou"), 8);
  RadioGroup3->SetItems(levels);
  SetRadioGroupIndexSilently(RadioGroup3, 0);
  RadioGroup4 = AddRadioGroup(GetTrLblRounded, 8);
  RadioGroup4->SetItems(levels);
  SetRadioGroupIndexSilently(RadioGroup4, 0);
  RepeatUndoKind = 10;
  RepeatCondition = 1;
  LayoutControls();
}
bool TSlideForm::CheckParams() {
  const int need = 2 * SpinEdit2->Value() + 1;
  return SizeFits(*this, need, need, [this](const std::string& T) { Warn(T); });
}
// Paints the picture opening in white, Thickness pixels in from the edge, and blurs the whole mask
// so that the border softens towards it. An opening with no area is not drawn.
void TSlideForm::BuildSlideMask(TBitmap& Mask, const TRect& Rect, int Thickness, int BlurIndex, int RoundIndex) {
  const TRect r = Inset(Rect, Thickness);
  TCanvas& c = Mask.Canvas();
  c.Brush.Color = clWhite;
  c.Brush.Style = TBrushStyle::bsSolid;
  // The pen matches the brush, so the outline of the rounded rectangle does not leave a rim of
  // another colour.
  c.Pen.Color = clWhite;
  c.Pen.Style = TPenStyle::psSolid;
  c.Pen.Width = 1;
  const int corner = CornerSize(RoundIndex);
  if (Proper(r)) c.RoundRect(r.Left, r.Top, r.Right, r.Bottom, corner, corner);
  GaussianBlurMask(&Mask, TRect{0, 0, Mask.Width(), Mask.Height()}, BlurRadius(BlurIndex));
}
void TSlideForm::ApplyFilter() {
  ConfineAfterApply = false;
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  std::unique_ptr<TBitmap> mask = NewSelectionMaskBitmap(false);
  if (!mask) return;
  // The mask is used at offset 0, 0 with the layer's own rectangle, so both must share the same
  // coordinates.
  const TRect rect = OperationRectIn(*layer);
  BuildSlideMask(*mask, rect, SpinEdit2->Value(), RadioGroup3->ItemIndex(), RadioGroup4->ItemIndex());
  const TRect whole{0, 0, mask->Width(), mask->Height()};
  // With an alpha bitmap the colour is merged into layer and alpha together; otherwise only the
  // layer is painted. Mask, colour and opacity are the same in both cases.
  if (TBitmap* alpha = DrawingAlpha())
    MergeColorThroughMaskIntoLayer(*mask, ColorEdit1->Color(), whole, *layer, alpha, 0, 0, rect, Level(), nullptr);
  else
    PaintColorThroughMask(*mask, whole, *layer, 0, 0, rect, ColorEdit1->Color(), Level());
}

// ---- 3D button --------------------------------------------------------------------

TButton3DForm::TButton3DForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("Button3DForm", "MenuEncadrementBouton3D", 10, 100, 70, 5, GetTrFmtOpacity, Builtin("GetTrFmtOpacity"));
  AddLabel(GetTrLblWidth, 8);
  SpinEdit1 = AddSpinEdit(4, 50, 10, 4);
  RadioButton2 = AddRadioButton(GetTrMnuSingleBevel, true, 8);
  RadioButton3 = AddRadioButton(GetTrMnuDoubleBevel, false, 2);
  RepeatCondition = 1;
  LayoutControls();
}
bool TButton3DForm::CheckParams() {
  const int w = SpinEdit1->Value();
  // A single bevel takes w on each side and a double one is allowed 2w, with a pixel or two left
  // in the middle: a width of 10 needs 21 or 42 pixels.
  const int need = RadioButton3->isChecked() ? 4 * w + 2 : 2 * w + 1;
  return SizeFits(*this, need, need, [this](const std::string& T) { Warn(T); });
}
TFilterRender TButton3DForm::MakeRender() {
  const int w = SpinEdit1->Value(), opacity = Level();
  const bool twice = RadioButton3->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // The rectangle moves in by w before each set of rings. For w = 10 and an area 100 wide, the
    // first set uses a rectangle 80 wide and 10 rings; the second uses 60 and 5, with the last
    // flag reversed.
    TRect r = Inset(R, w);
    DrawBevelRings(L, r, w, opacity, false);
    if (!twice) return;
    r = Inset(r, w);
    DrawBevelRings(L, r, w / 2, opacity, true);
  };
}
void TButton3DForm::ApplyFilter() {
  TFilterNForm::ApplyFilter();
  // Cleared only after the base call, so the base class still works with the earlier value while
  // it draws.
  ConfineAfterApply = false;
}

// ---- Raised borders ---------------------------------------------------------------

TFrame3DForm::TFrame3DForm(QWidget* Owner) : TFilterNForm(Owner) {
  // The caption becomes part of a format string, so a percent sign in the translated text has to
  // be escaped before %d is added.
  Setup("Frame3DForm", "MenuEncadrementRelief", 1, 30, 4, 1, EscapePercent(GetTrLblWidth) + " %d", "Epaisseur : %d");
  CheckBox1 = AddCheckBox(ItemText("MenuFiltreLisser"), true, 8);
  RepeatCondition = 1;
  LayoutControls();
}
bool TFrame3DForm::CheckParams() {
  // This is less than the inner rings need: with a level of 4, sizes from 13 to 24 are accepted
  // but get the outer bevel only, and from 25 on the sunken rings appear as well.
  const int need = 3 * Level() + 1;
  return SizeFits(*this, need, need, [this](const std::string& T) { Warn(T); });
}
void TFrame3DForm::RenderBorders(TBitmap& Layer, const TBitmap& Before, const TRect& Rect, int P, bool Smooth) {
  TRect r = Inset(Rect, P);
  DrawBevelRings(Layer, r, P, 60, false);
  // Below 6P + 1 pixels the inside vanishes: no sunken rings and nothing
  // copied back, which would otherwise land on the bevel.
  r = Inset(r, 2 * P);
  const bool inside = Proper(r);
  if (inside) DrawBevelRings(Layer, r, P, 60, true);
  if (!Smooth) return;
  // The radius grows slowly with the border and is at least 1: a level of 4 gives 1 and a level of
  // 30 gives 4.
  GaussianBlur(&Layer, Rect, std::max(1, P / 7));
  // The blur covers the whole rectangle, so the inside is copied back from the image before. Only
  // the borders stay smoothed.
  if (inside) CopyBitmap24Rect(Before, TRect{0, 0, Before.Width(), Before.Height()}, Layer, 0, 0, r);
}
TFilterRender TFrame3DForm::MakeRender() {
  const int p = Level();
  const bool smooth = CheckBox1->isChecked();
  return [=](TBitmap& L, const TBitmap& Before, const TRect& R) { RenderBorders(L, Before, R, p, smooth); };
}
void TFrame3DForm::ApplyFilter() {
  TFilterNForm::ApplyFilter();
  ConfineAfterApply = false;
}

// ---- Ripple -----------------------------------------------------------------------

TRippleForm::TRippleForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("RippleForm", "MenuFiltreOnde", 3, 60, 20, 3, GetTrFmtPeriod, Builtin("GetTrFmtPeriod"));
  // The label starts empty; linking it to the slider below supplies its format.
  LblAmplitude = AddLabel("", 12);
  TrackBar1 = AddTrackBar(3, 60, 4, 20, 3, 3);
  LinkTrackBarLabel(TrackBar1, LblAmplitude, GetTrFmtAmplitude, Builtin("GetTrFmtAmplitude"));
  RadioButton2 = AddRadioButton(GetTrLblHorzAxis, true, 8);
  RadioButton3 = AddRadioButton(GetTrLblVertAxis, false, 2);
  LayoutControls();
}
TFilterRender TRippleForm::MakeRender() {
  const int wave = Level(), amplitude = TrackBar1->value();
  // The routine's vertical shift is what the user knows as the horizontal axis.
  const bool vertical = RadioButton2->isChecked();
  return [=](TBitmap& L, const TBitmap& Before, const TRect& R) { FilterRipple(Before, L, wave, amplitude, vertical, R); };
}

// ---- Radial mask ------------------------------------------------------------------

TRadialMaskForm::TRadialMaskForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("RadialMaskForm", "MenuFiltreMasqueRadial", 0, 80, 30, 5, GetTrFmtLevel2, Builtin("GetTrFmtLevel2"));
  QLabel* first = AddLabel(GetTrLblColor1, 8);
  ColorEdit1 = AddColorEdit(clBlack, 4);
  ColorEdit1->resize(89, ColorEdit1->height());
  QLabel* second = AddLabel(GetTrLblColor2, 0);
  // The second label and colour field are moved up beside the first pair, forming a second column
  // at 120.
  second->move(120, first->y());
  ColorEdit2 = AddColorEdit(clWhite, 0);
  ColorEdit2->setGeometry(120, ColorEdit1->y(), 89, ColorEdit1->height());
  // Two colours: a pick on the image would not know which one it meant.
  HasPickColorEdit = false;
  PickColorEdit = nullptr;
  LayoutControls();
}
TFilterRender TRadialMaskForm::MakeRender() {
  const int hardness = Level();
  const TColor c1 = ColorEdit1->Color(), c2 = ColorEdit2->Color();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    const TPasses passes(2);
    // At 100 percent the second colour replaces the picture inside the rectangle, so the disc is
    // drawn on a plain ground.
    BlendRectWithColor24(L, c2, 100, R);
    // The disc sits in the middle and its radius is half the shorter side: an area of 200 by 100
    // at the origin gives centre 100, 50 and radius 50.
    PaintSoftDisc(L, c1, (R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2, std::min(R.Width(), R.Height()) / 2,
                  hardness, R);
    // The blur comes last so that it also smooths the disc's transition into the ground.
    GaussianBlur(&L, R, 2);
  };
}
