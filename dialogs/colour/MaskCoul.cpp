/*
 * Turns the active layer into a black-and-white mask of one colour and previews it on the picture
 * itself. Showing the dialog seeds the colour, tolerance and effect from the background; later
 * edits only set Changed, and the pixel work waits for Preview, run by its button or by BOkClick.
 * Previewed says that the picture holds a mask and must be restored before a new one or on a
 * cancel; Changed says that this mask no longer matches the controls. Hiding the dialog without
 * Accepted cancels the operation, while BOkClick ends it itself.
 */
#include "dialogs/colour/MaskCoul.h"

#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>

#include "controls/ColorEditor.h"
#include "controls/FormTexts.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/MaskEdgeEffects.h"
#include "pixel/RectUtils.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {
QString U(const char* Text) { return QString::fromUtf8(Text); }
}  // namespace

TMaskCoulForm::TMaskCoulForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("MaskCoulForm"));
  setWindowTitle(U("Masque de transparence"));
  StorageFlags = dsfPosition;
  KeyHandling = true;

  Label2 = new QLabel(U("Couleur :"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setTextFormat(Qt::PlainText);
  Label2->setGeometry(12, 12, 120, 17);
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(12, 30, 140, 22);
  ColorEdit->SetReadOnly(true);
  LblN = new QLabel(this);
  LblN->setObjectName(QStringLiteral("LblN"));
  LblN->setTextFormat(Qt::PlainText);
  LblN->setGeometry(12, 62, 200, 17);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setRange(0, 100);
  TBN->setPageStep(5);
  TBN->setTickInterval(5);
  TBN->setTickPosition(QSlider::TicksBelow);
  TBN->setGeometry(8, 80, 210, 30);
  RGEffet = new TRadioGroup(this);
  RGEffet->setObjectName(QStringLiteral("RGEffet"));
  RGEffet->setTitle(U(" Effet "));
  RGEffet->SetItems({U("Aucun"), U("Lissage"), U("Flou"), U("Contour progressif"), U("Diffusion")});
  RGEffet->setGeometry(228, 8, 150, 124);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BApercu->setGeometry(12, 144, 75, 25);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(216, 144, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(303, 144, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(390, 181);

  static std::string caption;
  if (TMainFormServices* s = MainFormServices()) caption = s->MenuItemCaption("MenuImageMaskTransp");
  effectCaption_ = " " + GetTrLblEffect + " ";
  ApplyFormTexts({FormCaption(this, caption), FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(BApercu, GetTrBtnPreview), FormCaption(Label2, GetTrLblColor),
                  FormCaption(RGEffet, effectCaption_), FormCaption(RGEffet->Button(0), GetTrLblNone),
                  FormCaption(RGEffet->Button(1), GetTrLblAntialiasing), FormCaption(RGEffet->Button(2), GetTrMnuBlur),
                  FormCaption(RGEffet->Button(3), GetTrMnuProgressiveContour),
                  FormCaption(RGEffet->Button(4), GetTrMnuDiffuse)});
  // The connections come below, so the label gets its first text by hand.
  TBNChange();

  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(RGEffet, &TRadioGroup::OnClick, this, [this] { OptionChanged(); });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// Moving the slider computes no mask: the text follows at once and Changed leaves the work to the
// next Preview.
void TMaskCoulForm::TBNChange() {
  LblN->setText(QString::fromStdString(FormatText(GetTrFmtTolerance, TBN->value())));
  Changed = true;
}

void TMaskCoulForm::ColorPicked(TColor Color) { ColorEdit->SetColor(Color); }

void TMaskCoulForm::showEvent(QShowEvent* event) {
  // A spontaneous event comes from the window system, such as a restore after minimising; it must
  // not reset the values the user has set, and neither must a show while Suspended.
  const bool own = !event->spontaneous() && !Suspended;
  if (own) {
    Previewed = false;
    TMainFormServices* s = MainFormServices();
    const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
    const bool keyed = bg && bg->Transparent();
    {
      // Seeding the controls must not run their connected slots; TBNChange is called once below
      // instead.
      const QSignalBlocker b1(TBN), b2(RGEffet), b3(ColorEdit);
      // A key colour is matched exactly: tolerance 0 and no softening. Otherwise the starting
      // guess is the top-left pixel's colour, or white when there is no picture, with tolerance 30
      // and smoothing.
      if (keyed) {
        ColorEdit->SetColor(bg->TransparentColor());
        TBN->setValue(0);
        SetRadioGroupIndexSilently(RGEffet, int(TMaskEdgeEffect::None));
      } else {
        ColorEdit->SetColor(bg && !bg->Empty() ? bg->GetPixelColor(0, 0) : clWhite);
        TBN->setValue(30);
        SetRadioGroupIndexSilently(RGEffet, int(TMaskEdgeEffect::Smoothing));
      }
    }
    // The slider's signal was blocked, so the label still shows the previous tolerance until this
    // call.
    TBNChange();
    TBN->setEnabled(!keyed);
    LblN->setEnabled(!keyed);
    // The picture's key colour is the mask's colour: nothing to pick.
    PlacementMode = keyed ? dpOwnsImage : dpPicksColors;
    Changed = true;
  }
  // Called after PlacementMode is chosen, so the base class handles the event with this opening's
  // mode.
  TPipetteForm::showEvent(event);
}

void TMaskCoulForm::hideEvent(QHideEvent* event) {
  TPipetteForm::hideEvent(event);
  // After OK the mask must stay, and a spontaneous or suspended hide is not the end of the dialog.
  // CancelOperation is told through Previewed whether the pixels were touched.
  if (event->spontaneous() || Suspended || Accepted) return;
  if (TMainFormServices* s = MainFormServices()) s->CancelOperation(Previewed);
  Previewed = false;
}

void TMaskCoulForm::Preview() {
  // The picture already shows the mask of the current values. The first call after a showing
  // always passes, as Previewed is false then.
  if (Previewed && !Changed) return;
  TMainFormServices* s = MainFormServices();
  TBitmap* image = s ? s->ActiveLayerBitmap() : nullptr;
  if (!image) return;
  s->BeginProgress(std::string(), true);
  try {
    // Each mask starts from the original pixels; without the restore, the second one would be a
    // mask of the first.
    if (Previewed) s->RestorePreview();
    // Marked before the pixels change: a failure halfway still lets Cancel
    // put the picture back (Changed stays set until the mask is complete).
    Previewed = true;
    image->SetTransparent(false);
    // The layer is both source and destination, so its own colours are gone after this line and
    // only RestorePreview brings them back.
    MaskExcludingColor(*image, *image, ColorEdit->Color(), TBN->value(), true, WholeImageRect);
    ApplyMaskEdgeEffect(*image, RGEffet->ItemIndex(), ReseedFromClock);
    ++MasksComputed;
    s->RepaintImage();
    Changed = false;
  } catch (const std::exception& e) {
    s->RepaintImage();
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}

void TMaskCoulForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  // Closed first, so that hideEvent finds Accepted set and does not cancel the mask; a stale or
  // absent mask is then computed with the dialog already gone.
  CloseAccepted();
  if (!s) return;
  if (Changed) Preview();
  // A softened border can hold greys between black and white; the count is 256 whatever the
  // effect.
  s->SetColorCount(256);
  s->UpdateStatusBar();
  s->UpdateCommandStates();
  s->EndOperation();
}
