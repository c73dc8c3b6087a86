/*
 * Builds a panel of four sliders and labels and turns slider activity into two signals. A change
 * of value goes through SliderChanged, which refreshes the labels and sets ValuesChanged before
 * Changed goes out; the event filter, installed on every slider, watches for input that ends and
 * sends Released. The accessors read the sliders directly, so the slider positions are the only
 * copy of the values.
 */
#include "dialogs/base/TransformSliders.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {
QString Q(const std::string& S) { return QString::fromStdString(S); }
}  // namespace

TTransformSliders::TTransformSliders(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("TransformSliders"));
  setGeometry(0, 0, 288, 250);

  GB1 = new QGroupBox(QStringLiteral(" Rotation / Echelle "), this);
  GB1->setObjectName(QStringLiteral("GB1"));
  GB1->setGeometry(14, 11, 259, 113);
  LblAngle = MakeLabel(GB1, "LblAngle", 20, "Angle");
  // In tenths of a degree: the range is -100.0 to 100.0 degrees, a page step moves 10 degrees and
  // an arrow key 0.1.
  TBAngle = MakeSlider(GB1, "TBAngle", 34, -1000, 1000, 0, 100, 100);
  LblEchelle = MakeLabel(GB1, "LblEchelle", 64, "Echelle");
  TBEchelle = MakeSlider(GB1, "TBEchelle", 78, 30, 230, 100, 10, 10);

  GB3 = new QGroupBox(QStringLiteral(" Incliner "), this);
  GB3->setObjectName(QStringLiteral("GB3"));
  GB3->setGeometry(14, 129, 259, 113);
  LblIX = MakeLabel(GB3, "LblIX", 20, "IX");
  TBIX = MakeSlider(GB3, "TBIX", 34, -50, 50, 0, 10, 5);
  LblIY = MakeLabel(GB3, "LblIY", 64, "IY");
  TBIY = MakeSlider(GB3, "TBIY", 78, -50, 50, 0, 10, 5);

  if (TranslationLoaded) {
    // The title joins two translated words, so the built-in one stays unless both have text left.
    if (!CaptionToPlainText(GetTrMnuRotate).empty() && !CaptionToPlainText(GetTrLblScale).empty())
      SetFormText(FormCaption(GB1, FormatCaptionText(GetTrMnuRotate + " / " + GetTrLblScale, 0)));
    SetFormText(FormCaption(GB3, FormatCaptionText(GetTrMnuSkew, 0)));
    // The translated words are not formats: a "%" in them stays a "%".
    AngleFormat = EscapePercent(GetTrLblAngle) + " %.2f\xC2\xB0";
    // The placeholder and the doubled sign make a value of -12 read as the word followed by -12%.
    HorzAxisFormat = EscapePercent(FormatCaptionText(GetTrLblHorzAxis, 2)) + " %d%%";
    VertAxisFormat = EscapePercent(FormatCaptionText(GetTrLblVertAxis, 2)) + " %d%%";
  }
  UpdateLabels();
}

QLabel* TTransformSliders::MakeLabel(QWidget* Parent, const char* Name, int Y, const char* Caption) {
  auto* l = new QLabel(QString::fromUtf8(Caption), Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(14, Y, 235, 14);
  return l;
}

QSlider* TTransformSliders::MakeSlider(QWidget* Parent, const char* Name, int Y, int Min, int Max, int Position,
                                       int PageSize, int Frequency) {
  auto* s = new QSlider(Qt::Horizontal, Parent);
  s->setObjectName(QString::fromLatin1(Name));
  s->setGeometry(8, Y, 241, 25);
  s->setRange(Min, Max);
  s->setValue(Position);
  s->setPageStep(PageSize);
  s->setSingleStep(1);
  s->setTickInterval(Frequency);
  s->setTickPosition(QSlider::TicksBelow);
  s->installEventFilter(this);
  // Connected only after the range and the position are set: a signal sent earlier would reach
  // UpdateLabels while some of the labels and sliders are still null.
  connect(s, &QSlider::valueChanged, this, [this, s] { SliderChanged(s); });
  return s;
}

void TTransformSliders::SliderChanged(QSlider*) {
  UpdateLabels();
  ValuesChanged = true;
  emit Changed();
}

void TTransformSliders::UpdateLabels() {
  // Dividing by 10.0 gives the floating-point value that %.2f needs: position -125 shows as
  // -12.50.
  LblAngle->setText(Q(FormatText(AngleFormat, TBAngle->value() / 10.0)));
  LblEchelle->setText(Q(FormatText(GetTrFmtScale, TBEchelle->value())));
  LblIX->setText(Q(FormatText(HorzAxisFormat, TBIX->value())));
  LblIY->setText(Q(FormatText(VertAxisFormat, TBIY->value())));
}

// setValue signals only a real move, so Changed goes out once for each slider that was off its
// default, and during the first of these the later sliders still hold their old positions.
// Released is not sent.
void TTransformSliders::Reset() {
  // Like the positions set one by one: a slider that moves marks a change.
  TBAngle->setValue(0);
  TBEchelle->setValue(100);
  TBIX->setValue(0);
  TBIY->setValue(0);
  UpdateLabels();
}

bool TTransformSliders::IsIdentity() const {
  return Angle() == 0 && Scale() == 100 && SkewX() == 0 && SkewY() == 0;
}

int TTransformSliders::Angle() const { return TBAngle->value(); }
int TTransformSliders::Scale() const { return TBEchelle->value(); }
int TTransformSliders::SkewX() const { return TBIX->value(); }
int TTransformSliders::SkewY() const { return TBIY->value(); }

bool TTransformSliders::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == TBAngle || Watched == TBEchelle || Watched == TBIX || Watched == TBIY) {
    switch (Event->type()) {
      case QEvent::MouseButtonRelease:
        // A drag or a groove click has moved the slider by now.
        emit Released();
        break;
      case QEvent::KeyRelease:
        // Holding a key down sends auto-repeat releases as well; only the real one ends the move.
        if (!static_cast<QKeyEvent*>(Event)->isAutoRepeat()) emit Released();
        break;
      // The panel is the timer's context, so a pending call is dropped if the panel is destroyed
      // first.
      case QEvent::Wheel:
        // The step moves the slider after this filter; the release follows.
        QTimer::singleShot(0, this, [this] { emit Released(); });
        break;
      default: break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}
