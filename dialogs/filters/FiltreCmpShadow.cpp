// The drop shadow, the progressive contour and the 3D contour: grey masks
// built from the selection's shape, turned into ramps and crescents, and a
// colour painted through them. The outward effects put the object's own
// pixels back and widen the undo item's region to everything they touch.
#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <stdexcept>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/Spin2.h"
#include "dialogs/filters/FilterDialogAids.h"
#include "dialogs/filters/FiltreCmp.h"
#include "document/selection/SelMask.h"
#include "document/undo/Undo.h"
#include "pixel/Blurs.h"
#include "pixel/Gradients.h"
#include "pixel/GreyMask.h"
#include "pixel/LayerMerge.h"
#include "pixel/NoiseTextures.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"

using namespace filter_aids;

TShadowForm* ShadowForm = nullptr;
TProgCtrForm* ProgCtrForm = nullptr;
TBorder3DForm* Border3DForm = nullptr;

namespace {

// A negative inset widens all four sides: {10, 10, 50, 50} by 6 gives {4, 4, 56, 56}. The result
// is not cut to the layer.
TRect Grown(const TRect& R, int N) { return Inset(R, -N); }
TRect Moved(const TRect& R, int DX, int DY) { return TRect{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY}; }
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }
TColor Grey(int G) { return TColor(G | (G << 8) | (G << 16)); }

// The current undo item takes Rect of the before-operation copies, so that
// the next preview's restore and Undo cover everything the effect touched.
void CaptureRegion(const TRect& Rect) {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  TUndoList* list = s->ActiveUndoList();
  // The cast gives null both for no current item and for an item of another kind; in either case
  // nothing is captured.
  auto* item = list ? dynamic_cast<TUndoBmpItem*>(list->Current()) : nullptr;
  const TBitmap* before = s->OperationImage();
  const TBitmap* alpha = s->OperationAlpha();
  if (!item || !before || before->Empty()) return;
  // Runs before the callers paint, so when the capture fails the exception leaves with the layer
  // still undrawn.
  if (!item->CaptureRegion(before, alpha && !alpha->Empty() ? alpha : nullptr, Rect))
    throw std::runtime_error("Mémoire insuffisante pour annuler cette opération !");
}

// The colour painted through Mask over Rect at Percent, into the alpha
// plane too when UseAlpha.
void PaintColour(const TBitmap& Mask, const TRect& Rect, TColor Colour, int Percent, bool UseAlpha) {
  // The services and the layer are used without a test here: Ready must have passed first.
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s->ActiveLayerBitmap();
  TBitmap* alpha = UseAlpha ? s->ActiveLayerAlpha() : nullptr;
  // With an alpha plane one call changes colour and alpha together; otherwise the colour plane
  // alone is painted.
  if (alpha && !alpha->Empty())
    MergeColorThroughMaskIntoLayer(Mask, Colour, WholeOf(Mask), *layer, alpha, 0, 0, Rect, Percent, nullptr);
  else
    PaintColorThroughMask(Mask, WholeOf(Mask), *layer, 0, 0, Rect, Colour, Percent);
}

// The object's own pixels (the selection's shape at Rect) come back from
// the before-operation copies: colour, and alpha when UseAlpha.
void PutBack(TBitmap& Mask, const TRect& Rect, bool UseAlpha) {
  TMainFormServices* s = MainFormServices();
  const TRect r = Grown(Rect, 1);
  // The mask still holds the effect's own greys. They are wiped first, with a pixel to spare
  // around the shape, because any black left over would copy old pixels back over the effect. This
  // destroys the mask, so it has to be the effect's last step.
  BlendRectWithColor24(Mask, clWhite, 100, r);
  DrawSelectionShapeFilled(Mask, Rect, clBlack, Smooth());
  const TBitmap* before = s->OperationImage();
  MergeBitmap24Masked(*before, WholeOf(*before), *s->ActiveLayerBitmap(), 0, 0, r, 100, &Mask);
  TBitmap* alpha = s->ActiveLayerAlpha();
  const TBitmap* beforeAlpha = s->OperationAlpha();
  // Both the live alpha plane and its earlier copy must hold pixels, as one is restored from the
  // other.
  if (UseAlpha && alpha && !alpha->Empty() && beforeAlpha && !beforeAlpha->Empty())
    MergeBitmap24Masked(*beforeAlpha, WholeOf(*beforeAlpha), *alpha, 0, 0, r, 100, &Mask);
}

// The ring loops report their position from 0 to their count.
struct TRingProgress {
  // Step 0 opens the count, 1 reports a position and 2 closes it; the destructor closes it even
  // when a ring loop ends in an exception.
  explicit TRingProgress(int Count) { FilterProgressStep(0, Count); }
  ~TRingProgress() { FilterProgressStep(2, 0); }
  void At(int Position) const { FilterProgressStep(1, Position); }
};

// The condition for the drawing helpers, checked by each ApplyFilter here before anything else: a
// layer to draw into and a before-operation copy to restore from.
bool Ready() {
  TMainFormServices* s = MainFormServices();
  if (!s || !s->ActiveLayerBitmap()) return false;
  const TBitmap* before = s->OperationImage();
  return before && !before->Empty();
}

}  // namespace

// ---- Drop shadow ------------------------------------------------------------------

TShadowForm::TShadowForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("ShadowForm"));
  CaptionFromMenu("MenuFiltreOmbre");
  RemoveSlider();
  QLabel* color = AddLabel(GetTrLblColor, 16);
  ColorEdit1 = AddColorEdit(clBlack, 4);
  QLabel* opacity = AddLabel(GetTrLblOpacity, 0);
  opacity->move(Scale(112), color->y());
  SpinEdit2 = AddSpinEdit(10, 100, 80, 0);
  SpinEdit2->move(Scale(112), ColorEdit1->y());
  QLabel* dx = AddLabel(std::string(GetTrLblDeltaX) + " :", 10);
  SpinEdit3 = AddSpinEdit(-100, 100, 7, 4);
  QLabel* dy = AddLabel(std::string(GetTrLblDeltaY) + " :", 0);
  dy->move(Scale(112), dx->y());
  SpinEdit4 = AddSpinEdit(-100, 100, 7, 0);
  SpinEdit4->move(Scale(112), SpinEdit3->y());
  RadioGroup5 = AddRadioGroup(GetTrLblStyle, 8);
  RadioGroup5->SetItems({QString::fromStdString(GetTrLblFlat), QString::fromStdString(ItemText("MenuFiltreProgressif"))});
  SetRadioGroupIndexSilently(RadioGroup5, 1);
  RepeatCondition = 3;
  RepeatUndoKind = 10;
  LayoutControls();
}

TRect TShadowForm::ShadowRegion(const TRect& Rect, int DX, int DY, bool Progressive) {
  // Only the side the shadow falls towards moves, so the region holds the object and its shadow.
  // {100, 100, 200, 200} with DX 7 and DY -5 becomes {100, 95, 207, 200}, and {94, 89, 213, 206}
  // with the progressive style. The 6 must match the growth in RenderShadow.
  TRect r = Rect;
  (DX <= 0 ? r.Left : r.Right) += DX;
  (DY <= 0 ? r.Top : r.Bottom) += DY;
  return Progressive ? Grown(r, 6) : r;
}

void TShadowForm::ApplyFilter() {
  // The shadow lies outside the selection's shape, so the result must not be confined to it.
  ConfineAfterApply = false;
  if (!Ready()) return;
  TMainFormServices* s = MainFormServices();
  // Read once for each application, so that painting and putting back agree on the planes they
  // change.
  UseAlpha = s->DrawOnAlpha();
  const int dx = SpinEdit3->Value(), dy = SpinEdit4->Value();
  // Taken before the shadow reaches the layer.
  CaptureRegion(ShadowRegion(s->GetOperationRect(), dx, dy, RadioGroup5->ItemIndex() == 1));
  RenderShadow(dx, dy);
}

void TShadowForm::RenderShadow(int DX, int DY) {
  std::unique_ptr<TBitmap> mask = NewSelectionMaskBitmap(true);
  if (!mask) return;
  TMainFormServices* s = MainFormServices();
  const TRect rect = s->GetOperationRect();
  TRect r = Moved(rect, DX, DY);
  DrawSelectionShapeFilled(*mask, r, clBlack, Smooth());
  if (RadioGroup5->ItemIndex() == 1) {
    // Grown before the blur, so that the soft edge has room to fade and the paint below covers it.
    r = Grown(r, 6);
    GaussianBlurMask(mask.get(), r, 3);
  }
  // The shadow is painted over the object as well, and the object is then put back on top. The
  // order cannot be swapped, since PutBack redraws the mask.
  PaintColour(*mask, r, ColorEdit1->Color(), SpinEdit2->Value(), UseAlpha);
  PutBack(*mask, rect, UseAlpha);
}

// ---- Progressive contour ----------------------------------------------------------

std::function<void(const TBitmap& Mask, bool DrawnShape)> TProgCtrForm::RampHook;

TProgCtrForm::TProgCtrForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("ProgCtrForm", "MenuFiltreProgressif", 50, 100, 100, 2, GetTrFmtOpacity, Builtin("GetTrFmtOpacity"));
  QLabel* color = AddLabel(GetTrLblColor, 8);
  ColorEdit1 = AddColorEdit(clBlack, 4);
  QLabel* width = AddLabel(GetTrLblWidth, 0);
  width->move(Scale(112), color->y());
  // The lower limit of 3 also keeps the divisions by the width in the ring loops away from zero.
  SpinEdit2 = AddSpinEdit(3, 100, 20, 0);
  SpinEdit2->move(Scale(112), ColorEdit1->y());
  CheckBox3 = AddCheckBox(GetTrLblOutside, false, 8);
  RadioGroup4 = AddRadioGroup(GetTrLblStyle, 8);
  RadioGroup4->resize(RadioGroup4->width(), Scale(85));
  RadioGroup4->SetItems({QString::fromStdString(GetTrLblNone), QString::fromStdString(ItemText("MenuFiltreFlou")),
                         QString::fromStdString(ItemText("MenuFiltreDiffusion"))});
  SetRadioGroupIndexSilently(RadioGroup4, 1);
  RepeatCondition = 2;
  RepeatUndoKind = 10;
  LayoutControls();
}

void TProgCtrForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  const bool shown = s && s->SelectionShown();
  // An outside contour needs a selection on screen to go around, so without one the choice is both
  // disabled and cleared.
  CheckBox3->setEnabled(shown);
  if (!shown) {
    // The signal is held back, so that clearing the box does not count as a change made by the
    // user.
    QSignalBlocker block(CheckBox3);
    CheckBox3->setChecked(false);
  }
}

bool TProgCtrForm::CheckParams() {
  if (CheckBox3->isChecked()) return true;
  // An inward ramp takes its width from both sides and leaves one pixel in the middle: a width of
  // 20 needs 41. An outward one takes nothing from the inside, so it skips the test.
  const int need = 2 * SpinEdit2->Value() + 1;
  return SizeFits(*this, need, need, [this](const std::string& T) { Warn(T); });
}

void TProgCtrForm::ApplyFilter() {
  ConfineAfterApply = false;
  if (!Ready()) return;
  UseAlpha = MainFormServices()->DrawOnAlpha();
  // Must be a named object: it holds the rectangle shape until this method ends, and RenderContour
  // reads the shape while it lives.
  const TRectShapeWhileHidden rectangle;
  RenderContour();
}

void TProgCtrForm::RenderContour() {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = s->ActiveSelection();
  const TMyShape shape = sel ? sel->Shape() : ssRect;
  // These shapes can be drawn again at any size, so their rings are simply redrawn. Any other
  // shape has to be grown or shrunk pixel by pixel from a mask.
  const bool drawn = shape == ssRect || shape == ssEllipse || shape == ssRoundRect || shape == ssLosange;
  // A blurred contour counts two passes, the rings and then the blur; the other styles count the
  // rings alone.
  const TPasses passes(RadioGroup4->ItemIndex() == 1 ? 2 : 1);
  if (CheckBox3->isChecked())
    drawn ? OuterContourSimple() : OuterContourMask();
  else
    drawn ? InnerContourSimple() : InnerContourMask();
}

// The two areas differ for the inward mask method, which blurs beyond the rectangle but scatters
// only within it. With the first style the ramp stays as drawn.
void TProgCtrForm::ApplyStyle(TBitmap& Mask, const TRect& BlurArea, const TRect& ScatterArea) {
  switch (RadioGroup4->ItemIndex()) {
    case 1: GaussianBlurMask(&Mask, BlurArea, 6); break;
    case 2: ScatterPixels24(Mask, 4, 0, ScatterArea); break;
    default: break;
  }
}

void TProgCtrForm::PaintThrough(const TBitmap& Mask, const TRect& Rect) {
  PaintColour(Mask, Rect, ColorEdit1->Color(), Level(), UseAlpha);
}

void TProgCtrForm::PutObjectBack(TBitmap& Mask, const TRect& Rect) { PutBack(Mask, Rect, UseAlpha); }

void TProgCtrForm::CaptureUndoRegion(const TRect& Rect) { CaptureRegion(Rect); }

void TProgCtrForm::InnerContourSimple() {
  std::unique_ptr<TBitmap> mask = NewSelectionMaskBitmap(false);
  if (!mask) return;
  TMainFormServices* s = MainFormServices();
  const TRect rect = s->GetOperationRect();
  const int n = SpinEdit2->Value();
  TRect r2 = rect;
  const TRingProgress progress(n);
  for (int k = n; k >= 0; --k) {
    // Drawn from the outside in, each smaller shape covering the middle of the last. A width of 20
    // gives greys 0, 12, 25 and so on to 255, so the colour is full at the edge and gone at the
    // centre. The size test leaves the last shape at least one pixel wide.
    DrawSelectionShapeFilled(*mask, r2, Grey((n - k) * 255 / n), true);
    r2 = Inset(r2, 1);
    progress.At(n - k);
  }
  if (RampHook) RampHook(*mask, true);
  ApplyStyle(*mask, rect, rect);
  PaintThrough(*mask, rect);
  // Confining after the operation is off for this dialog, so the inward contour is cut to the
  // shape here.
  s->ClipToSelection(Smooth() ? 2 : 0);
}

void TProgCtrForm::InnerContourMask() {
  std::unique_ptr<TBitmap> mask = NewSelectionMaskBitmap(true);
  if (!mask) return;
  TMainFormServices* s = MainFormServices();
  const TRect rect = s->GetOperationRect();
  DrawSelectionShapeFilled(*mask, rect, clBlack, false);
  // The ramp grows in a scratch plane of its own: nothing of the layer is
  // borrowed, so a failure half-way leaves the layer as the undo item knows it.
  const TRect area0 = Grown(rect, 4);
  TBitmap scratch;
  // Starts black, so everything outside the shape counts as full colour; a blur then does not thin
  // the contour at the edge, and the clip at the end removes the surplus.
  NewBitmap24(scratch, mask->Width(), mask->Height(), clBlack);
  const int n = SpinEdit2->Value();
  TRect area = area0;
  const TRingProgress progress(n);
  for (int k = n; k >= 0; --k) {
    // What is still black in the mask is painted into the scratch plane in a lighter grey, then
    // the black shrinks by one pixel. A pixel thus keeps the grey of the last turn that reached
    // it, which grows with its distance from the edge.
    PaintColorThroughMask(*mask, area, scratch, area.Left, area.Top, area, Grey((n - k) * 255 / n), 100);
    GrowMask24(*mask, -1, area);
    // The shape shrinks at the same pace, so the area keeps its margin of 4 around it.
    area = Inset(area, 1);
    progress.At(n - k);
  }
  // The ramp returns to the mask, because the style and the paint work there.
  CopyBitmap24Rect(scratch, area0, *mask, area0.Left, area0.Top, area0);
  if (RampHook) RampHook(*mask, false);
  ApplyStyle(*mask, area0, rect);
  PaintThrough(*mask, rect);
  s->ClipToSelection(Smooth() ? 2 : 0);
}

void TProgCtrForm::OuterContourSimple() {
  std::unique_ptr<TBitmap> mask = NewSelectionMaskBitmap(true);
  if (!mask) return;
  TMainFormServices* s = MainFormServices();
  const TRect rect = s->GetOperationRect();
  const int n = SpinEdit2->Value();
  TRect r = Grown(rect, n);
  const bool styled = RadioGroup4->ItemIndex() != 0;
  // Captured before any paint, and as wide as the styled area below; the two growths of 7 must
  // stay equal.
  CaptureUndoRegion(styled ? Grown(r, 7) : r);
  TRect r2 = r;
  const TRingProgress progress(n);
  for (int k = n; k >= 1; --k) {
    // The largest shape comes first in white and each smaller one is darker: a width of 20 gives
    // 255, 243 and so on down to 13 for the shape one pixel out. The colour is therefore strongest
    // next to the object.
    DrawSelectionShapeFilled(*mask, r2, Grey(255 - (n - k) * 255 / n), true);
    r2 = Inset(r2, 1);
    progress.At(n - k);
  }
  if (styled) {
    r = Grown(r, 7);
    ApplyStyle(*mask, r, r);
  }
  PaintThrough(*mask, r);
  // The innermost ring is a filled shape that covers the object too, so the object's pixels are
  // restored last.
  PutObjectBack(*mask, rect);
}

void TProgCtrForm::OuterContourMask() {
  std::unique_ptr<TBitmap> mask = NewSelectionMaskBitmap(true);
  if (!mask) return;
  TMainFormServices* s = MainFormServices();
  const TRect rect = s->GetOperationRect();
  const int n = SpinEdit2->Value();
  // The loop below makes n + 2 turns and grows by one pixel in each, so its last area is exactly
  // this rectangle.
  TRect r = Grown(rect, n + 2);
  const bool styled = RadioGroup4->ItemIndex() != 0;
  CaptureUndoRegion(styled ? Grown(r, 7) : r);
  // The growing shape lives in a scratch plane of its own (white, the
  // shape black), never in the layer.
  TBitmap scratch;
  NewBitmap24(scratch, mask->Width(), mask->Height(), clWhite);
  // Both planes start from the same black shape: the scratch one keeps growing, while the mask
  // collects the edge of each stage.
  DrawSelectionShapeFilled(scratch, rect, clBlack, false);
  DrawSelectionShapeFilled(*mask, rect, clBlack, false);
  TRect r2 = rect;
  const TRingProgress progress(n + 1);
  for (int k = n + 1; k >= 0; --k) {
    r2 = Grown(r2, 1);
    GrowMask24(scratch, 1, r2);
    // Each stage is stroked in a lighter grey than the one before. With a width of 20 the divisor
    // is 21 and the greys run 0, 12, 24 and so on to 255, fading away from the object.
    StrokeMaskEdge(scratch, *mask, Grey((n + 1 - k) * 255 / (n + 1)), 3, 128, r2);
    progress.At(n + 1 - k);
  }
  if (styled) {
    r = Grown(r, 7);
    ApplyStyle(*mask, r, r);
  }
  PaintThrough(*mask, r);
  PutObjectBack(*mask, rect);
}

// ---- 3D contour -------------------------------------------------------------------

namespace {

// The offset counts in crescent widths and is multiplied by W when drawn; Corner is the kind
// handed to DrawDiagonalGradient.
struct TCrescent {
  int DX, DY;
  uint8_t Corner;
};
// Per position: the light's white copy offset (in widths) and gradient
// corner, then the shade's.
constexpr TCrescent kLight[4] = {{1, 1, 6}, {1, -1, 7}, {-1, 1, 9}, {-1, -1, 8}};
// The light's table read backwards: the shade at position p is the light at 3 - p, so the two lie
// at opposite corners. Both follow the order of RadioGroup7's items.
constexpr TCrescent kShade[4] = {{-1, -1, 8}, {-1, 1, 9}, {1, -1, 7}, {1, 1, 6}};

void DrawCrescent(TBitmap& S, const TRect& Inner, const TCrescent& C, bool Gradient, int W, int Blur) {
  // Expects S white around the shape. The white copy hides all but a strip of the black one: for
  // the light at position 0 and a width of 7 it moves by (7, 7), leaving black along the top and
  // left.
  DrawSelectionShapeFilled(S, Inner, clBlack, true);
  DrawSelectionShapeFilled(S, Moved(Inner, C.DX * W, C.DY * W), clWhite, true);
  if (Gradient) {
    TBitmap g;
    NewBitmap24(g, S.Width(), S.Height(), clWhite);
    DrawDiagonalGradient(g, clBlack, clWhite, C.Corner, true, WholeOf(g));
    // The lighter value wins, so the strip fades with the gradient while white areas stay white.
    MaxMergeMask24(g, S, 0, 0, WholeOf(S));
  }
  GaussianBlurMask(&S, WholeOf(S), Blur);
}

// Keeps the table index in range: -1, no item chosen, gives 0.
int Position(int P) { return std::clamp(P, 0, 3); }

}  // namespace

TBorder3DForm::TBorder3DForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("Border3DForm"));
  CaptionFromMenu("MenuFiltreCtr3D");
  RemoveSlider();
  CheckBox1 = AddCheckBox(GetTrLblColor1, true, 16);
  ColorEdit2 = AddColorEdit(clWhite, 4);
  Pipette2 = AddPipetteButton(ColorEdit2, true);
  CheckBox3 = AddCheckBox(GetTrLblColor2, true, 0);
  CheckBox3->move(Scale(144), CheckBox1->y());
  ColorEdit4 = AddColorEdit(clBlack, 0);
  ColorEdit4->move(Scale(144), ColorEdit2->y());
  Pipette4 = AddPipetteButton(ColorEdit4, false);
  // The two pipettes may both be up (a colour unchecked): their own rule.
  Pipette2->setAutoExclusive(false);
  Pipette4->setAutoExclusive(false);
  // Qt sends clicked for the user's clicks and not for setChecked, so the two handlers cannot set
  // each other off.
  connect(Pipette2, &QToolButton::clicked, this, [this](bool On) {
    if (On) Pipette4->setChecked(false);
  });
  connect(Pipette4, &QToolButton::clicked, this, [this](bool On) {
    if (On) Pipette2->setChecked(false);
  });
  QLabel* width = AddLabel(GetTrLblWidth, 8);
  SpinEdit5 = AddSpinEdit(1, 40, 7, 4);
  QLabel* opacity = AddLabel(GetTrLblOpacity, 0);
  opacity->move(CheckBox3->x(), width->y());
  SpinEdit6 = AddSpinEdit(10, 100, 80, 0);
  SpinEdit6->move(CheckBox3->x(), SpinEdit5->y());
  RadioGroup7 = AddRadioGroup(GetTrLblPosition, 8);
  RadioGroup7->SetColumns(2);
  RadioGroup7->SetItems({QString::fromStdString(GetTrLblTopLeft), QString::fromStdString(GetTrLblBottomLeft),
                         QString::fromStdString(GetTrLblTopRight), QString::fromStdString(GetTrLblBottomRight)});
  SetRadioGroupIndexSilently(RadioGroup7, 0);
  CheckBox8 = AddCheckBox(ItemText("MenuFiltreAdoucir"), true, 8);
  CheckBox9 = AddCheckBox(ItemText("MenuFiltreDegrade"), false, 2);
  for (QCheckBox* box : {CheckBox1, CheckBox3}) {
    // Drops whatever toggled already calls on this dialog, so that ColorBoxClick alone answers; it
    // reports the change itself at its end.
    disconnect(box, &QCheckBox::toggled, this, nullptr);
    connect(box, &QCheckBox::toggled, this, [this] { ColorBoxClick(); });
  }
  RepeatCondition = 2;
  RepeatUndoKind = 7;
  LayoutControls();
}

void TBorder3DForm::ColorBoxClick() {
  const bool one = CheckBox1->isChecked(), two = CheckBox3->isChecked();
  Pipette2->setEnabled(one);
  ColorEdit2->setEnabled(one);
  Pipette4->setEnabled(two);
  ColorEdit4->setEnabled(two);
  // A colour that is switched off gives up its pipette, and the other does not take over, so both
  // can be up.
  if (!one) Pipette2->setChecked(false);
  if (!two) Pipette4->setChecked(false);
  // The box just checked takes the pipette.
  QObject* box = sender();
  // The sender is known only while the signal is being delivered, so the pipette moves in answer
  // to the box just checked.
  if (box == CheckBox1 && one) {
    Pipette2->setChecked(true);
    Pipette4->setChecked(false);
  } else if (box == CheckBox3 && two) {
    Pipette4->setChecked(true);
    Pipette2->setChecked(false);
  }
  ParamChanged(true);
}

void TBorder3DForm::ColorPicked(TColor Color) {
  // With both pipettes up the picked colour is dropped.
  if (Pipette2->isChecked())
    ColorEdit2->SetColor(Color);
  else if (Pipette4->isChecked())
    ColorEdit4->SetColor(Color);
}

void TBorder3DForm::DrawBevelLight(TBitmap& S, const TRect& Inner, int Position, bool Gradient, int W, int Blur) {
  // The parameter hides the function of the same name, hence the leading colons.
  DrawCrescent(S, Inner, kLight[::Position(Position)], Gradient, W, Blur);
}

void TBorder3DForm::DrawBevelShade(TBitmap& S, const TRect& Inner, int Position, bool Gradient, int W, int Blur) {
  DrawCrescent(S, Inner, kShade[::Position(Position)], Gradient, W, Blur);
}

// The paint stays within the operation rectangle, so no wider undo region is captured here.
void TBorder3DForm::ApplyFilter() {
  if (!Ready()) return;
  Render3DContour();
}

void TBorder3DForm::Render3DContour() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s->ActiveLayerBitmap();
  const bool light = CheckBox1->isChecked(), shade = CheckBox3->isChecked(), gradient = CheckBox9->isChecked();
  // Each colour counts one pass for its blur and one more for its gradient: both colours with the
  // gradient make 4. With no colour the count is still held at 1.
  const int passes = (light ? 1 + int(gradient) : 0) + (shade ? 1 + int(gradient) : 0);
  const TPasses counted(std::max(1, passes));
  if (!light && !shade) return;
  const int w = SpinEdit5->Value(), opacity = SpinEdit6->Value(), position = RadioGroup7->ItemIndex();
  // Serves as the margin around the shape and as the blur's strength: a width of 7 gives 5 when
  // softened, otherwise 1. The margin gives the blur white to mix with at the rectangle's edge.
  const int m = CheckBox8->isChecked() ? w / 2 + 2 : 1;
  const TRect rect = s->GetOperationRect();
  TBitmap scratch;
  NewBitmap24(scratch, rect.Width() + 2 * m, rect.Height() + 2 * m, clWhite);
  const TRect inner = Inset(WholeOf(scratch), m);
  if (shade) {
    DrawBevelShade(scratch, inner, position, gradient, w, m);
    // Shifted by the margin so that the inner rectangle falls on the operation rectangle, which
    // also limits the paint.
    PaintColorThroughMask(scratch, WholeOf(scratch), *layer, rect.Left - m, rect.Top - m, rect, ColorEdit4->Color(),
                          opacity);
  }
  if (light) {
    // The shade has used the same plane, and its crescent would be painted again in the light's
    // colour without this wipe. The light goes on second, so it lies over the shade where they
    // meet.
    BlendRectWithColor24(scratch, clWhite, 100, WholeOf(scratch));
    DrawBevelLight(scratch, inner, position, gradient, w, m);
    PaintColorThroughMask(scratch, WholeOf(scratch), *layer, rect.Left - m, rect.Top - m, rect, ColorEdit2->Color(),
                          opacity);
  }
}
