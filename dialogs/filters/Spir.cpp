/*
 * Builds the twirl dialog and hands the pixel work to FilterTwirl. A slider gives the size of the
 * twist and two radio buttons its sign; Angle joins them into one signed number, which Distort
 * passes on. Moving the slider rewrites the label, and changing direction asks for a new preview
 * directly.
 */
#include "dialogs/filters/Spir.h"

#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "controls/ColorEditor.h"
#include "dialogs/base/FiltreN.h"
#include "controls/FormTexts.h"
#include "pixel/Distortions.h"
#include "platform/core/Texts.h"

TTwirlForm* TwirlForm = nullptr;

TTwirlForm::TTwirlForm(QWidget* Owner) : TDistortForm(Owner) {
  setObjectName(QStringLiteral("TwirlForm"));
  setWindowTitle(QStringLiteral("Spirale"));
  LblFond->move(16, 16);
  ColorEdit->setGeometry(16, 32, 89, 21);
  RBHoraire = new QRadioButton(QStringLiteral("Sens horaire"), this);
  RBHoraire->setObjectName(QStringLiteral("RBHoraire"));
  RBHoraire->setGeometry(128, 24, 145, 17);
  // Checked before the toggled connections exist, so this start value asks for no preview.
  RBHoraire->setChecked(true);
  RBAntiHoraire = new QRadioButton(QStringLiteral("Sens anti-horaire"), this);
  RBAntiHoraire->setObjectName(QStringLiteral("RBAntiHoraire"));
  RBAntiHoraire->setGeometry(128, 44, 145, 17);
  LblPct = new QLabel(QString::fromUtf8("Déformation"), this);
  LblPct->setObjectName(QStringLiteral("LblPct"));
  LblPct->setTextFormat(Qt::PlainText);
  LblPct->move(16, 72);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setGeometry(8, 88, 263, 33);
  TBN->setRange(1, 96);
  TBN->setValue(8);
  TBN->setPageStep(4);
  TBN->setTickInterval(4);
  TBN->setTickPosition(QSlider::TicksBelow);
  WatchSlider(TBN);
  FinishSetup(448, 184, QPoint(280, 16), 157, QPoint(16, 144));
  ApplyFormTexts(
      {FormCaption(RBHoraire, GetTrLblClockwise), FormCaption(RBAntiHoraire, GetTrLblCounterClockwise)});
  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  for (QRadioButton* r : {RBHoraire, RBAntiHoraire})
    connect(r, &QRadioButton::toggled, this, [this](bool On) {
      // A change of direction toggles both buttons, one off and one on. Acting on the one switched
      // on gives a single preview, and InShow holds it back while the dialog is being shown.
      if (On && !InShow) RenderPreview();
    });
  TBNChange();
}

void TTwirlForm::TBNChange() {
  LblPct->setText(
      QString::fromStdString(FormatLabel(GetTrFmtAmount, TBN->value(), FindTextKey("GetTrFmtAmount")->BuiltIn)));
  LblPct->adjustSize();
}

double TTwirlForm::Angle() const {
  // Dividing by 2.0 keeps the half steps: position 9 gives 4.5, or -4.5 when anticlockwise.
  const double a = TBN->value() / 2.0;
  return RBAntiHoraire->isChecked() ? -a : a;
}

void TTwirlForm::Distort(const TBitmap& Src, TBitmap& Dst, TColor BackColor, const TRect& Rect,
                         TInterpolationKind Interpolation) const {
  FilterTwirl(Src, Dst, BackColor, Angle(), Rect, Interpolation);
}
