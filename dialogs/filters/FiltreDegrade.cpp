/*
 * Turns the dialog's controls into a gradient drawn over the operation rectangle, with grey noise
 * laid on top of it. Values() is the one place where the controls are read, and both drawing
 * routes share it. MakeRender() hands the base class a closure holding a snapshot of them, while
 * ApplyFilter() draws straight on the active layer and its mask when drawing on alpha is on.
 * Direction, colour and mode changes report through OptionChanged(). The two pipette buttons
 * behave as a pair, and the one that is down decides which colour field ColorPicked() fills.
 */
#include "dialogs/filters/FiltreDegrade.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyDirection.h"
#include "pixel/Gradients.h"
#include "pixel/MainFormServices.h"
#include "pixel/NoiseTextures.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

TGradientForm* GradientForm = nullptr;

namespace {

// The key must exist in the text table, because the result of the lookup is dereferenced directly.
const char* OpacityBuiltin() { return FindTextKey("GetTrFmtOpacity")->BuiltIn; }
const char* NoiseBuiltin() { return FindTextKey("DerivedNoiseFormat")->BuiltIn; }

// The range is set before the value because QSlider clamps a value to its current range. Page
// serves both as page step and as tick spacing: a Max of 100 with a Page of 5 gives 21 ticks.
QSlider* Track(QWidget* Parent, const char* Name, int X, int Y, int W, int Max, int Position, int Page) {
  auto* t = new QSlider(Qt::Horizontal, Parent);
  t->setObjectName(QString::fromLatin1(Name));
  t->setGeometry(X, Y, W, 25);
  t->setRange(0, Max);
  t->setPageStep(Page);
  t->setTickInterval(Page);
  t->setTickPosition(QSlider::TicksBelow);
  t->setValue(Position);
  return t;
}

// A pipette drawn for the buttons: a tube with its bulb, slanted.
QIcon PipetteIcon() {
  QPixmap pixmap(16, 16);
  // A new QPixmap has undefined contents, so it is cleared before anything is painted on it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 13), QPointF(10, 6));
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(QPointF(11.5, 4.5), 2.5, 2.5);
  return QIcon(pixmap);
}

QLabel* Label(QWidget* Parent, const char* Name, int X, int Y) {
  auto* l = new QLabel(Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->move(X, Y);
  return l;
}
}  // namespace

// The eight points map to eight different types: even points give 2 to 5, odd points 6 to 9. The
// default branch takes point 7 and also any value outside the range, so the result stays within 2
// to 9. The dialog's starting point 6 gives type 2.
uint8_t GradientTypeOfDirection(int Point) {
  switch (Point) {
    case 0: return 3;
    case 1: return 9;
    case 2: return 4;
    case 3: return 8;
    case 4: return 5;
    case 5: return 7;
    case 6: return 2;
    default: return 6;
  }
}

TGradientForm::TGradientForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("GradientForm"));
  setWindowTitle(QString::fromUtf8("Dégradé"));
  CaptionFromMenu("MenuFiltreDegrade");
  RemoveSlider();
  // The width holds a 289 pixel group box with a margin of 16 on both sides: 16 + 289 + 16 = 321.
  setFixedSize(321, height());
  RepeatUndoKind = 10;

  RGDirection = new QGroupBox(QStringLiteral(" Direction "), this);
  RGDirection->setObjectName(QStringLiteral("RGDirection"));
  RGDirection->setGeometry(16, 8, 289, 81);
  DirectionEdit = new TDirectionEdit(RGDirection);
  DirectionEdit->setObjectName(QStringLiteral("DirectionEdit"));
  DirectionEdit->setGeometry(16, 22, Scale(49), Scale(49));
  DirectionEdit->SetItemCount(8);
  // The radius follows the screen scale in whole pixels, rounded down: a factor of 1.5 gives 144 *
  // 6 / 96 = 9, and 1.25 gives 120 * 6 / 96 = 7.
  DirectionEdit->SetItemRadius(DpiFactor == 1.0 ? 6 : int(DpiFactor * 96) * 6 / 96);
  DirectionEdit->SetActiveColor(TColor(0x0099FF));
  DirectionEdit->SetDirection(6);
  RBBichrom = new QRadioButton(QStringLiteral("Bichrome"), RGDirection);
  RBBichrom->setObjectName(QStringLiteral("RBBichrom"));
  RBBichrom->setGeometry(96, 26, 180, 17);
  RBBichrom->setChecked(true);
  RBMonochrom = new QRadioButton(QStringLiteral("Monochrome"), RGDirection);
  RBMonochrom->setObjectName(QStringLiteral("RBMonochrom"));
  RBMonochrom->setGeometry(96, 48, 180, 17);

  // Builds one colour group and returns its controls through the reference parameters, so both
  // colours get the same layout. The controls are children of the group box, so their positions
  // count from its corner and only Y differs between the two groups.
  const auto group = [this](const char* Name, const char* Caption, int Y, TColorEdit*& Edit, QToolButton*& Pipette,
                            QLabel*& Lbl, QSlider*& Alpha, TColor Color, const char* EditName, const char* SBName,
                            const char* LblName, const char* TBName) {
    auto* g = new QGroupBox(QString::fromUtf8(Caption), this);
    g->setObjectName(QString::fromLatin1(Name));
    g->setGeometry(16, Y, 289, 105);
    Edit = new TColorEdit(g);
    Edit->setObjectName(QString::fromLatin1(EditName));
    Edit->setGeometry(16, 24, Scale(89), 21);
    Edit->SetColor(Color);
    Edit->SetCustomText(QStringLiteral("Autres couleurs..."));
    Pipette = new QToolButton(g);
    Pipette->setObjectName(QString::fromLatin1(SBName));
    Pipette->setAutoRaise(true);
    Pipette->setCheckable(true);
    Pipette->setIcon(PipetteIcon());
    // The button is placed from the edit's real width, so the edit must have its geometry first.
    Pipette->setGeometry(Edit->x() + Edit->width() + 4, 24, 23, 21);
    Lbl = Label(g, LblName, 16, 56);
    Alpha = Track(g, TBName, 8, 72, 273, 100, 50, 5);
    return g;
  };
  GroupBox1 = group("GroupBox1", " Couleur 1 ", 96, ColorEdit1, SB1, LblAlpha1, TBAlpha1, clBlack, "ColorEdit1", "SB1",
                    "LblAlpha1", "TBAlpha1");
  GroupBox2 = group("GroupBox2", " Couleur 2 ", 208, ColorEdit2, SB2, LblAlpha2, TBAlpha2, clWhite, "ColorEdit2", "SB2",
                    "LblAlpha2", "TBAlpha2");
  // The first pipette starts down, in step with PickColorEdit, which is set to the first colour
  // field further on.
  SB1->setChecked(true);
  LblNoise = Label(this, "LblNoise", 16, 322);
  TBNoise = Track(this, "TBNoise", 10, 338, 301, 20, 0, 1);
  TBNoise->setTickInterval(1);

  const std::string direction = FormatCaptionText(GetTrLblDirection, 0);
  const std::string color1 = FormatCaptionText(GetTrLblColor1, 0);
  const std::string color2 = FormatCaptionText(GetTrLblColor2, 0);
  ApplyFormTexts({FormCaption(RGDirection, direction), FormCaption(RBBichrom, GetTrMnuDuotone),
                  FormCaption(RBMonochrom, GetTrLblMonochrom), FormCaption(GroupBox1, color1),
                  FormCaption(GroupBox2, color2)});

  LinkTrackBarLabel(TBAlpha1, LblAlpha1, GetTrFmtOpacity, OpacityBuiltin());
  LinkTrackBarLabel(TBAlpha2, LblAlpha2, GetTrFmtOpacity, OpacityBuiltin());
  LinkTrackBarLabel(TBNoise, LblNoise, DerivedNoiseFormat, NoiseBuiltin());
  // The sliders get no connection to OptionChanged() here; they are handed to WatchSliderRelease
  // instead.
  for (QSlider* t : {TBAlpha1, TBAlpha2, TBNoise}) WatchSliderRelease(t);
  connect(DirectionEdit, &TDirectionEdit::OnChange, this, [this] { OptionChanged(); });
  connect(ColorEdit1, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(ColorEdit2, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  for (QRadioButton* r : {RBBichrom, RBMonochrom})
    connect(r, &QRadioButton::toggled, this, [this](bool On) {
      // One switch of mode toggles both radio buttons, one off and one on. Reacting only to the
      // one going on runs RGStyleClick() once per switch.
      if (On) RGStyleClick();
    });
  // The clicked signal comes from the user and not from setChecked(), so the handlers can set both
  // buttons without calling each other.
  connect(SB1, &QToolButton::clicked, this, [this] { SB1Click(); });
  connect(SB2, &QToolButton::clicked, this, [this] { SB2Click(); });
  HasPickColorEdit = true;  // receives the colours clicked on the image
  PickColorEdit = ColorEdit1;

  // The list type is spelled out because the pointers have different classes and no common type
  // could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{DirectionEdit, RBBichrom, RBMonochrom, ColorEdit1, SB1, TBAlpha1,
                                                    ColorEdit2, SB2, TBAlpha2, TBNoise})
    TakeTabOrder(w);
  LayoutControls();
}

// A click on a checkable button that is already down would release it. Setting both states
// explicitly keeps one pipette down whatever the click did.
void TGradientForm::SB1Click() {
  SB1->setChecked(true);
  SB2->setChecked(false);
}

void TGradientForm::SB2Click() {
  SB1->setChecked(false);
  SB2->setChecked(true);
}

void TGradientForm::RGStyleClick() {
  const bool two = RBBichrom->isChecked();
  // Disabling the group box also disables the colour field, pipette and slider inside it.
  GroupBox2->setEnabled(two);
  // Entering one-colour mode with the second pipette down would send every
  // picked colour to the field that is not used: the first one takes over.
  SB1Click();
  OptionChanged();
}

// Reading SB1 alone is enough, since the click handlers keep the two buttons opposite.
void TGradientForm::ColorPicked(TColor Color) {
  if (SB1->isChecked())
    ColorEdit1->SetColor(Color);
  else
    ColorEdit2->SetColor(Color);
}

// In one-colour mode the second end repeats the first colour at opacity 0, so the gradient fades
// out: with the first slider at 50 it runs from 50 to 0.
TGradientForm::TValues TGradientForm::Values() const {
  TValues v{};
  v.Type = GradientTypeOfDirection(DirectionEdit->Direction());
  v.Color1 = ColorEdit1->Color();
  v.Opacity1 = TBAlpha1->value();
  if (RBBichrom->isChecked()) {
    v.Color2 = ColorEdit2->Color();
    v.Opacity2 = TBAlpha2->value();
  } else {
    v.Color2 = v.Color1;
    v.Opacity2 = 0;
  }
  v.Noise = TBNoise->value();
  return v;
}

TFilterRender TGradientForm::MakeRender() {
  const TValues v = Values();
  // The closure holds its own copy of the values and touches no widget, so later changes to the
  // controls do not reach it.
  return [v](TBitmap& L, const TBitmap&, const TRect& R) {
    DrawGradient(L, v.Color1, v.Opacity1, v.Color2, v.Opacity2, v.Type, R);
    if (v.Noise > 0) AddGrayNoise24(L, v.Noise, R);
  };
}

// Without drawing on alpha the base class does the work through MakeRender(). Otherwise the same
// values are drawn here directly, and the two routes must stay in step when a parameter is added.
void TGradientForm::ApplyFilter() {
  TMainFormServices* s = MainFormServices();
  if (!s || !s->DrawOnAlpha()) {
    TFilterNForm::ApplyFilter();
    return;
  }
  TBitmap* layer = s->ActiveLayerBitmap();
  if (!layer || layer->Empty()) return;
  const TValues v = Values();
  const TRect r = s->GetOperationRect();
  DrawGradientWithMask(*layer, s->ActiveLayerAlpha(), v.Color1, v.Opacity1, v.Color2, v.Opacity2, v.Type, r);
  // The noise comes after the gradient, which would otherwise be drawn over it, and it goes on the
  // layer only, not on the mask.
  if (v.Noise > 0) AddGrayNoise24(*layer, v.Noise, r);
}

void TGradientForm::DialogShown() {
  // The second group follows the remembered mode; no change is counted.
  GroupBox2->setEnabled(RBBichrom->isChecked());
  // SB1Click() is called directly rather than RGStyleClick(), which would report a change.
  if (!RBBichrom->isChecked()) SB1Click();
  TFilterNForm::DialogShown();
}
