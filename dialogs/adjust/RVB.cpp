/*
 * Builds a dialog with three trackbars, each between a colour and its complement, and turns their
 * positions into one brightness call for the three channels. The base supplies the trackbars, the
 * release handling and the preview; this class supplies the layout, the neutral state and the
 * render closure. A value of 0 leaves a channel out of the effect, so three zeros count as no
 * effect.
 */
#include "dialogs/adjust/RVB.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

TRVBForm* RVBForm = nullptr;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// The value labels are not translated.
constexpr const char* PercentText = "%d%%";

// A lowered colour panel.
QFrame* ColourPanel(QWidget* Parent, TColor Colour, int X, int Y) {
  auto* f = new QFrame(Parent);
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Sunken);
  // Without this a child frame does not paint its background, and the palette colour set below
  // would not show.
  f->setAutoFillBackground(true);
  QPalette p = f->palette();
  // TColor keeps red in the low byte: 0x0000FF unpacks to 255, 0, 0.
  p.setColor(QPalette::Window, QColor(int(Colour & 0xFF), int((Colour >> 8) & 0xFF), int((Colour >> 16) & 0xFF)));
  f->setPalette(p);
  f->setGeometry(X, Y, 17, 17);
  return f;
}

QLabel* PlainLabel(QWidget* Parent, const std::string& Text) {
  auto* l = new QLabel(Q(Text), Parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

TRVBForm::TRVBForm(QWidget* Owner) : TNeutralStartForm(Owner) {
  setObjectName(QStringLiteral("RVBForm"));
  CaptionFromMenu("MenuReglageRVB");
  RemoveSlider();
  setFixedWidth(411);
  // The arrays below run in parallel: one index picks the complement, the colour, the trackbar and
  // the value label of a row, so their order must change together.
  const std::string* left[] = {&GetTrLblChannelCyan, &GetTrLblChannelMagenta, &GetTrLblChannelYellow};
  const std::string* right[] = {&GetTrLblChannelRed, &GetTrLblChannelGreen, &GetTrLblChannelBlue};
  const TColor leftColours[] = {clAqua, clFuchsia, clYellow};
  const TColor rightColours[] = {clRed, clLime, clBlue};
  QSlider** bars[] = {&TBRouge, &TBVert, &TBBleu};
  QLabel** labels[] = {&LblR, &LblV, &LblB};
  const char* barNames[] = {"TBRouge", "TBVert", "TBBleu"};
  const char* labelNames[] = {"LblR", "LblV", "LblB"};
  for (int i = 0; i < 3; ++i) {
    const int y = 16 + 52 * i;
    QLabel* l = PlainLabel(this, *left[i]);
    l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(8, y + 20, 64, 17);
    ColourPanel(this, leftColours[i], 76, y + 20);
    QLabel* r = PlainLabel(this, *right[i]);
    r->setObjectName(QStringLiteral("Label%1").arg(i + 4));
    r->setGeometry(340, y + 20, 64, 17);
    ColourPanel(this, rightColours[i], 318, y + 20);
    QSlider* bar = AddTrackBar(-100, 100, 0, 0, 10, 10);
    bar->setObjectName(QString::fromLatin1(barNames[i]));
    bar->setGeometry(98, y + 16, 216, 25);
    QLabel* value = PlainLabel(this, "");
    value->setObjectName(QString::fromLatin1(labelNames[i]));
    value->setAlignment(Qt::AlignHCenter);
    value->setGeometry(98, y, 216, 15);
    // The same text serves as format and built-in text, so the placeholder check passes; -35 shows
    // as "-35%".
    LinkTrackBarLabel(bar, value, PercentText, PercentText);
    *bars[i] = bar;
    *labels[i] = value;
  }
  HidePreviewControls();
  BReset = AddResetButton();
  // The reset button was added after HidePreviewControls had laid out the dialog, so the button
  // row is placed once more.
  LayoutControls();
}
bool TRVBForm::HasEffect() { return TBRouge->value() != 0 || TBVert->value() != 0 || TBBleu->value() != 0; }
void TRVBForm::ResetParams() {
  for (QSlider* s : {TBRouge, TBVert, TBBleu}) s->setValue(0);
  // Cleared after the trackbars have moved, since their label links set it; ResetClick then leaves
  // the restored layer as it is.
  ParamsChanged = false;
}
TFilterRender TRVBForm::MakeRender() {
  // Positions are copied into the closure, which can then run apart from the dialog's controls.
  const int r = TBRouge->value(), g = TBVert->value(), b = TBBleu->value();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { ChannelBrightnessRect24(L, r, g, b, R); };
}
