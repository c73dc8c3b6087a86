/*
 * Draws the outline and the filling of the path held by PathControl on the active layer. FormShow
 * measures the path into PathBounds, which the drawing methods use as their origin, so it has to
 * run before them. ApplyOnce reads Params, sets the undo item's region, fills, strokes, then fades
 * the result for the opacity. A solid colour is rendered as the path itself, while a hatch or a
 * pattern file covers the whole bounds and is then cut back to the path through the undo item.
 */
#include "dialogs/edit/CRPath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <stdexcept>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/edit/CR.h"
#include "document/model/LayeredDocument.h"
#include "document/paths/PathControl.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ControlUtils.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

bool IsTrueColour() {
  TMainFormServices* s = MainFormServices();
  return s && s->IsTrueColor();
}

TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

}  // namespace

// The pure virtual UpdateControlStates cannot be reached from the base constructor, so the first
// enabled states are set here, once the controls exist.
TCRPathForm::TCRPathForm(QWidget* Owner) : TContourFillForm(Owner, "CRPathForm", {108, 350, 378}) {
  SetTag(EdiMotif, TagExistingFile);
  ApplyTexts(FormatCaptionText(GetTrLblStrkeOptions, 0), FormatCaptionText(GetTrLblFillOptions, 0), {});
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  UpdateControlStates();
}

TCRPathParams TCRPathForm::Params() const {
  TCRPathParams p;
  p.Stroke = CBContour->isChecked();
  p.StrokeColor = ColorEdit1->Color();
  p.Width = SELargeur->Value();
  // A path of two vertices encloses nothing: its box is off, whatever it
  // remembered from an earlier showing.
  p.Fill = CBRempl->isEnabled() && CBRempl->isChecked();
  p.FillColor = ColorEdit2->Color();
  p.Style = BrushStyleOf();
  // A pattern box that is unchecked or disabled leaves FillPattern empty, and ApplyOnce then uses
  // the colour and style, even if the file field still holds a name.
  if (CBMotif->isEnabled() && CBMotif->isChecked()) p.FillPattern = EdiMotif->text().toStdString();
  p.Opacity = TBOpacite->value();
  return p;
}

void TCRPathForm::UpdateControlStates() {
  const bool stroke = CBContour->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(LblLargeur), static_cast<QWidget*>(SELargeur),
                     static_cast<QWidget*>(LblCouleur1), static_cast<QWidget*>(ColorEdit1), static_cast<QWidget*>(SB1)})
    w->setEnabled(stroke);
  UpdateFillStates();
}

void TCRPathForm::FormShow() {
  PreviewShown = false;
  ParamsChanged = true;
  PathBounds = TRect{};
  // Has to precede CaptureRegion, which grows this rectangle. Without a path control the bounds
  // stay empty.
  if (PathControl) PathBounds = PathControl->View.Document().DocumentToLayerRect(PathControl->GetBounds(2));
  try {
    CaptureRegion();
  } catch (const std::exception& e) {
    // A failed capture is reported here and the dialog still opens; ApplyOnce captures again
    // before it draws.
    if (TMainFormServices* s = MainFormServices()) s->ShowErrorMessage(e.what());
  }
  // Two vertices turn the fill box off, three turn it on. Params tests this state as well as the
  // check mark.
  CBRempl->setEnabled(PathControl && PathControl->VertexCount() > 2);
}

// ---- Drawing ----------------------------------------------------------------------

void TCRPathForm::FillPath(TColor Color) {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || !PathControl) return;
  const bool smooth = s->IsTrueColor();
  // No outline colour and a width of 0 leave only the inside to draw. Edges are smoothed on true
  // colour images only.
  PathControl->RenderPath(*layer, PathBounds.Left, PathBounds.Top, clNone, 0, Color, smooth, 100, WholeOf(*layer));
  // The alpha plane gets the same shape in black, whatever the fill colour, so that it covers the
  // same pixels as the layer.
  if (s->DrawOnAlpha())
    if (TBitmap* alpha = s->ActiveLayerAlpha(); alpha && !alpha->Empty())
      PathControl->RenderPath(*alpha, PathBounds.Left, PathBounds.Top, clNone, 0, clBlack, smooth, 100, WholeOf(*alpha));
}

// The counterpart of FillPath: the inside is clNone, and the alpha plane takes the outline in
// black at the same width.
void TCRPathForm::StrokePath(TColor Color, int Width) {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || !PathControl) return;
  const bool smooth = s->IsTrueColor();
  PathControl->RenderPath(*layer, PathBounds.Left, PathBounds.Top, Color, Width, clNone, smooth, 100, WholeOf(*layer));
  if (s->DrawOnAlpha())
    if (TBitmap* alpha = s->ActiveLayerAlpha(); alpha && !alpha->Empty())
      PathControl->RenderPath(*alpha, PathBounds.Left, PathBounds.Top, clBlack, Width, clNone, smooth, 100,
                              WholeOf(*alpha));
}

void TCRPathForm::FillPathBounds(const TCRPathParams& P) {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  TBitmap* alpha = s->DrawOnAlpha() ? s->ActiveLayerAlpha() : nullptr;
  // An empty plane counts as none, so the fills below test a single pointer.
  if (alpha && alpha->Empty()) alpha = nullptr;
  if (!P.FillPattern.empty()) {
    if (alpha)
      FillRectWithPatternFileMasked(P.FillPattern, *layer, alpha, PathBounds);
    else
      FillRectWithPatternFile(P.FillPattern, *layer, PathBounds);
  } else {
    FillRectHatched(*layer, PathBounds, P.FillColor, P.Style);
    if (alpha) FillRectHatched(*alpha, PathBounds, clBlack, P.Style);
  }
  // The fills above cover the whole rectangle; this gives back what lies between the path and its
  // bounds.
  ConfineToPath();
}

// Renders the inside of the path in white on a black mask of the layer's size, and has the undo
// item restore the earlier pixels through it. This relies on the region ApplyOnce captured
// beforehand.
void TCRPathForm::ConfineToPath() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  TUndoList* list = s ? s->ActiveUndoList() : nullptr;
  auto* item = list ? dynamic_cast<TUndoBmpItem*>(list->Current()) : nullptr;
  if (!layer || !item || !PathControl) return;
  TBitmap mask;
  NewBitmap24(mask, layer->Width(), layer->Height(), clBlack);
  PathControl->RenderPath(mask, PathBounds.Left, PathBounds.Top, clNone, 0, clWhite, s->IsTrueColor(), 100,
                          WholeOf(mask));
  item->RestoreThroughMask(mask);
}

void TCRPathForm::CaptureRegion() {
  TMainFormServices* s = MainFormServices();
  TUndoList* list = s ? s->ActiveUndoList() : nullptr;
  auto* item = list ? dynamic_cast<TUndoBmpItem*>(list->Current()) : nullptr;
  const TBitmap* before = s ? s->OperationImage() : nullptr;
  if (!item || !before || before->Empty()) return;
  const TBitmap* alpha = s->OperationAlpha();
  int grow = 1;
  // The half width is rounded up: a width of 5 gives 1 + 3 = 4 pixels on every side, a width of 1
  // gives 2, and no outline leaves 1.
  if (CBContour->isChecked()) grow += (SELargeur->Value() + 1) / 2;
  const TRect r{PathBounds.Left - grow, PathBounds.Top - grow, PathBounds.Right + grow, PathBounds.Bottom + grow};
  if (!item->CaptureRegion(before, alpha && !alpha->Empty() ? alpha : nullptr, r))
    throw std::runtime_error("Mémoire insuffisante pour annuler cette opération !");
}

// ---- Application ------------------------------------------------------------------

void TCRPathForm::ApplyOnce() {
  const TCRPathParams p = Params();
  // The region first, so that the restores and Undo cover it all.
  CaptureRegion();
  if (p.Fill) {
    // Only a solid colour can be rendered directly as the path; a pattern or a hatched style takes
    // the route through the bounds.
    if (!p.FillPattern.empty() || p.Style != THatchStyle::Solid)
      FillPathBounds(p);
    else
      FillPath(p.FillColor);
  }
  // The outline follows the fill, because ConfineToPath would otherwise wipe the part of it lying
  // outside the path.
  if (p.Stroke) StrokePath(p.StrokeColor, p.Width);
  // Comes last so that fill and outline fade together: an opacity of 70 fades the item by 30, and
  // 100 needs no fade.
  if (p.Opacity < 100)
    if (TUndoList* list = MainFormServices()->ActiveUndoList())
      if (auto* item = dynamic_cast<TUndoBmpItem*>(list->Current())) item->Fade(100 - p.Opacity);
}

void TCRPathForm::BOkClick() {
  // Params().Fill is tested rather than the box, so a box left checked but disabled for a
  // two-vertex path does not count as something to draw.
  if (!AcceptAndApply(CBContour->isChecked() || Params().Fill)) return;
  TMainFormServices* s = MainFormServices();
  s->EndOperation();
  s->UpdateCommandStates();
}
