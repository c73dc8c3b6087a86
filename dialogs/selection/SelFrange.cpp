/*
 * Replaces the current selection by a border band whose width comes from a slider. Moving the
 * slider only refreshes the width label; the work happens on OK, after the dialog has been
 * accepted. The old selection is hidden first, and the new one is shown only if the border
 * computation returns a non-empty rectangle.
 */
#include "dialogs/selection/SelFrange.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <exception>

#include "document/selection/SelMask.h"
#include "controls/FormTexts.h"
#include "pixel/MainFormServices.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

TFrangeForm::TFrangeForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("FrangeForm"));
  setWindowTitle(QStringLiteral("Frange"));
  PlacementMode = dpOwnsImage;
  KeyHandling = true;
  setFixedSize(262, 112);
  LblEpaisseur = new QLabel(this);
  LblEpaisseur->setObjectName(QStringLiteral("LblEpaisseur"));
  LblEpaisseur->setTextFormat(Qt::PlainText);
  LblEpaisseur->setGeometry(12, 10, 200, 16);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setRange(1, 41);
  TBN->setPageStep(5);
  TBN->setTickInterval(2);
  TBN->setTickPosition(QSlider::TicksBelow);
  TBN->setValue(5);
  TBN->setGeometry(8, 28, 246, 30);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(88, 76, 75, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(172, 76, 75, 25);
  if (TranslationLoaded) {
    if (TMainFormServices* s = MainFormServices()) {
      const std::string caption = s->MenuItemCaption("MenuSelFrange");
      if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    }
    SetFormText(FormCaption(BOk, GetTrBtnOk));
    SetFormText(FormCaption(BAnnuler, GetTrBtnCancel));
  }
  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  // Fills the width label, since the slider value was set before the signal was connected.
  TBNChange();
}

void TFrangeForm::TBNChange() {
  LblEpaisseur->setText(QString::fromStdString(FormatText(GetTrFmtWidth, TBN->value())));
}

void TFrangeForm::BOkClick() {
  CloseAccepted();
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  // Each path from here on must reach one EndProgress, the error path included.
  s->BeginProgress(std::string(), true);
  try {
    s->HideSelection();
    TRect r;
    SelectionToBorder(TBN->value(), r);
    // With an empty result the selection stays hidden, as HideSelection left it.
    if (!r.IsEmpty()) s->ShowSelection();
  } catch (const std::exception& e) {
    // Progress ends before the message, so the busy state does not last while the error is on
    // show.
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
  s->UpdateCommandStates();
}
