/*
 * Runs one distortion at two scales. On showing, the active layer is reduced into PreviewSource,
 * with a selection mask if needed, and RenderPreview distorts a copy of it for the thumbnail each
 * time a trackbar is released or the colour changes. OK closes the dialog and then calls Apply,
 * which records an undo step and distorts the operation image into the real layer; the same Apply
 * is registered for repeating. Derived dialogs supply Distort, and the document is looked up
 * afresh through MainFormServices(), which may be null, at each step.
 */
#include "dialogs/filters/DistortPreview.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <algorithm>
#include <exception>

#include "controls/ColorEditor.h"
#include "controls/FormTexts.h"
#include "document/model/LayerUtils.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/StretchCopy.h"
#include "pixel/StretchEx.h"
#include "pixel/Thumbnails.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// A trackbar's release by the mouse or a key.
class TReleaseFilter : public QObject {
 public:
  TReleaseFilter(QObject* Parent, TDistortForm* Form) : QObject(Parent), form_(Form) {}

 protected:
  // Returning false lets the trackbar handle the event as well. A held arrow key sends
  // auto-repeated releases; these are ignored, so the preview is rendered once, when the key is
  // really let go.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonRelease)
      form_->SliderReleased();
    else if (Event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(Event)->isAutoRepeat())
      form_->SliderKeyReleased();
    return false;
  }

 private:
  TDistortForm* form_;
};

TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

}  // namespace

TDistortForm::TDistortForm(QWidget* Owner) : TPipetteForm(Owner) {
  LblFond = new QLabel(QStringLiteral("Fond :"), this);
  LblFond->setObjectName(QStringLiteral("LblFond"));
  LblFond->setTextFormat(Qt::PlainText);
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->SetColor(clWhite);
  ColorEdit->SetCustomText(QStringLiteral("Autres couleurs..."));
  // Colour changes made while the dialog is being shown are ignored, because DialogShown renders
  // once the preview source exists.
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] {
    if (!InShow) RenderPreview();
  });
  ImgApercu = new QLabel(this);
  // A name of the base's own: the thumbnail is no remembered control.
  ImgApercu->setObjectName(QStringLiteral("ImgApercu"));
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setAutoDefault(false);
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  OkButton = BOk;
  CancelButton = BAnnuler;
}

// Must be called from the derived class's constructor or later: it calls MenuItem(), which is pure
// virtual and has no implementation while the base constructor runs.
void TDistortForm::FinishSetup(int ClientWidth, int ClientHeight, QPoint Image, int ImageSide, QPoint Buttons) {
  setFixedSize(ClientWidth, ClientHeight);
  ImgApercu->setGeometry(Image.x(), Image.y(), ImageSide, ImageSide);
  BOk->setGeometry(Buttons.x(), Buttons.y(), 75, 25);
  BAnnuler->setGeometry(Buttons.x() + 80, Buttons.y(), 75, 25);
  LblFond->adjustSize();
  if (TMainFormServices* s = MainFormServices()) {
    const std::string caption = s->MenuItemCaption(MenuItem());
    if (!caption.empty()) setWindowTitle(Q(caption));
  }
  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel), FormCaption(LblFond, GetTrLblBkg)});
}

// Falls back to the window title when the services or the menu caption are missing, so the undo
// step and the repeat entry still get a name.
std::string TDistortForm::Caption() const {
  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption(MenuItem()) : std::string();
  return caption.empty() ? windowTitle().toStdString() : caption;
}

// The filter is a child of the trackbar and is deleted with it.
void TDistortForm::WatchSlider(QSlider* Slider) { Slider->installEventFilter(new TReleaseFilter(Slider, this)); }

void TDistortForm::showEvent(QShowEvent* event) {
  // Shows sent by the window system, such as a restore after minimising, and shows while suspended
  // keep the current state. The rest is set up before the base handler runs.
  if (!event->spontaneous() && !Suspended) {
    TMainFormServices* s = MainFormServices();
    const bool alpha = s && s->LayerHasAlpha();
    // Over a layer with alpha the uncovered area becomes transparent: no
    // background colour to choose or to pick.
    ColorEdit->setEnabled(!alpha);
    LblFond->setEnabled(!alpha);
    PlacementMode = alpha ? dpModal : dpPicksColors;
  }
  TPipetteForm::showEvent(event);
}

void TDistortForm::DialogShown() {
  BuildPreviewSource();
  RenderPreview();
}

void TDistortForm::hideEvent(QHideEvent* event) {
  TPipetteForm::hideEvent(event);
  // The same test as in showEvent, so the preview bitmaps survive a hide that does not end the
  // showing.
  if (event->spontaneous() || Suspended) return;
  PreviewSource.Clear();
  PreviewMask.reset();
  PreviewPicture.Clear();
  ImgApercu->clear();
}

void TDistortForm::ColorPicked(TColor Color) {
  // Over a layer with alpha the colour field is disabled, and a picked colour must not change it.
  if (ColorEdit->isEnabled()) ColorEdit->SetColor(Color);
}

void TDistortForm::BuildPreviewSource() {
  PreviewSource.Clear();
  PreviewMask.reset();
  TMainFormServices* s = MainFormServices();
  const TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || layer->Empty()) return;
  int w = layer->Width(), h = layer->Height();
  // The box is twice the thumbnail's size, so the distortion has more detail to work on than is
  // finally shown: a 150-pixel thumbnail gives a box of 300 by 300.
  FitSizeInBox(w, h, 2 * ImgApercu->width(), 2 * ImgApercu->height());
  // A layer smaller than the box is not enlarged; an 80 by 60 layer stays 80 by 60.
  if (layer->Width() < w || layer->Height() < h) {
    w = layer->Width();
    h = layer->Height();
  }
  PreviewSource = TBitmap(w, h, TPixelFormat::pf24bit);
  const TBitmap* alpha = s->LayerHasAlpha() ? s->ActiveLayerAlpha() : nullptr;
  if (alpha && alpha->Empty()) alpha = nullptr;
  StretchCopy24Mask(*layer, WholeOf(*layer), PreviewSource, WholeOf(PreviewSource), WholeOf(PreviewSource), alpha);
  if (IsMaskSelection(false)) {
    const TSelectionControl* sel = s->ActiveSelection();
    PreviewMask = ImageSelectionMask(!(sel && sel->Inverted()), false);
    // The mask is brought to the size of PreviewSource because RenderPreview uses the two
    // together. An empty mask is dropped, which RenderPreview treats as no mask.
    if (PreviewMask && !PreviewMask->Empty())
      ResizeBitmapInPlace(w, h, 0, *PreviewMask);
    else
      PreviewMask.reset();
  }
}

void TDistortForm::RenderPreview() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (PreviewSource.Empty() || !layer || layer->Empty()) return;
  TBitmap work;
  // The distortion writes into a copy, so PreviewSource stays unchanged and every render starts
  // from the original pixels.
  AssignBitmap24(PreviewSource, work);
  const TColor back = s->ImageHasAlpha(true) ? clWhite : ColorEdit->Color();
  const double sx = double(PreviewSource.Width()) / layer->Width();
  const double sy = double(PreviewSource.Height()) / layer->Height();
  // The operation rectangle is in layer pixels and is scaled to the reduced copy. With a layer
  // 1200 wide and a copy 300 wide, sx is 0.25 and an area from 100 to 900 becomes 25 to 225.
  const TRect op = s->GetOperationRect();
  const TRect r{int(Round(op.Left * sx)), int(Round(op.Top * sy)), int(Round(op.Right * sx)),
                int(Round(op.Bottom * sy))};
  Distort(PreviewSource, work, back, r, ikBilinear);
  // Puts the undistorted pixels back through the mask, so the thumbnail respects a selection that
  // is not a plain rectangle.
  if (PreviewMask)
    CopyBitmap24Masked(PreviewSource, WholeOf(PreviewSource), work, 0, 0, WholeOf(work), PreviewMask.get());
  PreviewPicture = TBitmap(ImgApercu->width(), ImgApercu->height(), TPixelFormat::pf24bit);
  TRect placed{};
  DrawThumbnail(work, PreviewPicture, clWhite, 2, 4, ColorToRGB(clBtnFace), placed);
  ImgApercu->setPixmap(QPixmap::fromImage(BitmapToImage(PreviewPicture)));
}

void TDistortForm::Apply() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  s->BeginProgress(std::string(), true);
  try {
    // The undo step must exist before the first pixel changes. If it is refused, the layer stays
    // untouched, and the progress begun above still has to be ended.
    if (!s->PushUndo(9, Caption())) {
      s->EndProgress();
      return;
    }
    // The result is resampled, not blended: it cannot be faded.
    if (TUndoList* list = s->ActiveUndoList())
      if (TUndoItem* item = list->Current()) item->SetParam(upNoFade, 1);
    TBitmap* layer = s->ActiveLayerBitmap();
    const TBitmap* before = s->OperationImage();
    if (layer && before && !before->Empty()) {
      const TRect r = s->GetOperationRect();
      TBitmap* alpha = s->LayerHasAlpha() ? s->ActiveLayerAlpha() : nullptr;
      const TBitmap* beforeAlpha = s->OperationAlpha();
      if (alpha && !alpha->Empty() && beforeAlpha && !beforeAlpha->Empty()) {
        // Three passes, one for each Distort call in this branch.
        SetFilterPasses(3);
        Distort(*beforeAlpha, *alpha, clWhite, r, ikBilinear);
        // Nearest-neighbour sampling blends no colours, so the uncovered area stays exactly
        // clWhite, the key colour that BleedIntoKeyColor is given next.
        Distort(*before, *layer, clWhite, r, ikNearest);
        // The colours outside the new shape spread into it, so that the
        // smoothed pass has no white fringe.
        BleedIntoKeyColor(*layer, 1, clWhite, r);
        Distort(*before, *layer, clNone, r, FinalInterpolation());
      } else {
        Distort(*before, *layer, ColorEdit->Color(), r, FinalInterpolation());
      }
      s->ClipToSelection(1);
    }
    s->RepaintImage();
  } catch (const std::exception& e) {
    // The layer may already be partly changed, so it is repainted even on failure. The progress is
    // ended before the error message appears.
    s->RepaintImage();
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}

void TDistortForm::BOkClick() {
  // Without an effect the dialog closes through close(), so no undo step is made and the repeat
  // entry is left as it was.
  if (!HasEffect()) {
    close();
    return;
  }
  // Closing first frees the preview bitmaps through hideEvent; Apply uses none of them and reads
  // only the dialog's values.
  CloseAccepted();
  Apply();
  // The repeat callback captures nothing and finds the dialog through its Target argument, so a
  // repeat uses the values the dialog holds at that time and the layer active then.
  if (TMainFormServices* s = MainFormServices())
    s->SetRepeatLast(
        Caption(), this,
        [](QObject* Target, QObject*) {
          if (auto* form = qobject_cast<TDistortForm*>(Target)) form->Apply();
        },
        this, 0);
}
