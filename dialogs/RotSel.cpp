/*
 * Keeps a layer's transformation pending until it is accepted. Showing the dialog resets the
 * sliders, records the layer's rectangle and hooks the view's paint signal. A slider release then
 * rebuilds the affine transformation held by the layer and refreshes the picture, where
 * PaintOutline draws the stored corners. OK checks the size of the result, closes the dialog and
 * only then applies the transformation; any other closing discards it in FormHide. The corners and
 * bounds from BuildTransformation serve both the outline and the final selection.
 */
#include "dialogs/RotSel.h"

#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <exception>

#include "controls/FormTexts.h"
#include "dialogs/base/TransformSliders.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/MainFormServices.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// The layer tool of the palette.
constexpr int LayerToolIndex = 13;
// The outline's xor colour.
constexpr TColor OutlineColor = TColor(0xFFD8CE);

// Looked up anew at each use, so no layer pointer is kept between events. Null without services or
// an active image, which callers must test.
TLayerItem* CurrentLayer() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  return view ? view->Document().CurrentLayer() : nullptr;
}

}  // namespace

void BuildRotSelTransformation(TAffineTransformation& T, int W, int H, TPoint LayerTopLeft, int Angle, int Scale,
                               int SkewX, int SkewY) {
  // T may be the object left by the previous slider release; without clearing, the new steps would
  // add to the old ones.
  T.Clear();
  T.SetSourceRect(TRect{0, 0, W, H});
  const double s = Scale / 100.0;
  T.Scale(s, s);
  if (SkewX != 0 || SkewY != 0) T.Skew(-SkewX / 100.0, -SkewY / 100.0);
  // A 101 x 103 layer at Scale 100 turns about (50, 52), as 50.5 and 51.5 both round to the even
  // neighbour. An Angle of 450 becomes -45 degrees.
  if (Angle != 0) {
    // The centre of the scaled, unskewed layer, in whole pixels.
    const double cx = std::nearbyint(W * s / 2);
    const double cy = std::nearbyint(H * s / 2);
    T.Rotate(cx, cy, -Angle / 10.0);
  }
  // Last, because the steps above work in the layer's own coordinates, with its top-left at 0, 0;
  // moved earlier, the offset would be scaled and turned too.
  T.Translate(LayerTopLeft.X, LayerTopLeft.Y);
}

TRotSelForm::TRotSelForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("RotSelForm"));
  setWindowTitle(QStringLiteral("Transformation"));
  setFixedSize(288, 297);
  Sliders = new TTransformSliders(this);
  Sliders->setObjectName(QStringLiteral("Sliders"));
  Sliders->move(0, 0);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(112, 257, 75, 25);
  BOk->setDefault(true);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(198, 257, 75, 25);
  TMainFormServices* s = MainFormServices();
  // Without services the caption is empty and the title set above stays.
  const std::string caption = s ? s->MenuItemCaption("MenuCalqueTransform") : std::string();
  std::vector<TFormText> texts{FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)};
  if (!caption.empty()) texts.push_back(FormCaption(this, caption));
  ApplyFormTexts(texts);
  connect(Sliders, &TTransformSliders::Released, this, [this] { SliderReleased(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
  OkButton = BOk;
  CancelButton = BAnnuler;
  KeyHandling = true;
  StorageFlags = 1;
  PlacementMode = dpOwnsImage;
}

// With no current layer, LayerRect keeps its former value and the outline is rebuilt from that.
void TRotSelForm::Reset() {
  Sliders->Reset();
  if (TMainFormServices* s = MainFormServices())
    if (TMyImageLayered* view = s->ActiveImage())
      if (TLayerItem* layer = view->Document().CurrentLayer())
        LayerRect = view->Document().LayerToDocumentRect(TRect{0, 0, layer->Image.Width(), layer->Image.Height()});
  OutlineCorners = {TPoint{LayerRect.Left, LayerRect.Top}, TPoint{LayerRect.Right, LayerRect.Top},
                    TPoint{LayerRect.Right, LayerRect.Bottom}, TPoint{LayerRect.Left, LayerRect.Bottom}};
  OutlineBounds = LayerRect;
}

void TRotSelForm::BuildTransformation() {
  TLayerItem* layer = CurrentLayer();
  if (!layer) return;
  // The cast gives null for an empty pointer and for a transformation of another kind; both are
  // replaced by a new affine one.
  auto* t = dynamic_cast<TAffineTransformation*>(layer->PendingTransform.get());
  if (!t) {
    layer->PendingTransform = std::make_unique<TAffineTransformation>();
    t = static_cast<TAffineTransformation*>(layer->PendingTransform.get());
  }
  BuildRotSelTransformation(*t, layer->Image.Width(), layer->Image.Height(), LayerRect.TopLeft(), Sliders->Angle(),
                            Sliders->Scale(), Sliders->SkewX(), Sliders->SkewY());
  // The outline is read back from the finished transformation, so it matches what the layer is
  // drawn through.
  t->GetTransformedBounds(OutlineBounds);
  t->GetTransformedCorners(OutlineCorners);
}

void TRotSelForm::Preview() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  s->BeginProgress(std::string(), true);
  try {
    BuildTransformation();
    s->ShowLayerBoundsStatus();
    s->RepaintImage();
    if (TMyImageLayered* view = s->ActiveImage()) view->UpdateNow();
    // Cleared only once everything above succeeded; after an exception the flag stays set and the
    // next release tries again.
    Sliders->ValuesChanged = false;
  } catch (const std::exception& e) {
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}

void TRotSelForm::PaintOutline(TMyCustomImage& View, TCanvas& Canvas) {
  // The canvas belongs to the view's painting, so its clip and pen are put back at the end,
  // including the case where no clip was set.
  const bool hadClip = Canvas.HasClipRect();
  const TRect oldClip = Canvas.ClipRect();
  if (hadClip)
    Canvas.IntersectClipRect(View.GetVisibleImageRect());
  else
    Canvas.SetClipRect(View.GetVisibleImageRect());
  const TPen oldPen = Canvas.Pen;
  Canvas.Pen = TPen{OutlineColor, 1, TPenStyle::psSolid, TPenMode::pmXor};
  TPoint p[4];
  // Converted at each paint, since the stored corners are document pixels and the view's mapping
  // to the screen can change.
  for (int k = 0; k < 4; ++k) p[k] = View.ImageToScreenPoint(OutlineCorners[k]);
  // The right and bottom sides lie inside the outline, as a rectangle's do.
  Canvas.Polyline({p[0], {p[1].X - 1, p[1].Y}, {p[2].X - 1, p[2].Y - 1}, {p[3].X, p[3].Y - 1}, p[0]});
  Canvas.Pen = oldPen;
  if (hadClip)
    Canvas.SetClipRect(oldClip);
  else
    Canvas.ClearClipRect();
}

void TRotSelForm::SliderReleased() {
  if (Sliders->ValuesChanged) Preview();
}

void TRotSelForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  if (TLayerItem* layer = CurrentLayer(); layer && layer->PendingTransform) {
    // The result must fit the bitmap caps; the dialog stays open otherwise.
    TRect b;
    layer->PendingTransform->GetTransformedBounds(b);
    try {
      // The sides are widened to 64 bits before subtracting, so extreme bounds cannot overflow an
      // int and slip past the check.
      CheckBitmapSize(int64_t(b.Right) - b.Left, int64_t(b.Bottom) - b.Top, 24);
    } catch (const std::exception& e) {
      s->ShowErrorMessage(e.what());
      return;
    }
  }
  // Closing comes first: FormHide unhooks the outline and calls Closed while the transformation is
  // still pending, and Accepted keeps it from being discarded.
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  try {
    TMyImageLayered* view = s->ActiveImage();
    TNewImgForm* form = ActiveDocumentForm();
    // The selection is set only when the active window shows the very image being transformed.
    if (form && view && form->Image == view) form->SetQuadSelection(OutlineCorners.data(), OutlineBounds);
    if (TLayerItem* layer = CurrentLayer()) layer->ApplyTransformation();
    if (view) view->Document().Invalidate();
    s->ShowSelection();
    s->RepaintImage();
    s->EndOperation();
  } catch (const std::exception& e) {
    // The dialog is already closed here, so the failure path must end the operation and the
    // progress itself.
    s->RepaintImage();
    s->EndOperation();
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
  s->UpdateStatusAndCommands();
}

void TRotSelForm::FormShow() {
  Reset();
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  if (view) {
    paintedView_ = view;
    // The connection is kept so that FormHide can break it; the slot holds the view by pointer.
    paintConnection_ =
        connect(view, &TMyCustomImage::OnPaint, this, [this, view](TCanvas& Canvas) { PaintOutline(*view, Canvas); });
  }
  if (s) s->RepaintImage();
  if (OutilsForm) OutilsForm->SelectTool(LayerToolIndex);
  if (view) view->SelectionMode = smNone;
  if (s) s->ShowLayerBoundsStatus();
}

void TRotSelForm::FormHide() {
  // Unhooked before anything repaints, so that the cancel's RepaintImage no longer draws the
  // outline.
  if (paintConnection_) disconnect(paintConnection_);
  paintConnection_ = {};
  paintedView_ = nullptr;
  TMainFormServices* s = MainFormServices();
  if (Accepted) {
    if (Closed) Closed(true);
    return;
  }
  // The cancellation: the transformation goes, then the opener's history
  // entry (and the layer it made from the selection).
  if (TLayerItem* layer = CurrentLayer()) layer->DiscardTransformation();
  if (Closed) Closed(false);
  if (s) {
    s->CancelOperation(false);
    s->RepaintImage();
    s->UpdateStatusBar();
  }
}
