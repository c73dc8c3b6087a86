/*
 * Extends the filter dialog with a colour to replace, a tolerance and a replacement hue. The hue
 * lives in the inherited trackbar TBN: a click on the painted strip moves it, and its change
 * signal recolours the sample panel. MakeRender freezes the current choices into a function that
 * works on a bitmap without reading the controls again.
 */
#include "dialogs/adjust/ChgCoul2.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "controls/ColorEditor.h"
#include "pixel/ColorUtils.h"
#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Cursors.h"

TChgCouleur2Form* ChgCouleur2Form = nullptr;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }
// Key must name an existing text, as the entry found is read at once.
const char* BuiltIn(const char* Key) { return FindTextKey(Key)->BuiltIn; }
// The hue label; not translated.
constexpr const char* DegreesText = "%d°";

QFrame* LoweredPanel(QWidget* Parent, const char* Name, int X, int Y, int W, int H) {
  auto* f = new QFrame(Parent);
  f->setObjectName(QString::fromLatin1(Name));
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Sunken);
  f->setAutoFillBackground(true);
  f->setGeometry(X, Y, W, H);
  f->show();
  return f;
}

// TColor keeps red in its lowest byte: 0x0000FF gives QColor(255, 0, 0).
QColor ToQColor(TColor C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

}  // namespace

TChgCouleur2Form::TChgCouleur2Form(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("ChgCouleur2Form", "MenuReglageRemplacer2", 0, 359, 0, 10, DegreesText, DegreesText);
  setFixedWidth(430);
  Label1 = AddLabel(GetTrLblColor1, 0);
  Label1->move(16, 12);
  ColorEdit1 = AddColorEdit(clAqua, 0);
  ColorEdit1->setGeometry(16, 30, 120, 21);
  LblN2 = new QLabel(this);
  LblN2->setObjectName(QStringLiteral("LblN2"));
  LblN2->setTextFormat(Qt::PlainText);
  LblN2->move(160, 12);
  LblN2->show();
  TBN2 = AddTrackBar(0, 200, 0, 50, 8, 8);
  TBN2->setObjectName(QStringLiteral("TBN2"));
  TBN2->setGeometry(154, 28, 266, 25);
  LinkTrackBarLabel(TBN2, LblN2, GetTrFmtTolerance, BuiltIn("GetTrFmtTolerance"));
  Label2 = AddLabel(GetTrLblColor2, 0);
  Label2->move(16, 64);
  PnlCouleur = LoweredPanel(this, "PnlCouleur", 16, 82, 33, 21);
  Panel2 = LoweredPanel(this, "Panel2", 56, 82, 362, 21);
  ImgDegrade = new QLabel(Panel2);
  ImgDegrade->setObjectName(QStringLiteral("ImgDegrade"));
  ImgDegrade->setGeometry(1, 1, Panel2->width() - 2, Panel2->height() - 2);
  ImgDegrade->setCursor(CursorFor(crPipette));
  ImgDegrade->installEventFilter(this);
  // Pixels per degree: the panel is 362 wide and the strip 360, so the scale is 1.0. It must be
  // set before DrawHueStrip divides by it.
  StripScale = ImgDegrade->width() / 360.0;
  DrawHueStrip();
  TBN->setGeometry(50, 108, 374, 25);
  TBN->setTickPosition(QSlider::TicksAbove);
  LblN->move(220, 136);
  connect(TBN, &QSlider::valueChanged, this, [this] {
    QPalette p = PnlCouleur->palette();
    p.setColor(QPalette::Window, ToQColor(HueColor()));
    PnlCouleur->setPalette(p);
  });
  // Setting a trackbar to the value it already has sends no signal, so one is sent by hand to give
  // the sample panel its first colour.
  emit TBN->valueChanged(TBN->value());
  PlacementMode = dpPicksColors;
  LayoutControls();
}

TColor TChgCouleur2Form::HueColor() const { return HSVToColor(Level(), 255, 255); }

void TChgCouleur2Form::DrawHueStrip() {
  const int w = ImgDegrade->width(), h = ImgDegrade->height();
  StripPicture = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int x = 0; x < w; ++x) {
    // Held at 359 so that rounding in the division cannot give a hue past the end.
    const TColor c = HSVToColor(std::min(359, int(std::trunc(x / StripScale))), 255, 255);
    // Blue first, then green and red, the byte order of a 24-bit scan line.
    const uint8_t px[3] = {uint8_t((c >> 16) & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t(c & 0xFF)};
    for (int y = 0; y < h; ++y) std::copy(px, px + 3, StripPicture.ScanLine(y) + 3 * x);
  }
  // The label gets its own copy of the pixels, so it does not depend on StripPicture, which the
  // next drawing replaces.
  ImgDegrade->setPixmap(QPixmap::fromImage(BitmapImageView(StripPicture, true).copy()));
}

void TChgCouleur2Form::StripClicked(int X) {
  // At scale 1.0 a click at X = 120 chooses hue 120; positions outside the strip end at 0 or 359.
  TBN->setValue(std::clamp(int(std::trunc(X / StripScale)), 0, 359));
  ParamChanged(true);
}

void TChgCouleur2Form::ColorPicked(TColor Color) { ColorEdit1->SetColor(Color); }

bool TChgCouleur2Form::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ImgDegrade && Event->type() == QEvent::MouseButtonPress) {
    StripClicked(static_cast<QMouseEvent*>(Event)->position().toPoint().x());
    // The press is used up here; other events go on to the base form.
    return true;
  }
  return TFilterNForm::eventFilter(Watched, Event);
}

TFilterRender TChgCouleur2Form::MakeRender() {
  const TColor from = ColorEdit1->Color(), hue = HueColor();
  const int tolerance = TBN2->value();
  // The values are captured by copy, so moving a control later does not alter a render already
  // handed out. The second bitmap is not used.
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { ReplaceHueRect24(L, from, hue, tolerance, R); };
}
