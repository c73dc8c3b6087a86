/*
 * Takes a 5 x 5 kernel, a divisor and an offset from 27 edits and turns them into a render
 * function. BuildMatrix copies the edits into a TFilterMatrix and MakeRender wraps it for the base
 * dialog. A typed change goes through SEChanged to the base, while a reset blocks that path and
 * undoes the shown preview itself. The edits are filled from DesignValue and IsIdentity compares
 * with it, so both follow one definition.
 */
#include "dialogs/filters/Perso.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/Spin2.h"
#include "pixel/Convolution.h"
#include "pixel/MainFormServices.h"
#include "platform/core/Texts.h"

TPersoForm* PersoForm = nullptr;

namespace {
QLabel* Label(QWidget* Parent, const char* Name, const char* Caption, int X, int Y) {
  auto* l = new QLabel(QString::fromUtf8(Caption), Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->move(X, Y);
  l->adjustSize();
  return l;
}
}  // namespace

TPersoForm::TPersoForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("PersoForm"));
  setWindowTitle(QString::fromUtf8("Personnalisé"));
  CaptionFromMenu("MenuFiltrePerso");
  RemoveSlider();
  setFixedSize(342, height());
  CBPreview = CBRealTime;

  Label1 = Label(this, "Label1", "Matrice :", 16, 12);
  QFont bold = font();
  bold.setBold(true);
  for (int i = 0; i < EditCount; ++i) {
    auto* e = new TSpinEdit2(this);
    e->setObjectName(QStringLiteral("SE%1").arg(i, 2, 10, QLatin1Char('0')));
    // No range: MinValue and MaxValue both 0.
    e->SetMinValue(0);
    e->SetMaxValue(0);
    e->setMaxLength(3);
    e->SetValue(DesignValue(i));
    // Five to a row: edit 12 lands at x = 16 + 64 * 2 = 144, y = 32 + 32 * 2 = 96. The divisor and
    // the offset are placed below, beside their labels.
    if (i < 25) e->setGeometry(16 + 64 * (i % 5), 32 + 32 * (i / 5), 55, 21);
    if (i == 12 || i == DivisorIndex) {
      e->setFont(bold);
      QPalette p = e->palette();
      p.setColor(QPalette::Text, QColor(0x80, 0, 0));
      e->setPalette(p);
    }
    connect(e, &TSpinEdit2::OnChange, this, [this] { SEChanged(); });
    SE[size_t(i)] = e;
    TakeTabOrder(e);
  }
  Label2 = Label(this, "Label2", "Diviseur :", 16, 200);
  SE[DivisorIndex]->setGeometry(80, 196, 55, 21);
  Label3 = Label(this, "Label3", "Décaler :", 152, 200);
  SE[OffsetIndex]->setGeometry(208, 196, 55, 21);

  BReset = new QPushButton(QString::fromUtf8("Réinitialiser"), this);
  BReset->setObjectName(QStringLiteral("BReset"));
  BReset->setAutoDefault(false);
  connect(BReset, &QPushButton::clicked, this, [this] { BResetClick(); });

  const std::string offset = FormatCaptionText(GetTrMnuOffset, 2);
  ApplyFormTexts({FormCaption(Label1, GetTrLblMatrix), FormCaption(Label2, GetTrLblDivisor),
                  FormCaption(Label3, offset), FormCaption(BReset, GetTrBtnReset)});

  // OK writes a divisor of 0 back as 1 before the base's acceptance.
  disconnect(BOk, &QPushButton::clicked, nullptr, nullptr);
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  LayoutControls();
  BReset->setGeometry(240, CBRealTime->y() - 4, 88, 25);
  setTabOrder(SE[OffsetIndex], BReset);
}

std::unique_ptr<TFilterMatrix> TPersoForm::BuildMatrix() const {
  auto m = std::make_unique<TFilterMatrix>(5, 5);
  for (int i = 0; i < 25; ++i) m->Values[size_t(i)] = SE[size_t(i)]->Value();
  const int divisor = SE[DivisorIndex]->Value();
  m->Divisor = divisor == 0 ? 1 : divisor;
  m->Offset = SE[OffsetIndex]->Value();
  return m;
}

bool TPersoForm::IsIdentity() const {
  // The test is on the typed values, not on the arithmetic: a centre of 2 over a divisor of 2
  // counts as a change.
  for (int i = 0; i < EditCount; ++i)
    if (SE[size_t(i)]->Value() != DesignValue(i)) return false;
  return true;
}

TFilterRender TPersoForm::MakeRender() {
  // The edits are read once, here. The returned function shares ownership of this kernel, so later
  // typing does not alter it.
  std::shared_ptr<const TFilterMatrix> matrix = BuildMatrix();
  return [matrix](TBitmap& L, const TBitmap&, const TRect& R) { ApplyFilterMatrix(&L, matrix.get(), 100, R, 0); };
}

void TPersoForm::BOkClick() {
  // With an edit left empty the divisor is not touched and the base gets the click as it stands.
  // Blocking the signal keeps the rewrite from reaching SEChanged.
  if (!HasEmptySpinEdit() && SE[DivisorIndex]->Value() == 0) {
    QSignalBlocker block(SE[DivisorIndex]);
    SE[DivisorIndex]->SetValue(1);
  }
  TFilterNForm::BOkClick();
}

void TPersoForm::BResetClick() {
  TMainFormServices* s = MainFormServices();
  // The layer gets its pixels back before the edits change, and clearing PreviewShown keeps a
  // second reset from restoring again.
  if (PreviewShown && s) {
    s->RestorePreview();
    s->RepaintImage();
    PreviewShown = false;
  }
  for (int i = 0; i < EditCount; ++i) {
    // Unblocked, the writes would reach SEChanged one by one, with the kernel half reset.
    QSignalBlocker block(SE[size_t(i)]);
    SE[size_t(i)]->SetValue(DesignValue(i));
  }
  // The layer shows the identity: nothing waits to be previewed, even live.
  ParamsChanged = false;
}
