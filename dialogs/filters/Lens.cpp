/*
 * Builds the lens dialog around one slider and hands the pixel work to FilterLens. The slider's
 * position becomes a lens strength through Strength, and Distort passes it on with the bitmaps,
 * back colour, rectangle and interpolation it was called with. The back colour controls come from
 * the base class and are merely placed here.
 */
#include "dialogs/filters/Lens.h"

#include <QLabel>
#include <QSlider>

#include "controls/ColorEditor.h"
#include "dialogs/base/FiltreN.h"
#include "pixel/Distortions.h"
#include "platform/core/Texts.h"

TLensForm* LensForm = nullptr;

TLensForm::TLensForm(QWidget* Owner) : TDistortForm(Owner) {
  setObjectName(QStringLiteral("LensForm"));
  setWindowTitle(QString::fromUtf8("Sphérisation / Lentille"));
  Label2 = new QLabel(QString::fromUtf8("Déformation"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setTextFormat(Qt::PlainText);
  Label2->move(16, 18);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setGeometry(10, 34, 237, 31);
  TBN->setRange(1, 20);
  TBN->setValue(5);
  TBN->setTickPosition(QSlider::TicksBelow);
  WatchSlider(TBN);
  LblFond->move(16, 72);
  ColorEdit->setGeometry(16, 88, 89, 21);
  FinishSetup(426, 185, QPoint(258, 16), 157, QPoint(16, 144));
  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  // The slider got its value before the connection was made, so the label needs this first call.
  TBNChange();
}

void TLensForm::TBNChange() {
  Label2->setText(
      QString::fromStdString(FormatLabel(GetTrFmtAmount, TBN->value(), FindTextKey("GetTrFmtAmount")->BuiltIn)));
  Label2->adjustSize();
}

void TLensForm::Distort(const TBitmap& Src, TBitmap& Dst, TColor BackColor, const TRect& Rect,
                        TInterpolationKind Interpolation) const {
  FilterLens(Src, Dst, BackColor, Strength(TBN->value()), Rect, Interpolation);
}
