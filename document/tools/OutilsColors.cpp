// The palette's colours: the two colour panels, swap and black/white, the
// swatches and the hue strip, the channel labels and the web-colour field.
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "controls/ColorEditor.h"
#include "controls/PrevNextBtn.h"
#include "document/tools/Outils.h"
#include "pixel/Gradients.h"
#include "pixel/MainFormServices.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/SystemColors.h"

// Keeps the foreground and background colours and offers several ways to change them: a colour
// dialog, a web-colour field, a swatch with twelve pictures and a hue strip. These paths end in
// SetToolColor, which stores the colour, repaints its panel and, for the foreground, also
// refreshes the channel labels and the web field. Those labels and that field are made by
// BuildPages, so it must run before a foreground colour is set. The swatch bitmap is shared:
// SetSwatchIndex draws it, a box widget shows it and PickSwatchColor reads pixels back from it.
const std::array<TColor, 40> SwatchColors = {
    0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
    0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
    0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x969696,
    0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
    0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF};

namespace {

// A colour panel: its colour in a sunken frame.
class TColorPanel : public QWidget {
 public:
  explicit TColorPanel(QWidget* Parent) : QWidget(Parent) { setCursor(Qt::PointingHandCursor); }
  TColor Color = clBlack;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect();
    // Each fill leaves a rim of the one before it: shadow on the top and left, highlight on the
    // right and bottom, two pixels of face colour, one black line, then the panel's colour from
    // pixel 4 inwards.
    p.fillRect(r, ToQColor(clBtnShadow));
    p.fillRect(r.adjusted(1, 1, 0, 0), ToQColor(clBtnHighlight));
    p.fillRect(r.adjusted(1, 1, -1, -1), ToQColor(clBtnFace));
    p.fillRect(r.adjusted(3, 3, -3, -3), Qt::black);
    p.fillRect(r.adjusted(4, 4, -4, -4), ToQColor(Color));
  }
};

// An image control showing one of the palette's bitmaps.
class TBitmapBox : public QWidget {
 public:
  // Keeps a pointer to a bitmap owned by the form, so the bitmap must live as long as the box is
  // painted. After the bitmap is redrawn, update() is enough to show it.
  TBitmapBox(QWidget* Parent, const TBitmap* Bitmap) : QWidget(Parent), bitmap_(Bitmap) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (bitmap_->Empty()) return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), BitmapImageView(*bitmap_, true));
  }

 private:
  const TBitmap* bitmap_;
};

// An unchecked cast, valid for PnlCouleur and PnlFond because BuildColours creates both as
// TColorPanel.
TColorPanel* Panel(QWidget* W) { return static_cast<TColorPanel*>(W); }

}  // namespace

int SwatchIndexAt(int X, int Y, int W, int H) {
  // For the 79 x 49 swatch both cell sides are 10, as (79 + 1) / 8 and (49 + 1) / 5. Point (25,
  // 12) is then column 2, row 1, index 10. The lower bound of 1 prevents a division by zero on
  // tiny sizes.
  const int cw = std::max(1, (W + 1) / 8), ch = std::max(1, (H + 1) / 5);
  const int column = std::clamp(X / cw, 0, 7), row = std::clamp(Y / ch, 0, 4);
  return column + 8 * row;
}

// TColor keeps red in the low byte and blue in the third, so the bytes are written lowest first:
// 0x003399 becomes "#993300". ColorToRGB first turns a system colour into a plain one.
QString ColorToHtml(TColor Color) {
  const uint32_t c = static_cast<uint32_t>(ColorToRGB(Color));
  return QStringLiteral("#%1%2%3")
      .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
      .toUpper();
}

bool HtmlToColor(const QString& Text, TColor& Color) {
  const QString t = Text.trimmed();
  if (t.size() == 7 && t[0] == QLatin1Char('#')) {
    bool ok = false;
    const uint32_t v = t.mid(1).toUInt(&ok, 16);
    if (!ok) return false;
    // The number parser can tolerate characters such as surrounding spaces, so those that are
    // neither letters nor digits are refused here.
    for (QChar c : t.mid(1))
      if (!c.isLetterOrNumber()) return false;
    // Swaps the outer bytes and keeps green in the middle: "#993300" is read as 0x993300 and
    // stored as 0x003399.
    Color = static_cast<TColor>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
    return true;
  }
  TColor c;
  if (!t.isEmpty() && IdentToColor(t.toStdString(), c)) {
    Color = c;
    return true;
  }
  return false;
}

void DrawSwatch(TBitmap& Bitmap, int Kind) {
  if (Kind < 0 || Kind >= SwatchKindCount) Kind = 0;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (w <= 0 || h <= 0) return;
  TCanvas& canvas = Bitmap.Canvas();
  const TRect all{0, 0, w, h};
  if (Kind == 0) {
    canvas.Brush.Color = clWhite;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(all);
    const int cw = (w + 1) / 8, ch = (h + 1) / 5;
    canvas.Pen.Color = clSilver;
    canvas.Pen.Width = 1;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 8; ++j) {
        canvas.Brush.Color = SwatchColors[j + 8 * i];
        // Starting one pixel early makes neighbours share a border line: with cells of 10, column
        // 0 spans -1 to 10 and column 1 starts at 9. The outer left and top borders fall outside
        // the bitmap.
        const int x = cw * j - 1, y = ch * i - 1;
        canvas.Rectangle(x, y, x + cw + 1, y + ch + 1);
      }
  } else if (Kind == 1) {
    DrawHueSpectrum(Bitmap, 0);
  } else if (Kind <= 8) {
    static const TColor mids[] = {0x808080, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF};
    // Kinds 2 to 8 index the seven middle colours. The gradient runs from black to the middle
    // colour over the first two thirds of the width (52 of 79 pixels), then on to white.
    const TColor mid = mids[Kind - 2];
    const int split = w * 2 / 3;
    DrawLinearGradient(Bitmap, clBlack, 100, mid, 100, 0, TRect{0, 0, split, h});
    DrawLinearGradient(Bitmap, mid, 100, clWhite, 100, 0, TRect{split, 0, w, h});
  } else {
    static const TColor ends[] = {0x0000FF, 0x008000, 0xFFFF00};
    // Kinds 9 to 11 index the three end colours. Raising SwatchKindCount without a longer table
    // would read past its end.
    DrawLinearGradient(Bitmap, 0x00FFFF, 100, ends[Kind - 9], 100, 0, all);
  }
}

void TOutilsForm::BuildColours() {
  // The background panel is created first because later siblings lie on top in Qt: where the two
  // overlap, the foreground panel must cover it.
  auto* fond = new TColorPanel(this);
  fond->setObjectName(QStringLiteral("PnlFond"));
  fond->setGeometry(25, 25, 40, 38);
  fond->Color = clWhite;
  auto* couleur = new TColorPanel(this);
  couleur->setObjectName(QStringLiteral("PnlCouleur"));
  couleur->setGeometry(8, 7, 40, 38);
  couleur->Color = clBlack;
  couleur->setFocusPolicy(Qt::StrongFocus);
  PnlCouleur = couleur;
  PnlFond = fond;
  SetPlainToolTip(PnlCouleur, QStringLiteral("Couleur de premier plan"));
  SetPlainToolTip(PnlFond, QStringLiteral("Couleur d'arrière-plan"));

  ImgSwap = new QLabel(this);
  ImgSwap->setObjectName(QStringLiteral("ImgSwap"));
  ImgSwap->setGeometry(50, 5, 18, 18);
  ImgSwap->setPixmap(QIcon(QStringLiteral(":/toolicons/swap.png")).pixmap(18, 18));
  SetPlainToolTip(ImgSwap, QStringLiteral("Inverser les couleurs"));
  ImgNB = new QLabel(this);
  ImgNB->setObjectName(QStringLiteral("ImgNB"));
  ImgNB->setGeometry(5, 47, 18, 18);
  ImgNB->setPixmap(QIcon(QStringLiteral(":/toolicons/blackwhite.png")).pixmap(18, 18));
  SetPlainToolTip(ImgNB, QStringLiteral("Noir et blanc"));

  hueStrip_.SetSize(17, 54);
  DrawHueSpectrum(hueStrip_, 1);
  ImgGrad2 = new TBitmapBox(this, &hueStrip_);
  ImgGrad2->setObjectName(QStringLiteral("ImgGrad2"));
  ImgGrad2->setGeometry(74, 7, 17, 54);
  // The swatch bitmap is just sized here; SetSwatchIndex draws it, whereas the hue strip is drawn
  // once above and stays as it is.
  swatch_.SetSize(79, 49);
  ImgGrad = new TBitmapBox(this, &swatch_);
  ImgGrad->setObjectName(QStringLiteral("ImgGrad"));
  ImgGrad->setGeometry(9, 70, 79, 49);
  for (QWidget* w : {ImgGrad, ImgGrad2}) w->setCursor(CursorFor(crPipette));

  BtnPrevGrad = new TPrevNextButton(this);
  BtnPrevGrad->setObjectName(QStringLiteral("BtnPrevGrad"));
  BtnPrevGrad->SetStyle(stLeft);
  BtnPrevGrad->SetClickMode(cmUp);
  BtnPrevGrad->setGeometry(9, 122, 16, 16);
  BtnNextGrad = new TPrevNextButton(this);
  BtnNextGrad->setObjectName(QStringLiteral("BtnNextGrad"));
  BtnNextGrad->SetStyle(stRight);
  BtnNextGrad->SetClickMode(cmUp);
  BtnNextGrad->setGeometry(72, 122, 16, 16);
  // Both arrows wrap round the twelve kinds. From the initial index -1, the previous arrow goes to
  // 11 and the next arrow to 0.
  connect(BtnPrevGrad, &TPrevNextButton::OnClick, this,
          [this] { SetSwatchIndex(swatchIndex_ <= 0 ? SwatchKindCount - 1 : swatchIndex_ - 1); });
  connect(BtnNextGrad, &TPrevNextButton::OnClick, this,
          [this] { SetSwatchIndex(swatchIndex_ >= SwatchKindCount - 1 ? 0 : swatchIndex_ + 1); });
}

TColor TOutilsForm::GetToolColor(bool Background) const { return Background ? background_ : foreground_; }

void TOutilsForm::SetToolColor(TColor Color, bool Background) {
  if (Background) {
    background_ = Color;
    Panel(PnlFond)->Color = Color;
    PnlFond->update();
    // The labels, the web field and the colour popup follow the foreground alone, so a background
    // change ends here.
    return;
  }
  foreground_ = Color;
  Panel(PnlCouleur)->Color = Color;
  PnlCouleur->update();
  SetColorPopupDefaultColor(Color);
  const uint32_t c = static_cast<uint32_t>(ColorToRGB(Color));
  SetPlainLabelText(LblR, QStringLiteral("%1 = %2").arg(QStringLiteral("R")).arg(c & 0xFF));
  SetPlainLabelText(LblV, QStringLiteral("%1 = %2").arg(QStringLiteral("V")).arg((c >> 8) & 0xFF));
  SetPlainLabelText(LblB, QStringLiteral("%1 = %2").arg(QStringLiteral("B")).arg((c >> 16) & 0xFF));
  // Setting the text from code does not emit editingFinished, so ValidateEdiHTML is not called
  // back.
  EdiHTML->setText(ColorToHtml(Color));
}

void TOutilsForm::SetSwatchIndex(int Kind) {
  if (Kind < 0 || Kind >= SwatchKindCount) Kind = 0;
  swatchIndex_ = Kind;
  DrawSwatch(swatch_, Kind);
  ImgGrad->update();
}

void TOutilsForm::PnlCouleurClick(bool Background) {
  TMainFormServices* services = MainFormServices();
  TColor c = GetToolColor(Background);
  if (services && services->RunColorDialog(c)) SetToolColor(c, Background);
  GiveFocusBack();
}

// A valid entry becomes the foreground colour and is rewritten in "#RRGGBB" form; an invalid one
// is replaced by the current foreground.
void TOutilsForm::ValidateEdiHTML() {
  TColor c;
  if (HtmlToColor(EdiHTML->text(), c))
    SetToolColor(c, false);
  else
    EdiHTML->setText(ColorToHtml(foreground_));
}

void TOutilsForm::PickSwatchColor(QWidget* Image, QPoint P, bool Background) {
  TColor c;
  // The table is read instead of the pixel, so a click on a silver grid line still gives the
  // cell's colour. The initial index -1 is treated as kind 0.
  if (Image == ImgGrad && swatchIndex_ <= 0) {
    c = SwatchColors[SwatchIndexAt(P.x(), P.y(), swatch_.Width(), swatch_.Height())];
  } else {
    const TBitmap& b = Image == ImgGrad ? swatch_ : hueStrip_;
    // Gradient pictures are read by pixel, so a point outside the bitmap, as when a drag leaves
    // the control, picks nothing.
    if (P.x() < 0 || P.y() < 0 || P.x() >= b.Width() || P.y() >= b.Height()) return;
    c = b.GetPixelColor(P.x(), P.y());
  }
  SetToolColor(c, Background);
}
