/*
 * Builds the trapezoid dialog and hands the pixel work to FilterTrapezoid. Two sliders hold a
 * percentage for two opposite sides, and the axis buttons decide whether these are top and bottom
 * or left and right. GetScales turns that state into four factors for Distort, and the label
 * methods read the same button to name the sides. RBClick therefore rewrites both labels before it
 * asks for a preview.
 */
#include "dialogs/filters/Trapez.h"

#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "controls/ColorEditor.h"
#include "dialogs/base/FiltreN.h"
#include "controls/FormTexts.h"
#include "pixel/Distortions.h"
#include "platform/core/Texts.h"

TTrapezForm* TrapezForm = nullptr;

namespace {
// The result of the lookup is used unchecked, so Key has to be one that FindTextKey knows.
const char* Builtin(const char* Key) { return FindTextKey(Key)->BuiltIn; }
}  // namespace

TTrapezForm::TTrapezForm(QWidget* Owner) : TDistortForm(Owner) {
  setObjectName(QStringLiteral("TrapezForm"));
  setWindowTitle(QString::fromUtf8("Trapèze / Perspective"));
  StorageFlags = 99;
  LblFond->move(16, 16);
  ColorEdit->setGeometry(16, 32, 89, 21);
  RBHorz = new QRadioButton(QStringLiteral("Axe horizontal"), this);
  RBHorz->setObjectName(QStringLiteral("RBHorz"));
  RBHorz->setGeometry(120, 24, 137, 17);
  RBHorz->setChecked(true);
  RBVert = new QRadioButton(QStringLiteral("Axe vertical"), this);
  RBVert->setObjectName(QStringLiteral("RBVert"));
  RBVert->setGeometry(120, 42, 145, 17);
  const auto track = [this](const char* Name, int Y) {
    auto* t = new QSlider(Qt::Horizontal, this);
    t->setObjectName(QString::fromLatin1(Name));
    t->setGeometry(10, Y, 261, 25);
    // The range is in percent: 100 leaves a side at its length, 10 is a tenth of it and 200 twice
    // it.
    t->setRange(10, 200);
    t->setValue(100);
    t->setPageStep(3);
    t->setTickInterval(10);
    t->setTickPosition(QSlider::TicksBelow);
    WatchSlider(t);
    return t;
  };
  const auto label = [this](const char* Name, int Y) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(Name));
    l->setTextFormat(Qt::PlainText);
    l->move(16, Y);
    return l;
  };
  Lbl1 = label("Lbl1", 72);
  TB1 = track("TB1", 88);
  Lbl2 = label("Lbl2", 120);
  TB2 = track("TB2", 136);
  FinishSetup(482, 216, QPoint(282, 16), 188, QPoint(16, 176));
  ApplyFormTexts({FormCaption(RBHorz, GetTrLblHorzAxis), FormCaption(RBVert, GetTrLblVertAxis)});
  connect(TB1, &QSlider::valueChanged, this, [this] { TB1Change(); });
  connect(TB2, &QSlider::valueChanged, this, [this] { TB2Change(); });
  connect(RBHorz, &QRadioButton::toggled, this, [this](bool On) {
    // Both buttons fire when the axis changes. Reacting to the one switched on runs RBClick once.
    if (On) RBClick();
  });
  connect(RBVert, &QRadioButton::toggled, this, [this](bool On) {
    if (On) RBClick();
  });
  // The labels were created empty, and the sliders had their values before the connections, so
  // both texts are filled here.
  TB1Change();
  TB2Change();
}

void TTrapezForm::TB1Change() {
  const bool horz = RBHorz->isChecked();
  Lbl1->setText(QString::fromStdString(
      FormatLabel(horz ? GetTrFmtTopDistort : GetTrFmtLeftDistort, TB1->value(),
                  Builtin(horz ? "GetTrFmtTopDistort" : "GetTrFmtLeftDistort"))));
  Lbl1->adjustSize();
}

void TTrapezForm::TB2Change() {
  const bool horz = RBHorz->isChecked();
  Lbl2->setText(QString::fromStdString(
      FormatLabel(horz ? GetTrFmtBottomDistort : GetTrFmtRightDistort, TB2->value(),
                  Builtin(horz ? "GetTrFmtBottomDistort" : "GetTrFmtRightDistort"))));
  Lbl2->adjustSize();
}

void TTrapezForm::RBClick() {
  TB1Change();
  TB2Change();
  if (!InShow) RenderPreview();
}

void TTrapezForm::DialogShown() {
  // The texts depend on the axis as well as on the sliders, so both are rebuilt for the state the
  // dialog opens with.
  TB1Change();
  TB2Change();
  TDistortForm::DialogShown();
}

// The two sides not governed by the sliders keep a factor of 1. With the sliders at 50 and 120 the
// horizontal axis gives left 1, top 0.5, right 1, bottom 1.2; the vertical axis gives left 0.5,
// top 1, right 1.2, bottom 1.
void TTrapezForm::GetScales(double& Left, double& Top, double& Right, double& Bottom) const {
  const double a = TB1->value() / 100.0, b = TB2->value() / 100.0;
  if (RBHorz->isChecked()) {
    Left = 1;
    Top = a;
    Right = 1;
    Bottom = b;
  } else {
    Left = a;
    Top = 1;
    Right = b;
    Bottom = 1;
  }
}

// At 100 and 100 the four factors are 1 for either axis, so the choice of axis need not be tested.
bool TTrapezForm::HasEffect() const { return TB1->value() != 100 || TB2->value() != 100; }

void TTrapezForm::Distort(const TBitmap& Src, TBitmap& Dst, TColor BackColor, const TRect& Rect,
                          TInterpolationKind Interpolation) const {
  double l, t, r, b;
  GetScales(l, t, r, b);
  FilterTrapezoid(Src, Dst, BackColor, l, t, r, b, Rect, Interpolation);
}
