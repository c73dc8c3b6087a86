/*
 * Keeps a small preview in step with a geometry dialog's settings and runs the accepted transform
 * on the document. On showing, the options are fitted to the image, the layers flattened and the
 * fill colour settled; then a reduced source is built once and rendered through the derived
 * class's TransformPreview. Later renders reuse that source until BuildPreviewSource is called
 * again or hiding frees it. ApplyTransform does the real work on OK: checks first, then the close,
 * the undo step and the transform.
 */
#include "dialogs/image/GeometryPreview.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <exception>

#include "controls/ColorEditor.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/image/ImageUnits.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/StretchCopy.h"
#include "pixel/Thumbnails.h"
#include "platform/core/FoncUtils.h"
#include "platform/ui/BitmapImage.h"

namespace {

// Null when there are no services or no active image, so callers test the result.
TLayeredDocument* Document() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  return view ? &view->Document() : nullptr;
}

bool BackgroundKeyed() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  return bg && bg->Transparent();
}

}  // namespace

// A 1352 x 676 picture in a 338 x 338 box becomes 338 x 169. A 100 x 50 one would be enlarged to
// the box's width, so it keeps 100 x 50.
void PreviewSourceSize(int W, int H, int BoxW, int BoxH, int& OutW, int& OutH) {
  OutW = W;
  OutH = H;
  FitSizeInBox(OutW, OutH, BoxW, BoxH);
  // Never enlarged beyond the picture.
  if (W < OutW || H < OutH) {
    OutW = W;
    OutH = H;
  }
}

// Only the preview label is made here. ColorEdit, CBLisser and CBTous stay null until a derived
// class creates them, and PrepareShow uses them without a test, so they must exist before the
// first showing.
TGeometryPreviewForm::TGeometryPreviewForm(QWidget* Owner) : TPipetteForm(Owner) {
  ImgApercu = new QLabel(this);
  ImgApercu->setObjectName(QStringLiteral("ImgApercu"));
  ImgApercu->setAlignment(Qt::AlignCenter);
  connect(this, &TMainDialogForm::OnShow, this, [this] { PrepareShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FreePreview(); });
}

// isHidden reports the box's own state even while the dialog is off screen, which isVisible would
// not. A box left checked but hidden for this image counts as unchecked.
bool TGeometryPreviewForm::AllLayersChosen() const { return CBTous && !CBTous->isHidden() && CBTous->isChecked(); }
bool TGeometryPreviewForm::SmoothChosen() const { return CBLisser && !CBLisser->isHidden() && CBLisser->isChecked(); }

// Decides between the flattened picture and the bare background layer. The picture serves when all
// layers turn, when the background has a transparent colour, or when the only layer has alpha.
bool TGeometryPreviewForm::PreviewFromPicture(bool AllLayers) const {
  TMainFormServices* s = MainFormServices();
  const TLayeredDocument* d = Document();
  return AllLayers || BackgroundKeyed() || (s && d && s->ImageHasAlpha(false) && d->Layers.Count() == 1);
}

void TGeometryPreviewForm::PrepareShow() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = Document();
  if (!s || !d) return;
  const bool keyed = BackgroundKeyed();
  // With a transparent colour or alpha the fill is not the user's to choose, so the field and its
  // buddy label are greyed together.
  const bool colourFree = !keyed && !s->ImageHasAlpha(true);
  ColorEdit->setEnabled(colourFree);
  for (QLabel* l : findChildren<QLabel*>())
    if (l->buddy() == ColorEdit) l->setEnabled(colourFree);
  ColorEdit->SetReadOnly(!s->IsTrueColor());
  CBLisser->setVisible(s->IsTrueColor() && !keyed);
  // With a single layer the box is hidden, which makes AllLayersChosen answer false.
  CBTous->setVisible(d->Layers.Count() > 1);
  // BuildPreviewSource may read d->Picture, so it has to be current by then.
  d->FlattenToPicture(true);
}

void TGeometryPreviewForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  if (!bg) return;
  const bool keyed = bg->Transparent();
  const bool alpha = s->ImageHasAlpha(true);
  const bool trueColour = s->IsTrueColor();
  if (trueColour && !keyed && !alpha) userColour_ = ColorEdit->Color();
  // An empty background has no first pixel to read; white stands in.
  const TColor pixel00 = !bg->Empty() ? bg->GetPixelColor(0, 0) : clWhite;
  {
    // Blocked so that a handler on the field does not run before the preview source has been
    // rebuilt below.
    const QSignalBlocker block(ColorEdit);
    ColorEdit->SetColor(
        UncoveredAreaColor(keyed, keyed ? bg->TransparentColor() : clWhite, alpha, trueColour, pixel00, userColour_));
  }
  RefreshLabels();
  BuildPreviewSource();
  RenderPreview();
}

void TGeometryPreviewForm::ColorPicked(TColor Color) {
  if (ColorEdit->isEnabled() && !ColorEdit->ReadOnly()) ColorEdit->SetColor(Color);
}

void TGeometryPreviewForm::BuildPreviewSource() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = Document();
  // Emptied first: on an early return RenderPreview finds no source and does nothing, instead of
  // rendering an earlier image.
  source_ = TBitmap();
  if (!s || !d || d->Layers.Count() == 0) return;
  const bool fromPicture = PreviewFromPicture(AllLayersChosen());
  const TBitmap& src = fromPicture ? d->Picture : d->Layers[0].Image;
  // The flattened picture needs no mask; only the bare background layer is copied through its own.
  const TBitmap* mask = fromPicture || d->Layers[0].Mask.Empty() ? nullptr : &d->Layers[0].Mask;
  if (src.Empty()) return;
  int w = 0, h = 0;
  // Twice the preview's size, 338 x 338 by default, gives the transform more pixels than the
  // thumbnail finally shows.
  PreviewSourceSize(src.Width(), src.Height(), 2 * previewW_, 2 * previewH_, w, h);
  NewBitmap24(source_, w, h, clWhite);
  const TRect whole{0, 0, w, h};
  StretchCopy24Mask(src, TRect{0, 0, src.Width(), src.Height()}, source_, whole, whole, mask);
}

TColor TGeometryPreviewForm::PreviewColour() const {
  TMainFormServices* s = MainFormServices();
  if ((s && s->ImageHasAlpha(true)) || BackgroundKeyed()) return clWhite;
  return ColorEdit->Color();
}

void TGeometryPreviewForm::RenderPreview() {
  if (source_.Empty()) return;
  try {
    TBitmap turned;
    TransformPreview(source_, turned, PreviewColour());
    TBitmap picture;
    NewBitmap24(picture, previewW_, previewH_, clWhite);
    TRect placed;
    DrawThumbnail(turned, picture, clWhite, 2, 4, ColorToRGB(clBtnFace), placed);
    // Replaced only after the transform and the thumbnail have succeeded, so a throw from either
    // keeps the preceding result.
    result_ = std::move(turned);
    ImgApercu->setPixmap(QPixmap::fromImage(BitmapToImage(picture)));
  } catch (const std::exception&) {
    // A preview that cannot be made leaves the last one; OK reports errors.
  }
}

void TGeometryPreviewForm::FreePreview() {
  source_ = TBitmap();
  result_ = TBitmap();
  ImgApercu->clear();
}

// The refusals come before CloseAccepted, so they leave the dialog open and the document
// untouched. Once the undo step is pushed the answer is true, even if the transform then throws.
bool TGeometryPreviewForm::ApplyTransform(
    const TNewSize& NewSize, const std::function<void(TBitmap* Alpha, TBitmap& Bg, const TBitmap& Before)>& Transform,
    const std::function<void(int OldW, int OldH)>& Layers) {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = Document();
  if (!s || !d) return false;
  const bool allLayers = AllLayersChosen();
  if (allLayers && s->RefuseWithTextLayers()) return false;
  // Every layer to be made must fit the bitmap's limit.
  for (int i = 0; i < (allLayers ? d->Layers.Count() : 1); ++i) {
    // 64-bit sizes let a result too large for a bitmap be measured and named in the message.
    int64_t nw = 0, nh = 0;
    NewSize(d->Layers[i].Image.Width(), d->Layers[i].Image.Height(), nw, nh);
    if (!SizeWithinBitmapCap(nw, nh)) {
      s->DialogMessage(TooLargeMessage(nw, nh), MsgWarning, MsgBtnOk);
      return false;
    }
  }
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  bool changed = false;
  try {
    if (s->PushToolUndo(1, Caption)) {
      changed = true;
      TUndoList* undo = s->ActiveUndoList();
      // The road records every layer; without "Tous les calques" only the
      // background changes.
      if (!allLayers && undo && undo->Current()) undo->Current()->SubItems().Clear();
      const bool alpha = s->ImageHasAlpha(false);
      // The alpha plane is transformed as well as the background, so the progress is spread over
      // two passes.
      if (alpha) SetFilterPasses(2);
      TBitmap& bg = *s->BackgroundBitmap();
      // Transform may resize the background, and Layers needs the size from before.
      const int oldW = bg.Width(), oldH = bg.Height();
      Transform(alpha ? s->ActiveLayerAlpha() : nullptr, bg, *s->OperationImage());
      if (allLayers) {
        // The other layers continue the same progress run instead of restarting its clock. The
        // catch block clears this too, since Layers can throw.
        SetFilterKeepStartTime(true);
        Layers(oldW, oldH);
        SetFilterKeepStartTime(false);
      }
      s->ResetDocumentState();
      s->RepaintImage();
      s->EndOperation();
    }
  } catch (const std::exception& e) {
    SetFilterKeepStartTime(false);
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  s->EndProgress();
  s->UpdateCommandStates();
  return changed;
}
