/*
 * Snaps the background colours near a chosen one onto a key colour and makes the bitmap treat that
 * key as transparent. FormShow reads the current key and lays the window out for it, BApercuClick
 * does the pixel work for both the preview button and OK, and BOkClick can instead switch the
 * transparency off. Changed says that the options may differ from what was last applied,
 * PreviewShown that the picture may carry a preview which a cancel has to undo.
 */
#include "dialogs/colour/CoulTrans.h"

#include <QCheckBox>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "pixel/MainFormServices.h"
#include "pixel/PixelFilters.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {
QString U(const char* Text) { return QString::fromUtf8(Text); }
}  // namespace

TCouleurTransForm::TCouleurTransForm(QWidget* Owner) : TPipetteForm(Owner) {
  setObjectName(QStringLiteral("CouleurTransForm"));
  setWindowTitle(U("Couleur de transparence"));
  StorageFlags = dsfPosition;
  PlacementMode = dpPicksColors;
  KeyHandling = true;

  PnlFond = new QWidget(this);
  PnlFond->setObjectName(QStringLiteral("PnlFond"));
  PnlFond->setGeometry(0, 0, 314, 170);
  Label1 = new QLabel(U("Couleur :"), PnlFond);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setGeometry(16, 16, 120, 17);
  ColorEdit = new TColorEdit(PnlFond);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(16, 34, 140, 22);
  ColorEdit->SetColor(clBlack);
  ColorEdit->SetReadOnly(true);
  LblN = new QLabel(PnlFond);
  LblN->setObjectName(QStringLiteral("LblN"));
  LblN->setTextFormat(Qt::PlainText);
  LblN->setGeometry(16, 66, 200, 17);
  TBN = new QSlider(Qt::Horizontal, PnlFond);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setRange(0, 100);
  TBN->setValue(30);
  TBN->setPageStep(5);
  TBN->setTickInterval(5);
  TBN->setTickPosition(QSlider::TicksBelow);
  TBN->setGeometry(10, 84, 290, 30);
  RBCombiner = new QRadioButton(U("Combiner avec la transparence actuelle"), PnlFond);
  RBCombiner->setObjectName(QStringLiteral("RBCombiner"));
  RBCombiner->setGeometry(16, 122, 290, 19);
  RBCombiner->setChecked(true);
  RBRemplacer = new QRadioButton(U("Remplacer la transparence actuelle"), PnlFond);
  RBRemplacer->setObjectName(QStringLiteral("RBRemplacer"));
  RBRemplacer->setGeometry(16, 146, 290, 19);
  // Its parent is the form, not PnlFond: CBAnnulerTranspClick disables the whole panel, and this
  // box must stay usable to turn it back on.
  CBAnnulerTransp = new QCheckBox(U("Désactiver la transparence"), this);
  CBAnnulerTransp->setObjectName(QStringLiteral("CBAnnulerTransp"));
  CBAnnulerTransp->setGeometry(16, 174, 290, 19);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(314, 257);

  // Static, so a form built while no services are available still gets the last caption read.
  static std::string caption;
  if (TMainFormServices* s = MainFormServices()) caption = s->MenuItemCaption("MenuImageCouleurTrans");
  ApplyFormTexts({FormCaption(this, caption), FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(BApercu, GetTrBtnPreview), FormCaption(Label1, GetTrLblColor),
                  FormCaption(RBCombiner, GetTrLblMergeTransColor), FormCaption(RBRemplacer, GetTrLblReplaceTranspColor),
                  FormCaption(CBAnnulerTransp, GetTrLblDisableTrans)});
  TBNChange();

  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(RBCombiner, &QRadioButton::toggled, this, [this] { OptionChanged(); });
  connect(RBRemplacer, &QRadioButton::toggled, this, [this] { OptionChanged(); });
  // clicked answers the user only, not setChecked, so FormShow has to call the handler itself
  // after it clears the box.
  connect(CBAnnulerTransp, &QCheckBox::clicked, this, [this] { CBAnnulerTranspClick(); });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

void TCouleurTransForm::TBNChange() {
  LblN->setText(QString::fromStdString(FormatText(GetTrFmtTolerance, TBN->value())));
  Changed = true;
}

void TCouleurTransForm::ColorPicked(TColor Color) { ColorEdit->SetColor(Color); }

void TCouleurTransForm::CBAnnulerTranspClick() {
  const bool on = !CBAnnulerTransp->isChecked();
  SetControlAndChildrenEnabled(PnlFond, on);
  BApercu->setEnabled(on);
}

void TCouleurTransForm::FormShow() {
  PreviewShown = false;
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  const bool keyed = bg && bg->Transparent();
  {
    const QSignalBlocker block(ColorEdit);
    if (keyed) {
      PreviousColor = bg->TransparentColor();
      ColorEdit->SetColor(PreviousColor);
    } else {
      // NoKeyColor is larger than any 24-bit colour, so it cannot be mistaken for a real key; the
      // later tests use it to tell that the options were hidden.
      PreviousColor = NoKeyColor;
      ColorEdit->SetColor(bg && !bg->Empty() ? bg->GetPixelColor(0, 0) : clWhite);
    }
  }
  RBCombiner->setVisible(keyed);
  RBRemplacer->setVisible(keyed);
  CBAnnulerTransp->setVisible(keyed);
  CBAnnulerTransp->setChecked(false);
  CBAnnulerTranspClick();
  // The layout follows the visible options.
  const int panelBottom = keyed ? RBRemplacer->geometry().bottom() + 1 : TBN->geometry().bottom() + 1;
  // QRect::bottom() is the last row inside, hence the + 1. With the constructor's sizes and a key
  // colour, the panel is 165 + 4 = 169 high, the check box sits at 173, the buttons at 208 and the
  // window is 249 high; without a key the panel is 118, the buttons sit at 134 and the window is
  // 175.
  PnlFond->setGeometry(0, 0, width(), panelBottom + 4);
  int last = PnlFond->geometry().bottom() + 1;
  if (keyed) {
    CBAnnulerTransp->move(16, last + 4);
    last = CBAnnulerTransp->geometry().bottom() + 1;
  }
  const int buttonsTop = last + 16;
  BApercu->setGeometry(16, buttonsTop, 75, 25);
  BOk->setGeometry(136, buttonsTop, 75, 25);
  BAnnuler->setGeometry(223, buttonsTop, 75, 25);
  resize(width(), buttonsTop + 25 + 16);
  // Nothing is applied yet, so OK must do the work even if the user touches no option.
  Changed = true;
}

void TCouleurTransForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous() && !Suspended) FormShow();
  TPipetteForm::showEvent(event);
}

void TCouleurTransForm::hideEvent(QHideEvent* event) {
  TPipetteForm::hideEvent(event);
  // An accepted close returns before PreviewShown is cleared, because BOkClick goes on after the
  // close and still needs it to restore a shown preview first.
  if (event->spontaneous() || Suspended || Accepted) return;
  if (TMainFormServices* s = MainFormServices()) s->CancelOperation(PreviewShown);
  PreviewShown = false;
}

void TCouleurTransForm::BApercuClick() {
  if (PreviewShown && !Changed) return;
  TMainFormServices* s = MainFormServices();
  TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  if (!bg) return;
  s->BeginProgress(std::string(), true);
  try {
    // A new preview starts from the original pixels. Without this, lowering the tolerance from 30
    // to 10 would leave everything snapped at 30.
    if (PreviewShown) s->RestorePreview();
    // Marked before the pixels change, so that Cancel restores them even
    // when the work stops halfway.
    PreviewShown = true;
    // The bitmap has one key at a time, so combining moves the new colour onto the old key. With a
    // white key and red chosen, combining turns near-red pixels white and keeps white as the key;
    // replacing snaps them to red and makes red the key, so the old white counts as a colour
    // again.
    const TColor chosen = ColorEdit->Color();
    // The options show only when the background had a key colour (read
    // from the colour, not from isVisible: OK previews after the close).
    const TColor key = PreviousColor != NoKeyColor && RBCombiner->isChecked() ? PreviousColor : chosen;
    // The operation rectangle, not the selection's shape: a key colour
    // belongs to the whole picture.
    ReplaceColorRect24(*bg, chosen, key, TBN->value(), s->GetOperationRect());
    bg->SetTransparentColor(key);
    bg->SetTransparent(true);
    s->RepaintImage();
    // Reached only on success: after an exception Changed is still true, so the next click
    // restores and tries again.
    Changed = false;
  } catch (const std::exception& e) {
    s->RepaintImage();
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}

void TCouleurTransForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  const bool switchOff = PreviousColor != NoKeyColor && CBAnnulerTransp->isChecked();
  // The work below runs after the close, and Accepted is what keeps hideEvent from cancelling the
  // operation first.
  CloseAccepted();
  if (!s) return;
  if (switchOff) {
    // A preview has recoloured pixels; switching off is meant to change only the flag, so they are
    // put back.
    if (PreviewShown) s->RestorePreview();
    if (TBitmap* bg = s->BackgroundBitmap()) bg->SetTransparent(false);
    s->RepaintImage();
  } else if (Changed) {
    BApercuClick();
  }
  s->UpdateCommandStates();
  s->EndOperation();
}
