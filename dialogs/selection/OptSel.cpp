/*
 * Turns a slider width into a smaller or larger selection rectangle. Each slider move stores the
 * width for the current mode and previews the resulting rectangle as text. On OK the same
 * computation runs again and its result goes to the active selection, while a selection that
 * shrinks to nothing is hidden. Bitmap shapes also have their traced shape grown or shrunk, and
 * when contracting the rectangle then comes from that trace.
 */
#include "dialogs/selection/OptSel.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <exception>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "document/selection/SelectionControl.h"
#include "pixel/MainFormServices.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

QLabel* PlainLabel(QWidget* Parent, const char* Name, const QString& Text, int X, int Y, int W) {
  auto* l = new QLabel(Text, Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 16);
  return l;
}

// Ends the busy cursor also when a step fails.
struct TProgressScope {
  TProgressScope() { BeginProgress(std::string(), true); }
  ~TProgressScope() { EndProgress(); }
};

}  // namespace

// Moves all four sides by Width, inwards or outwards, without clipping to the image. Contracting
// (10, 10, 50, 40) by 10 gives (20, 20, 40, 30); by 20 the top would pass the bottom, so the plain
// zero rectangle is returned.
TRect ContractDilateRect(const TRect& Sel, int Width, bool Contract) {
  const int d = Contract ? Width : -Width;
  TRect r{Sel.Left + d, Sel.Top + d, Sel.Right - d, Sel.Bottom - d};
  return r.IsEmpty() ? TRect{} : r;
}

// Right and Bottom are exclusive, hence the -1: (20, 20, 40, 30) is reported as ending at 39, 29
// with size 20 x 10.
std::string SelectionChangeInfo(const std::string& Fmt, const TRect& R) {
  if (R.IsEmpty()) return "?";
  return FormatText(Fmt, R.Left, R.Top, R.Right - 1, R.Bottom - 1, R.Width(), R.Height());
}

TOptionSelForm::TOptionSelForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("OptionSelForm"));
  setWindowTitle(QString::fromUtf8("Sélection"));
  PlacementMode = dpOwnsImage;
  KeyHandling = true;
  ExtraValueCount = 2;
  setFixedSize(262, 150);
  LblEpaisseur = PlainLabel(this, "LblEpaisseur", QString(), 12, 10, 200);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setRange(1, 51);
  TBN->setPageStep(5);
  TBN->setTickInterval(2);
  TBN->setTickPosition(QSlider::TicksBelow);
  TBN->setValue(10);
  TBN->setGeometry(8, 28, 246, 30);
  Label1 = PlainLabel(this, "Label1", QStringLiteral("Nouvelle position :"), 12, 66, 240);
  LblInfos = PlainLabel(this, "LblInfos", QString(), 12, 84, 240);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(88, 114, 75, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(172, 114, 75, 25);
  if (TranslationLoaded) {
    SetFormText(FormCaption(BOk, GetTrBtnOk));
    SetFormText(FormCaption(BAnnuler, GetTrBtnCancel));
    Label1->setText(QString::fromStdString(GetTrLblNewPos));
  }
  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  // The slider got its value before it was connected, so the labels need this first call.
  TBNChange();
}

// Besides computing, this stores the slider value as the width of the current mode, so a preview
// already changes what GetExtraValue returns.
void TOptionSelForm::ComputeRect(TRect& Rect) {
  Rect = TRect{};
  (Contracting() ? ContractWidth : DilateWidth) = TBN->value();
  TMainFormServices* s = MainFormServices();
  const TSelectionControl* sel = s ? s->ActiveSelection() : nullptr;
  if (sel) Rect = ContractDilateRect(sel->SelRect(), TBN->value(), Contracting());
  LblInfos->setText(QString::fromStdString(SelectionChangeInfo(GetTrFmtInfoSel2, Rect)));
}

void TOptionSelForm::TBNChange() {
  LblEpaisseur->setText(QString::fromStdString(FormatText(GetTrFmtWidth, TBN->value())));
  TRect ignored;
  ComputeRect(ignored);
}

void TOptionSelForm::DialogShown() {
  // Setting an unchanged value emits no signal and a changed one would; blocking it and calling
  // TBNChange gives one refresh in both cases.
  const QSignalBlocker block(TBN);
  TBN->setValue(Contracting() ? ContractWidth : DilateWidth);
  TBNChange();
}

void TOptionSelForm::GetExtraValue(int Index, QString& Value) {
  Value = QString::number(Index == 0 ? DilateWidth : ContractWidth);
}

// Index 0 is the dilate width, as in GetExtraValue; the bounds match the slider range.
void TOptionSelForm::SetExtraValue(int Index, const QString& Value) {
  const int w = StrToIntClamp(Value.toStdString(), 10, 1, 51);
  (Index == 0 ? DilateWidth : ContractWidth) = w;
}

void TOptionSelForm::BOkClick() {
  CloseAccepted();
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = s ? s->ActiveSelection() : nullptr;
  if (!sel) return;
  try {
    TRect r;
    ComputeRect(r);
    if (r.IsEmpty()) {
      s->HideSelection();
      s->UpdateCommandStates();
      return;
    }
    if (sel->Shape() == ssBitmap) {
      TRect traced;
      bool grown;
      {
        TProgressScope busy;
        // The sign carries the direction: negative shrinks the shape.
        grown = sel->Manager.GrowShape(Contracting() ? -TBN->value() : TBN->value(), traced);
      }
      if (Contracting()) {
        if (!grown || traced.IsEmpty()) {
          // Nothing of the traced shape is left: no empty selection on show.
          s->HideSelection();
          s->UpdateCommandStates();
          return;
        }
        // The traced box is relative to the old corner: (3, 4, 20, 30) in a selection at (100, 50)
        // becomes (103, 54, 120, 80). So the old rectangle is read before SetSelRect.
        const TRect old = sel->SelRect();
        r = TRect{old.Left + traced.Left, old.Top + traced.Top, old.Left + traced.Right, old.Top + traced.Bottom};
      }
    }
    sel->SetSelRect(r);
    s->ShowRectStatus(sel->SelRect());
    s->UpdateCommandStates();
  } catch (const std::exception& e) {
    s->ShowErrorMessage(e.what());
  }
}
