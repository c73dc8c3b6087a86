/*
 * Fades the last pixel operation towards the pixels from before it, by an opacity set on a slider.
 * OpenOn has to run before the dialog shows; after that a slider move only sets Changed, and a
 * release, a key-up or OK leads through BApercuClick to FadeTo. FadeTo combines the current undo
 * item with the one before it, so both must stay in place while the dialog is open. OK stores the
 * percentage in the fade item, where FormHide finds it when a later edit of the same fade is
 * cancelled.
 */
#include "dialogs/edit/Att.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <exception>

#include "controls/FormTexts.h"
#include "document/undo/Undo.h"
#include "document/window/ImgForm.h"
#include "pixel/MainFormServices.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

TAttenuerForm::TAttenuerForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("AttenuerForm"));
  setWindowTitle(QString::fromUtf8("Atténuer"));
  PlacementMode = dpOwnsImage;
  StorageFlags = dsfPosition;
  KeyHandling = true;
  setFixedSize(298, 121);
  LblN = new QLabel(this);
  LblN->setObjectName(QStringLiteral("LblN"));
  LblN->setTextFormat(Qt::PlainText);
  LblN->setGeometry(12, 10, 270, 16);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setRange(0, 100);
  TBN->setPageStep(5);
  TBN->setTickInterval(5);
  TBN->setTickPosition(QSlider::TicksBelow);
  TBN->setValue(20);
  TBN->setGeometry(8, 30, 282, 30);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(124, 84, 75, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(210, 84, 75, 25);
  ApplyFormTexts({FormCaption(this, GetTrMnuFade), FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)});
  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  // The preview runs when the slider is let go, by mouse or key.
  connect(TBN, &QSlider::sliderReleased, this, [this] {
    if (Changed) BApercuClick();
  });
  // Keyboard steps are caught through this filter, as sliderReleased belongs to dragging.
  TBN->installEventFilter(this);
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
  TBNChange();
}

// Keeps the margins of the constructor's layout: at its width of 298 the buttons fall on 298 - 174
// = 124 and 298 - 88 = 210, the same places as there.
void TAttenuerForm::resizeEvent(QResizeEvent* Event) {
  TMainDialogForm::resizeEvent(Event);
  if (!BAnnuler) return;  // still being built
  const int w = width();
  LblN->setGeometry(12, 10, w - 28, 16);
  TBN->setGeometry(8, 30, w - 16, 30);
  BOk->move(w - 174, 84);
  BAnnuler->move(w - 88, 84);
}

bool TAttenuerForm::eventFilter(QObject* Watched, QEvent* Event) {
  // While the slider is held by the mouse, its own release will run the preview. The event is
  // passed on in any case, so the slider still handles the key.
  if (Watched == TBN && Event->type() == QEvent::KeyRelease && Changed && !TBN->isSliderDown()) BApercuClick();
  return TMainDialogForm::eventFilter(Watched, Event);
}

void TAttenuerForm::OpenOn(bool New, int Opacity) {
  NewFade = New;
  // The signal is blocked and TBNChange called by hand, so the label is right even when the value
  // did not move.
  const QSignalBlocker quiet(TBN);
  TBN->setValue(Opacity);
  TBNChange();
  // Cleared last, since TBNChange sets it. The opening value counts as already applied, and only a
  // later move starts a fade.
  Changed = false;
}

void TAttenuerForm::FadeTo(int Opacity) {
  TMainFormServices* s = MainFormServices();
  TUndoList* list = s ? s->ActiveUndoList() : nullptr;
  if (!list) return;
  s->BeginProgress(std::string(), true);
  try {
    // Both copies are kept: each fade starts again from the full result.
    if (auto* fade = dynamic_cast<TUndoBmpItem*>(list->Current())) fade->Restore();
    // Fade takes the share of the old pixels, the reverse of the opacity: 20 percent opacity gives
    // Fade(80), and 100 gives Fade(0), the full result. It must follow the Restore above, or it
    // would fade pixels that were already faded.
    if (auto* operation = dynamic_cast<TUndoBmpItem*>(list->PreviousItem())) operation->Fade(100 - Opacity);
  } catch (...) {
    // The view and the progress display are put in order here, and the exception goes on to the
    // callers, which show the message.
    s->RepaintImage();
    s->EndProgress();
    throw;
  }
  s->RepaintImage();
  s->EndProgress();
}

void TAttenuerForm::TBNChange() {
  LblN->setText(QString::fromStdString(FormatText(GetTrFmtOpacity, TBN->value())));
  Changed = true;
}

void TAttenuerForm::BApercuClick() {
  // Set before the work: a fade that fails half-way is put back by Cancel.
  PreviewShown = true;
  try {
    FadeTo(TBN->value());
    // Reached only when the fade succeeded; after a failure Changed stays set, so the next release
    // or OK tries again.
    Changed = false;
  } catch (const std::exception& e) {
    if (TMainFormServices* s = MainFormServices()) s->ShowErrorMessage(e.what());
  }
}

void TAttenuerForm::BOkClick() {
  // A value set without a release (a wheel step) is shown before it is kept.
  if (Changed) BApercuClick();
  CloseAccepted();
  TMainFormServices* s = MainFormServices();
  TUndoList* list = s ? s->ActiveUndoList() : nullptr;
  if (!list) return;
  // The kept percentage is what a cancelled later edit returns to.
  if (TUndoItem* fade = list->Current()) fade->SetParam(upFadePercent, TBN->value());
  if (TNewImgForm* form = ActiveDocumentForm()) form->ExtraModified = true;
  s->EndOperation();
  s->UpdateCommandStates();
}

void TAttenuerForm::FormShow() {
  if (TMainFormServices* s = MainFormServices()) {
    const std::string caption = s->MenuItemCaption("MenuAttenuer");
    // An empty menu caption leaves the title set by the constructor.
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
  }
  PreviewShown = false;
}

// A cancelled new fade drops the whole operation. When an existing fade was being edited, its undo
// item has to survive, so the pixels are faded again at the percentage it still holds, which only
// BOkClick overwrites. Without a preview they never left that state and nothing is done.
void TAttenuerForm::FormHide() {
  if (Accepted) return;
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  if (NewFade) {
    s->CancelOperation(PreviewShown);
  } else if (PreviewShown) {
    TUndoList* list = s->ActiveUndoList();
    if (TUndoItem* fade = list ? list->Current() : nullptr) {
      try {
        FadeTo(fade->GetParam(upFadePercent));
      } catch (const std::exception& e) {
        s->ShowErrorMessage(e.what());
      }
    }
  }
  PreviewShown = false;
}
