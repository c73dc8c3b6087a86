/*
 * Tints the current layer with one hue, after trying the tint on a small copy of it. Showing the
 * dialog builds the thumbnail, with the alpha and selection mask at its size; a change of hue or
 * method redraws the picture from that untinted copy. OK closes the dialog first and then runs
 * Apply, which takes an undo step, tints the layer within the operation rectangle, clips to the
 * selection and registers itself for repeating. Apply reads the trackbar and the first radio
 * button, not the thumbnails, so it still works after hideEvent has freed them.
 */
#include "dialogs/adjust/Variante.h"

#include <QEvent>
#include <QFrame>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/FormTexts.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "pixel/ColorUtils.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/StretchEx.h"
#include "pixel/Thumbnails.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Cursors.h"

TVarianteForm* VarianteForm = nullptr;

namespace {

constexpr const char* MenuItemName = "MenuReglageVariante";

QFrame* LoweredPanel(QWidget* Parent, const char* Name, int X, int Y, int W, int H) {
  auto* f = new QFrame(Parent);
  f->setObjectName(QString::fromLatin1(Name));
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Sunken);
  f->setAutoFillBackground(true);
  f->setGeometry(X, Y, W, H);
  return f;
}

QColor ToQColor(TColor C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

// Right and Bottom are exclusive: a bitmap 40 wide gives 0 to 40.
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

}  // namespace

void HueVariationRect24(TBitmap& Bitmap, TColor Color, bool Colorize, TRect Rect) {
  if (Colorize) {
    // The order matters: greying first removes the layer's own hues, so the blend sets the one hue
    // left, and contrast and saturation then strengthen that tint. Raising saturation before the
    // blend would find only grey.
    GrayscaleRect24(Bitmap, Rect);
    BlendRectWithColor24(Bitmap, Color, 12, Rect);
    ContrastRect24(Bitmap, 17, Rect);
    SaturationRect24(Bitmap, 33, Rect);
  } else {
    ColorizeRect24(Bitmap, Color, Rect);
  }
}

TVarianteForm::TVarianteForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("VarianteForm"));
  setWindowTitle(QStringLiteral("Variation de teinte"));
  setFixedSize(430, 257);

  Label1 = new QLabel(QStringLiteral("Couleur :"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setGeometry(12, 10, 200, 16);
  PnlCouleur = LoweredPanel(this, "PnlCouleur", 12, 30, 33, 21);
  Panel2 = LoweredPanel(this, "Panel2", 54, 30, 362, 21);
  ImgDegrade = new QLabel(Panel2);
  ImgDegrade->setObjectName(QStringLiteral("ImgDegrade"));
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  // Stops at 359 because 360 degrees would be the same hue as 0.
  TBN->setRange(0, 359);
  TBN->setPageStep(10);
  TBN->setSingleStep(1);
  TBN->setTickInterval(10);
  TBN->setTickPosition(QSlider::TicksAbove);
  TBN->setGeometry(46, 56, 378, 28);
  LblN = new QLabel(QStringLiteral("0°"), this);
  LblN->setObjectName(QStringLiteral("LblN"));
  LblN->setTextFormat(Qt::PlainText);
  LblN->setAlignment(Qt::AlignHCenter);
  LblN->setGeometry(185, 86, 100, 16);
  ImgApercu = new QLabel(this);
  ImgApercu->setObjectName(QStringLiteral("ImgApercu"));
  ImgApercu->setAlignment(Qt::AlignCenter);
  ImgApercu->setGeometry(12, 98, 185, 149);
  RB1 = new QRadioButton(QStringLiteral("Méthode 1 / Coloriser"), this);
  RB1->setObjectName(QStringLiteral("RB1"));
  RB1->setGeometry(216, 120, 206, 20);
  RB1->setChecked(true);
  RB2 = new QRadioButton(QStringLiteral("Méthode 2 / Teinte"), this);
  RB2->setObjectName(QStringLiteral("RB2"));
  RB2->setGeometry(216, 146, 206, 20);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setDefault(true);
  BOk->setGeometry(262, 222, 75, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setAutoDefault(false);
  BAnnuler->setGeometry(343, 222, 75, 25);

  // The texts, when a language library gave them.
  static std::string method1, method2;
  // Static strings outlive the constructor, as the translated texts listed beside them do; a later
  // construction assigns them again.
  method1 = GetTrMnuWatercolor1 + " / " + GetTrMnuColorize;
  method2 = GetTrMnuWatercolor2 + " / " + DerivedHueLabel;
  static std::string caption;
  if (TMainFormServices* s = MainFormServices()) caption = s->MenuItemCaption(MenuItemName);
  std::vector<TFormText> texts = {FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                                  FormCaption(Label1, GetTrLblColor), FormCaption(RB1, method1),
                                  FormCaption(RB2, method2)};
  if (!caption.empty()) texts.push_back(FormCaption(this, caption));
  ApplyFormTexts(texts);

  // The strip fills its panel but for the frame.
  ImgDegrade->setGeometry(1, 1, Panel2->width() - 2, Panel2->height() - 2);
  // Needed by DrawHueStrip and by the mouse handler, so it is set before either can run. With a
  // panel of 362 the strip is 360 wide and the scale 1.0, one column per degree.
  StripScale = ImgDegrade->width() / 360.0;
  DrawHueStrip();
  ImgDegrade->setCursor(CursorFor(crPipette));
  ImgDegrade->installEventFilter(this);
  // The thumbnail follows the trackbar when it is let go (by mouse or key)
  // and after a wheel step, which has no release.
  TBN->installEventFilter(this);
  connect(TBN, &QSlider::valueChanged, this, [this] { TBNChange(); });
  connect(RB1, &QRadioButton::clicked, this, [this] { RBClick(); });
  connect(RB2, &QRadioButton::clicked, this, [this] { RBClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });

  // The hue a dialog starts with. The change handler touches just the label and the colour panel,
  // so it can run before any thumbnail exists.
  TBN->setValue(50);
  TBNChange();
  OkButton = BOk;
  CancelButton = BAnnuler;
  PlacementMode = dpModal;
}

// Names the undo step and the repeat entry. The menu's caption is asked for at each call; the
// window title stands in when there is none.
std::string TVarianteForm::Caption() const {
  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption(MenuItemName) : std::string();
  return caption.empty() ? windowTitle().toStdString() : caption;
}

TColor TVarianteForm::HueColor() const { return HSVToColor(TBN->value(), 255, 255); }

void TVarianteForm::DrawHueStrip() {
  const int w = ImgDegrade->width(), h = ImgDegrade->height();
  StripPicture = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int x = 0; x < w; ++x) {
    // The limit of 359 keeps a rounded-up quotient in the last column from leaving the hue range.
    const TColor c = HSVToColor(std::min(359, int(std::trunc(x / StripScale))), 255, 255);
    // Scan lines hold blue, green, red, the reverse of TColor's byte order: pure red, 0x0000FF,
    // becomes 0, 0, 255.
    const uint8_t px[3] = {uint8_t((c >> 16) & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t(c & 0xFF)};
    for (int y = 0; y < h; ++y) std::copy(px, px + 3, StripPicture.ScanLine(y) + 3 * x);
  }
  ImgDegrade->setPixmap(QPixmap::fromImage(BitmapImageView(StripPicture, true).copy()));
}

// Runs at each step of a drag, so it leaves the thumbnail alone; tinting it is left to the
// release, the wheel step or a click.
void TVarianteForm::TBNChange() {
  LblN->setText(QString::number(TBN->value()) + QStringLiteral("°"));
  QPalette p = PnlCouleur->palette();
  p.setColor(QPalette::Window, ToQColor(HueColor()));
  PnlCouleur->setPalette(p);
}

void TVarianteForm::ImgDegradeMouseDown(int X) {
  // The inverse of the strip's drawing: at scale 1.0 a press on column 200 gives hue 200, and
  // positions outside the strip end at 0 or 359.
  TBN->setValue(std::clamp(int(std::trunc(X / StripScale)), 0, 359));
  // Asked for here because setValue reaches only TBNChange, and a press on the strip brings no
  // release on the trackbar.
  UpdatePreview(HueColor());
}

void TVarianteForm::RBClick() { UpdatePreview(HueColor()); }

bool TVarianteForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ImgDegrade && Event->type() == QEvent::MouseButtonPress) {
    ImgDegradeMouseDown(static_cast<QMouseEvent*>(Event)->position().toPoint().x());
    // The press is used up here; the trackbar's events below are only observed and go on to the
    // base, so the slider still handles them.
    return true;
  }
  if (Watched == TBN) {
    const QEvent::Type t = Event->type();
    // A held arrow key sends auto-repeat releases too; leaving them out gives one thumbnail when
    // the key really goes up.
    if (t == QEvent::MouseButtonRelease || (t == QEvent::KeyRelease && !static_cast<QKeyEvent*>(Event)->isAutoRepeat())) {
      UpdatePreview(HueColor());
    } else if (t == QEvent::Wheel) {
      // The trackbar takes its step first; the thumbnail follows it.
      QMetaObject::invokeMethod(this, [this] { UpdatePreview(HueColor()); }, Qt::QueuedConnection);
    }
  }
  return TMainDialogForm::eventFilter(Watched, Event);
}

void TVarianteForm::DialogShown() {
  // The remembered hue came back without its change signal.
  TBNChange();
  // The thumbnails are taken anew at each showing, as the current layer or selection may have
  // changed, and must exist before UpdatePreview, which returns without them.
  BuildThumbnails();
  UpdatePreview(HueColor());
}

void TVarianteForm::hideEvent(QHideEvent* event) {
  TMainDialogForm::hideEvent(event);
  // A spontaneous hide, such as minimising, or a suspended dialog will come back and keeps its
  // thumbnails; another hide frees them.
  if (event->spontaneous() || Suspended) return;
  Thumbnail.Clear();
  AlphaThumbnail.reset();
  MaskThumbnail.reset();
  Picture.Clear();
  Placed = TRect{};
  ImgApercu->clear();
}

void TVarianteForm::BuildThumbnails() {
  // Everything is emptied before the early returns, so that a missing or empty layer leaves no
  // picture of an earlier one; UpdatePreview then does nothing.
  Thumbnail.Clear();
  AlphaThumbnail.reset();
  MaskThumbnail.reset();
  Picture.Clear();
  Placed = TRect{};
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || layer->Empty()) return;
  Picture = TBitmap(ImgApercu->width(), ImgApercu->height(), TPixelFormat::pf24bit);
  DrawThumbnail(*layer, Picture, clWhite, 2, 4, ColorToRGB(clBtnFace), Placed);
  if (Placed.Right <= Placed.Left || Placed.Bottom <= Placed.Top) return;
  // Only the part the layer covers is kept, without the margin around it. This copy stays untinted
  // and is the source of each preview.
  CopyBitmapRect(Picture, Thumbnail, Placed);
  const int w = Thumbnail.Width(), h = Thumbnail.Height();
  if (s->LayerHasAlpha())
    if (TBitmap* alpha = s->ActiveLayerAlpha(); alpha && !alpha->Empty()) {
      AlphaThumbnail = std::make_unique<TBitmap>();
      // Alpha and mask are brought to the thumbnail's size so that one pair of coordinates
      // addresses the same spot in all three.
      ResizeBitmap(w, h, 1, *alpha, *AlphaThumbnail);
    }
  if (const TSelectionControl* sel = s->ActiveSelection(); sel && sel->Visible()) {
    // 255 where the operation acts, 0 where it leaves the layer alone.
    MaskThumbnail = ImageSelectionMask(!sel->Inverted(), false);
    if (MaskThumbnail && !MaskThumbnail->Empty())
      ResizeBitmapInPlace(w, h, 1, *MaskThumbnail);
    else
      MaskThumbnail.reset();
  }
}

void TVarianteForm::UpdatePreview(TColor Color) {
  if (Thumbnail.Empty() || Picture.Empty()) return;
  // The tint starts from the untinted copy again; otherwise moving the hue twice would tint an
  // already tinted picture.
  CopyBitmap24At(Thumbnail, Picture, Placed.Left, Placed.Top);
  HueVariationRect24(Picture, Color, RB1->isChecked(), Placed);
  OverlayThumbnail();
  ImgApercu->setPixmap(QPixmap::fromImage(BitmapToImage(Picture)));
}

void TVarianteForm::OverlayThumbnail() {
  if (Thumbnail.Empty()) return;
  // The selection pass writes thumbnail colours into the picture, so it must come before the alpha
  // pass; the other way round it could cover the white laid over transparent parts.
  if (MaskThumbnail)
    CopyBitmap24Masked(Thumbnail, WholeOf(Thumbnail), Picture, Placed.Left, Placed.Top, WholeOf(Picture),
                       MaskThumbnail.get());
  if (AlphaThumbnail)
    PaintColorThroughAlpha(*AlphaThumbnail, WholeOf(*AlphaThumbnail), Picture, Placed.Left, Placed.Top,
                           WholeOf(Picture), clWhite, 100);
}

void TVarianteForm::BOkClick() {
  // The dialog closes first; the hue and method stay in its hidden controls, where Apply reads
  // them, now and on a repeat.
  CloseAccepted();
  Apply();
}

void TVarianteForm::Apply() {
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  s->BeginProgress(std::string(), true);
  try {
    const std::string caption = Caption();
    // The undo step is taken before the layer is touched. When it is refused, nothing has changed
    // and only the progress display has to be ended.
    if (!s->PushUndo(7, caption)) {
      s->EndProgress();
      return;
    }
    if (TBitmap* layer = s->ActiveLayerBitmap(); layer && !layer->Empty()) {
      TRect r;
      // An operation rectangle that misses the layer skips the tint, but the undo step and the
      // repeat entry still stand.
      if (IntersectRect(r, s->GetOperationRect(), WholeOf(*layer)))
        HueVariationRect24(*layer, HueColor(), RB1->isChecked(), r);
      s->ClipToSelection(1);
    }
    s->RepaintImage();
    // A repeat calls Apply on this same dialog, which registers itself again. The cast checks the
    // target's type before the call.
    s->SetRepeatLast(
        caption, this,
        [](QObject* Target, QObject*) {
          if (auto* form = qobject_cast<TVarianteForm*>(Target)) form->Apply();
        },
        this, 0);
  } catch (const std::exception& e) {
    // The failure may have come half-way through the tint, so the operation is cancelled before
    // the image is repainted and the message shown.
    s->CancelOperation(true);
    s->RepaintImage();
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}
