/*
 * Turns the two spin values and their direction buttons into a signed shift and puts it on the
 * document itself, so the preview is already the final result. BApercuClick does the work: it
 * takes back the preceding preview, moves the layers, then wraps the pixels. ShownDX and ShownDY
 * hold what the layers have been moved by, and TakeBackPreview and FormHide reverse exactly that
 * amount. BOkClick brings the preview up to date if needed, closes as accepted and notes the
 * offsets in the undo item. A hide without acceptance cancels the operation.
 */
#include "dialogs/image/Decaler.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <exception>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "document/layerops/LayerOps.h"
#include "document/undo/Undo.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "platform/core/Texts.h"

namespace {

QString U(const char* Text) { return QString::fromUtf8(Text); }

// The axes are independent, so a zero offset simply skips its pass over the bitmap.
void WrapShift(TBitmap& Bitmap, int DX, int DY) {
  if (DX != 0) WrapShiftHorizontal(Bitmap, DX);
  if (DY != 0) WrapShiftVertical(Bitmap, DY);
}

}  // namespace

TDecalerForm::TDecalerForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("DecalerForm"));
  setWindowTitle(U("Décaler"));
  PlacementMode = dpOwnsImage;
  ShiftRoutine = WrapShift;
  // Builds one axis group and stores the new widgets in the members passed by reference. The first
  // button is the positive direction and starts checked, so an untouched dialog yields plus the
  // spin value, here 0.
  auto group = [this](const char* name, const char* text, int x, QRadioButton*& a, const char* an, const char* at,
                      QRadioButton*& b, const char* bn, const char* bt, QLabel*& label, const char* ln,
                      TSpinEdit2*& spin, const char* sn) {
    auto* g = new QGroupBox(U(text), this);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(x, 8, 137, 122);
    a = new QRadioButton(U(at), g);
    a->setObjectName(QString::fromLatin1(an));
    a->setGeometry(12, 20, 110, 19);
    a->setChecked(true);
    b = new QRadioButton(U(bt), g);
    b->setObjectName(QString::fromLatin1(bn));
    b->setGeometry(12, 42, 110, 19);
    label = new QLabel(U("Pixels :"), g);
    label->setObjectName(QString::fromLatin1(ln));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(12, 68, 100, 17);
    spin = new TSpinEdit2(g);
    spin->setObjectName(QString::fromLatin1(sn));
    spin->SetMinValue(0);
    spin->SetMaxValue(1000);
    spin->setMaxLength(4);
    spin->SetValue(0);
    spin->setGeometry(12, 88, 80, 21);
    return g;
  };
  BGHoriz = group("BGHoriz", " Axe horizontal ", 8, RBDroite, "RBDroite", "Droite", RBGauche, "RBGauche", "Gauche",
                  Label1, "Label1", SEDX, "SEDX");
  GBVerti = group("GBVerti", " Axe vertical ", 153, RBBas, "RBBas", "Bas", RBHaut, "RBHaut", "Haut", Label2,
                  "Label2", SEDY, "SEDY");
  CBPreview = new QCheckBox(U("Aperçu direct"), this);
  CBPreview->setObjectName(QStringLiteral("CBPreview"));
  CBPreview->setGeometry(8, 140, 140, 19);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BApercu->setGeometry(8, 168, 75, 25);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(134, 168, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(215, 168, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(298, 202);

  // Static, so the formatted texts outlive the constructor; they are formatted again for each new
  // dialog.
  static std::string horz, vert, pixels;
  horz = FormatCaptionText(GetTrLblHorzAxis, 0);
  vert = FormatCaptionText(GetTrLblVertAxis, 0);
  pixels = FormatCaptionText(GetTrLblPixels, 2);
  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(BApercu, GetTrBtnPreview), FormCaption(BGHoriz, horz), FormCaption(GBVerti, vert),
                  FormCaption(Label1, pixels), FormCaption(Label2, pixels), FormCaption(RBDroite, GetTrLblRight),
                  FormCaption(RBGauche, GetTrLblLeft), FormCaption(RBBas, GetTrLblBottom),
                  FormCaption(RBHaut, GetTrLblTop), FormCaption(CBPreview, GetTrLblDirectPreview)});

  // Qt emits clicked for user actions and not for setChecked, so setting a button from code does
  // not start a preview.
  for (QRadioButton* r : {RBDroite, RBGauche, RBBas, RBHaut})
    connect(r, &QRadioButton::clicked, this, [this] { OptionChanged(); });
  connect(SEDX, &TCustomSpinEdit::OnChange, this, [this] { OptionChanged(); });
  connect(SEDY, &TCustomSpinEdit::OnChange, this, [this] { OptionChanged(); });
  connect(CBPreview, &QCheckBox::clicked, this, [this] { CBPreviewClick(); });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
}

// With 30 in SEDX, RBDroite gives 30 and RBGauche gives -30.
int TDecalerForm::DX() const { return RBGauche->isChecked() ? -SEDX->Value() : SEDX->Value(); }
int TDecalerForm::DY() const { return RBHaut->isChecked() ? -SEDY->Value() : SEDY->Value(); }

void TDecalerForm::FormShow() {
  // An accepted close leaves the shown offsets set, because FormHide returns early then. They must
  // be zeroed here, or the next session would take back a shift that belongs to the finished one.
  PreviewShown = false;
  ShownDX = ShownDY = 0;
}

void TDecalerForm::DialogShown() {
  // Values already in the fields when the dialog appears count as a pending change, so OK applies
  // them even if nothing is touched.
  ParamsChanged = SEDX->Value() != 0 || SEDY->Value() != 0;
  BApercu->setEnabled(!CBPreview->isChecked());
  if (ParamsChanged && CBPreview->isChecked()) {
    BApercuClick();
    if (TMainFormServices* s = MainFormServices()) s->UpdateActiveImageView();
  }
}

void TDecalerForm::OptionChanged() {
  // Changes that arrive while the dialog is being shown or is hidden must not touch the document.
  if (InShow || !isVisible()) return;
  ParamsChanged = true;
  if (CBPreview->isChecked()) BApercuClick();
}

// The background and the layers go back by different means: the first is restored, the second are
// moved by the opposite amounts. The offsets are therefore cleared last. Callers have already
// checked that the services exist.
void TDecalerForm::TakeBackPreview() {
  TMainFormServices* s = MainFormServices();
  s->RestorePreview();
  OffsetAllLayers(-ShownDX, -ShownDY, false);
  ShownDX = ShownDY = 0;
}

void TDecalerForm::BApercuClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  // An empty field has no usable number. With the direct preview on, this runs on field changes,
  // so a message here would interrupt someone retyping a value.
  if (SEDX->text().trimmed().isEmpty() || SEDY->text().trimmed().isEmpty()) {
    if (!CBPreview->isChecked()) s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  s->BeginProgress(std::string(), true);
  try {
    // Each preview starts from the unshifted document. Otherwise shifts would add up: 10 followed
    // by 25 would show 35.
    if (PreviewShown) TakeBackPreview();
    const int dx = DX(), dy = DY();
    // Marked as shown before the pixel work: a failure half-way is still
    // taken back by Cancel (the background restored, the layers moved back).
    PreviewShown = true;
    OffsetAllLayers(dx, dy, false);
    // Noted once the layers have moved and before the pixels are shifted, so the amounts to
    // reverse are known even if ShiftRoutine throws.
    ShownDX = dx;
    ShownDY = dy;
    ShiftRoutine(*s->BackgroundBitmap(), dx, dy);
    // The alpha plane takes the same shift, so transparency stays on the pixels it belongs to.
    if (s->ImageHasAlpha(false))
      if (TBitmap* alpha = s->ActiveLayerAlpha()) ShiftRoutine(*alpha, dx, dy);
    ParamsChanged = false;
    s->RepaintImage();
  } catch (const std::exception& e) {
    s->RepaintImage();
    s->ShowErrorMessage(e.what());
  }
  s->EndProgress();
}

// Switching on previews only a pending change. Switching off takes the preview back and marks the
// parameters as changed, because the document no longer shows them and OK has to apply them again.
void TDecalerForm::CBPreviewClick() {
  BApercu->setEnabled(!CBPreview->isChecked());
  if (CBPreview->isChecked()) {
    if (ParamsChanged) BApercuClick();
  } else if (PreviewShown) {
    ParamsChanged = true;
    PreviewShown = false;
    if (TMainFormServices* s = MainFormServices()) {
      TakeBackPreview();
      s->RepaintImage();
    }
  }
}

void TDecalerForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  if (SEDX->text().trimmed().isEmpty() || SEDY->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return;
  }
  const int dx = DX(), dy = DY();
  // A zero shift leaves nothing to record: the plain close is not an acceptance, so FormHide
  // cancels the operation.
  if (dx == 0 && dy == 0) {
    // The hide step takes back whatever the document still shows.
    if (ParamsChanged) PreviewShown = PreviewShown || ShownDX != 0 || ShownDY != 0;
    close();
    return;
  }
  // Covers values edited since the last preview. With 10 shown and 25 now entered, the preview
  // takes back 10 and applies 25.
  if (ParamsChanged) BApercuClick();
  if (!PreviewShown || ShownDX != dx || ShownDY != dy) return;  // the shift failed: the dialog stays
  CloseAccepted();
  // The layer panel refreshed without a net move.
  OffsetAllLayers(-dx, -dy, false);
  OffsetAllLayers(dx, dy, true);
  if (TUndoList* undo = s->ActiveUndoList())
    if (TUndoItem* item = undo->Current()) {
      // The item stores the signed amounts, for example 30 and -12 for 30 pixels right and 12 up.
      item->SetParam(upOffsetX, dx);
      item->SetParam(upOffsetY, dy);
    }
  s->EndOperation();
  s->UpdateCommandStates();
}

void TDecalerForm::FormHide() {
  if (Accepted) return;
  if (TMainFormServices* s = MainFormServices()) {
    // Only the layers are moved back here; CancelOperation is told whether a preview was on the
    // document.
    if (PreviewShown) OffsetAllLayers(-ShownDX, -ShownDY, false);
    s->CancelOperation(PreviewShown);
    s->UpdateCommandStates();
  }
  PreviewShown = false;
  ShownDX = ShownDY = 0;
}
