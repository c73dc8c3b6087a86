// The layer-transparency dialogs: uniform opacity, progressive and
// scattered edges, a transparency gradient and transparency by colour,
// each on the current layer's alpha plane (0 opaque, 255 transparent).
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "controls/ColorEditor.h"
#include "controls/MyDirection.h"
#include "dialogs/filters/FilterDialogAids.h"
#include "dialogs/filters/FiltreCmp.h"
#include "document/layerops/LayerOps.h"
#include "pixel/ColorUtils.h"
#include "pixel/Gradients.h"
#include "pixel/GreyMask.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"

using namespace filter_aids;

TAlphaOpacity* AlphaOpacity = nullptr;
TAlphaProgContour* AlphaProgContour = nullptr;
TAlphaDispContour* AlphaDispContour = nullptr;
TAlphaGradientForm* AlphaGradientForm = nullptr;
TAlphaColorForm* AlphaColorForm = nullptr;

namespace {
// The same value in all three channel bytes: 128 gives 0x808080. G must stay within 0 to 255, or
// it spills into the next channel.
TColor Grey(int G) { return TColor(G | (G << 8) | (G << 16)); }
// Null without services, without an alpha plane or with an empty one; callers test the result
// before they draw.
TBitmap* LayerAlpha() {
  TMainFormServices* s = MainFormServices();
  TBitmap* a = s ? s->ActiveLayerAlpha() : nullptr;
  return a && !a->Empty() ? a : nullptr;
}
}  // namespace

TAlphaFilterForm::TAlphaFilterForm(QWidget* Owner) : TFilterNForm(Owner) {
  RepeatUndoKind = 8;
  RepeatCondition = 4;
}

// Serves the dialogs that supply a MakeRender. Here the before-operation copy is the alpha plane,
// so it goes to the render as the Before image. The dialogs whose work needs other inputs override
// this method instead.
void TAlphaFilterForm::ApplyFilter() {
  TMainFormServices* s = MainFormServices();
  const TFilterRender render = MakeRender();
  TBitmap* alpha = LayerAlpha();
  const TBitmap* before = s ? s->OperationImage() : nullptr;
  if (!render || !alpha || !before || before->Empty()) return;
  // The cut can leave an empty rectangle, and then nothing is drawn.
  const TRect r = OperationRectIn(*alpha);
  if (Proper(r)) render(*alpha, *before, r);
}

// ---- Opacity ----------------------------------------------------------------------

TAlphaOpacity::TAlphaOpacity(QWidget* Owner) : TAlphaFilterForm(Owner) {
  Setup("AlphaOpacity", "MenuCalqueOpacite", 0, 100, 100, 5, GetTrFmtOpacity, Builtin("GetTrFmtOpacity"));
  CheckBox1 = AddCheckBox(GetTrBtnReset, false, 8);
  LayoutControls();
}
TFilterRender TAlphaOpacity::MakeRender() {
  const int level = Level();
  const bool reset = CheckBox1->isChecked();
  return [=](TBitmap& A, const TBitmap&, const TRect& R) {
    // Reset replaces the plane by one grey: at 40 each pixel becomes about 153, whatever it was.
    // Without it, white is mixed in at 100 - level, so at 40 an alpha of 0 goes to about 153 and
    // one of 100 to about 193, and at 100 nothing changes.
    if (reset)
      BlendRectWithColor24(A, BlendColor(clWhite, clBlack, level), 100, R);
    else
      BlendRectWithColor24(A, clWhite, 100 - level, R);
  };
}

// ---- Progressive and scattered edges ----------------------------------------------

TAlphaProgContour::TAlphaProgContour(QWidget* Owner) : TAlphaFilterForm(Owner) {
  Setup("AlphaProgContour", "MenuCalqueBordProgressif", 1, 100, 10, 5, GetTrFmtRadius, Builtin("GetTrFmtRadius"));
}
void TAlphaProgContour::ApplyFilter() {
  // The slider is the radius, and the layer operation finds the current layer itself, so no render
  // function is involved.
  if (LayerAlpha()) FeatherLayerAlphaEdge(Level());
}

TAlphaDispContour::TAlphaDispContour(QWidget* Owner) : TAlphaFilterForm(Owner) {
  Setup("AlphaDispContour", "MenuCalqueBordDispersion", 1, 100, 10, 5, GetTrFmtRadius, Builtin("GetTrFmtRadius"));
}
void TAlphaDispContour::ApplyFilter() {
  if (LayerAlpha()) DiffuseLayerAlphaEdge(Level());
}

// ---- Gradient ---------------------------------------------------------------------

int TAlphaGradientForm::GradientKind(int Point) {
  // Even points are the sides and odd ones the corners: 0 (top) gives 3, 2 (right) gives 4. A
  // point out of range takes the nearest end, so -1 gives 3 and 12 gives 6.
  static constexpr int kinds[8] = {3, 9, 4, 8, 5, 7, 2, 6};
  return kinds[std::clamp(Point, 0, 7)];
}

TAlphaGradientForm::TAlphaGradientForm(QWidget* Owner) : TAlphaFilterForm(Owner) {
  Setup("AlphaGradientForm", "MenuCalqueDegrade", 1, 20, 20, 1, GetTrFmtLevel2, Builtin("GetTrFmtLevel2"));
  DirectionEdit1 = AddDirectionEdit(6, 0);
  DirectionEdit1->move(DirectionEdit1->x(), Scale(16));
  LblN->move(Scale(77), Scale(17));
  const int left = LblN->x() - 6;
  // The slider starts 6 left of its label and ends 6 beyond the mirror image of BApercu's left
  // margin.
  TBN->setGeometry(left, Scale(33), width() - left - BApercu->x() + 6, TBN->height());
  LayoutControls();
}
TFilterRender TAlphaGradientForm::MakeRender() {
  const int level = Level(), kind = GradientKind(DirectionEdit1->Direction());
  return [=](TBitmap& A, const TBitmap& Before, const TRect& R) {
    // Levels 1 to 20 become 5 to 100 percent of white, so 20 ends fully transparent and 10 about
    // half. This overwrites A, which is why the merge takes the old values from Before: an old 200
    // against a new 60 stays 200.
    DrawGradient(A, BlendColor(clBlack, clWhite, 5 * level), 100, clBlack, 100, uint8_t(kind), R);
    // The gradient only adds transparency: the more transparent value wins.
    MaxMergeMask24(Before, A, 0, 0, R);
  };
}

// ---- Transparency colour ----------------------------------------------------------

TAlphaColorForm::TAlphaColorForm(QWidget* Owner) : TAlphaFilterForm(Owner) {
  Setup("AlphaColorForm", "MenuImageCouleurTrans", 0, 100, 30, 5, GetTrFmtTolerance, Builtin("GetTrFmtTolerance"));
  // Both tops are read before anything moves, because the colour row takes the place of the label
  // and slider, which then go below it.
  const int labelTop = LblN->y(), sliderTop = TBN->y();
  QLabel* color = AddLabel(GetTrLblColor, 0);
  color->move(LblN->x(), labelTop);
  ColorEdit1 = AddColorEdit(clWhite, 0);
  ColorEdit1->move(ColorEdit1->x(), sliderTop);
  LblN->move(LblN->x(), ColorEdit1->y() + ColorEdit1->height() + Scale(16));
  // Placed from the label's new position, so it must follow the label's move.
  TBN->move(TBN->x(), LblN->y() + LblN->height() + Scale(4));
  LblOpacity = AddLabel("", 8);
  TrackBar2 = AddTrackBar(0, 100, 4, 0, 5, 5);
  LinkTrackBarLabel(TrackBar2, LblOpacity, GetTrFmtOpacity, Builtin("GetTrFmtOpacity"));
  Repeatable = false;
  LayoutControls();
}
void TAlphaColorForm::ApplyFilter() {
  TMainFormServices* s = MainFormServices();
  TBitmap* alpha = LayerAlpha();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!alpha || !layer) return;
  // The whole layer, whatever the operation rectangle.
  TBitmap mask;
  // White leaves a pixel alone, so those that do not match the colour keep their transparency.
  NewBitmap24(mask, alpha->Width(), alpha->Height(), clWhite);
  const TRect whole{0, 0, alpha->Width(), alpha->Height()};
  MaskFromColor(*layer, mask, ColorEdit1->Color(), Level(), false, whole);
  // The opacity is turned round into an alpha grey: 0 gives 255, 100 gives 0, and 30 gives 255 -
  // 76 = 179. At 100 percent the matching pixels take that grey in place of their old one.
  PaintColorThroughMask(mask, whole, *alpha, 0, 0, whole, Grey(255 - TrackBar2->value() * 255 / 100), 100);
}
