/*
 * Shears the background, or every layer, by a slider's percentage along one axis. The slider and
 * the axis buttons are turned into two factors, one of them zero, which the preview and the final
 * operation both use. Moving the slider only rewrites the label; releasing it, or clicking an
 * option, renders the preview. OK hands three callbacks to ApplyTransform: the new size, the pixel
 * work and the move of the other layers.
 */
#include "dialogs/image/Inclin.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

#include "controls/ColorEditor.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "document/layerops/LayerOps.h"
#include "pixel/Distortions.h"
#include "pixel/MainFormServices.h"
#include "pixel/scanlines.h"
#include "platform/core/Numbers.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {
QString U(const char* Text) { return QString::fromUtf8(Text); }
}  // namespace

// The position is a percentage, so the slider's ends at -50 and 50 give factors of 0.5 and -0.5.
// The factor of the other axis is set to zero, which makes SkewedSize leave that side unchanged.
void SkewFactorsFor(int Position, bool Vertical, double& FactorX, double& FactorY) {
  FactorX = Vertical ? 0.0 : -Position / 100.0;
  FactorY = Vertical ? -Position / 100.0 : 0.0;
}

// Each side grows by the shear of the other: 200 x 100 with FactorX -0.2 gives 200 + 20 = 220 wide
// and still 100 high. The sign of a factor does not change the size, only the direction of the
// shear.
void SkewedSize(int W, int H, double FactorX, double FactorY, int64_t& NewW, int64_t& NewH) {
  NewW = W + std::abs(Round(std::fabs(FactorX) * H));
  NewH = H + std::abs(Round(std::fabs(FactorY) * W));
}

TInclinerForm::TInclinerForm(QWidget* Owner) : TGeometryPreviewForm(Owner) {
  setObjectName(QStringLiteral("InclinerForm"));
  setWindowTitle(U("Incliner"));
  StorageFlags = dsfDefault | dsfSilentTrackBars;
  previewW_ = previewH_ = 192;
  Lbl = new QLabel(this);
  Lbl->setObjectName(QStringLiteral("Lbl"));
  Lbl->setTextFormat(Qt::PlainText);
  Lbl->setGeometry(8, 8, 200, 17);
  TB = new QSlider(Qt::Horizontal, this);
  TB->setObjectName(QStringLiteral("TB"));
  TB->setRange(-50, 50);
  TB->setPageStep(5);
  TB->setTickInterval(5);
  TB->setTickPosition(QSlider::TicksBelow);
  TB->setValue(0);
  TB->setGeometry(8, 28, 190, 32);
  TB->installEventFilter(this);
  RBHorz = new QRadioButton(U("Axe horizontal"), this);
  RBHorz->setObjectName(QStringLiteral("RBHorz"));
  RBHorz->setGeometry(8, 68, 150, 19);
  RBHorz->setChecked(true);
  RBVert = new QRadioButton(U("Axe vertical"), this);
  RBVert->setObjectName(QStringLiteral("RBVert"));
  RBVert->setGeometry(8, 90, 150, 19);
  Label2 = new QLabel(U("Fond :"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setTextFormat(Qt::PlainText);
  Label2->setGeometry(8, 118, 80, 17);
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(8, 136, 130, 22);
  ColorEdit->SetColor(clWhite);
  Label2->setBuddy(ColorEdit);
  CBLisser = new QCheckBox(U("Lisser"), this);
  CBLisser->setObjectName(QStringLiteral("CBLisser"));
  CBLisser->setGeometry(8, 168, 150, 19);
  CBLisser->setChecked(true);
  CBTous = new QCheckBox(U("Tous les calques"), this);
  CBTous->setObjectName(QStringLiteral("CBTous"));
  CBTous->setGeometry(8, 190, 150, 19);
  CBTous->setChecked(true);
  ImgApercu->setGeometry(208, 8, 192, 192);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(239, 212, 75, 25);
  BOk->setDefault(true);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(325, 212, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(408, 246);

  ApplyFormTexts({FormCaption(Label2, GetTrLblBkg), FormCaption(RBHorz, GetTrLblHorzAxis),
                  FormCaption(RBVert, GetTrLblVertAxis), FormCaption(CBLisser, GetTrLblAntialias),
                  FormCaption(CBTous, GetTrLblAllLayers), FormCaption(BOk, GetTrBtnOk),
                  FormCaption(BAnnuler, GetTrBtnCancel)});
  // Fills the label once by hand, since the slider's signal is not connected yet.
  TBChange();

  connect(TB, &QSlider::valueChanged, this, [this] { TBChange(); });
  connect(TB, &QSlider::sliderReleased, this, [this] { SliderReleased(); });
  // The clicked signal comes from the user only, so setting a button from code does not start a
  // rendering.
  connect(RBHorz, &QRadioButton::clicked, this, [this] { RBClick(); });
  connect(RBVert, &QRadioButton::clicked, this, [this] { RBClick(); });
  connect(CBLisser, &QCheckBox::clicked, this, [this] { OptionChanged(); });
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(CBTous, &QCheckBox::clicked, this, [this] { CBTousClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

bool TInclinerForm::eventFilter(QObject* Watched, QEvent* Event) {
  // A click on the groove moves the slider without a drag: the preview
  // follows the release of the mouse button or of a key.
  if (Watched == TB && Event->type() == QEvent::MouseButtonRelease) SliderReleased();
  // Arrow and page keys move the slider without a mouse release, so the release of the key stands
  // for it.
  if (Watched == TB && Event->type() == QEvent::KeyRelease) SliderKeyReleased();
  return TGeometryPreviewForm::eventFilter(Watched, Event);
}

void TInclinerForm::SkewFactors(double& FactorX, double& FactorY) const {
  SkewFactorsFor(TB->value(), RBVert->isChecked(), FactorX, FactorY);
}

void TInclinerForm::TBChange() {
  Lbl->setText(QString::fromStdString(
      FormatText(RBVert->isChecked() ? GetTrFmtSkewLeftRight : GetTrFmtSkewTopBootom, TB->value())));
}

void TInclinerForm::SliderReleased() {
  // Nothing is rendered while the dialog is hidden or still being shown.
  if (isVisible() && !InShow) RenderPreview();
}
void TInclinerForm::SliderKeyReleased() { SliderReleased(); }

// The label's wording depends on the axis, so it is rewritten along with the preview.
void TInclinerForm::RBClick() {
  TBChange();
  OptionChanged();
}

void TInclinerForm::OptionChanged() {
  if (isVisible() && !InShow) RenderPreview();
}

void TInclinerForm::CBTousClick() {
  // The choice of layers changes the picture to be sheared, so the source is rebuilt before the
  // rendering; the other options keep the source.
  BuildPreviewSource();
  RenderPreview();
}

void TInclinerForm::TransformPreview(const TBitmap& Src, TBitmap& Dst, TColor Colour) {
  double fx = 0, fy = 0;
  SkewFactors(fx, fy);
  // The preview takes the mask's interpolation, while the final background takes the image's.
  FilterSkew(Src, Dst, Colour, fx, fy, InterpolationForMask(SmoothChosen()));
}

bool TInclinerForm::BOkClick() {
  // Position 0 shears nothing, so the dialog closes without calling ApplyTransform.
  if (TB->value() == 0) {
    close();
    return false;
  }
  double fx = 0, fy = 0;
  SkewFactors(fx, fy);
  const bool smooth = SmoothChosen();
  const TColor colour = ColorEdit->Color();
  // The callbacks capture the factors, the colour and the smoothing by value, so they do not read
  // the controls again. The size callback must agree with what FilterSkew produces.
  return ApplyTransform([fx, fy](int W, int H, int64_t& NW, int64_t& NH) { SkewedSize(W, H, fx, fy, NW, NH); },
                        [=](TBitmap* Alpha, TBitmap& Bg, const TBitmap& Before) {
                          // The uncovered corners are transparent in the alpha plane.
                          if (Alpha) FilterSkewInPlace(*Alpha, clWhite, InterpolationForMask(smooth), fx, fy);
                          FilterSkew(Before, Bg, colour, fx, fy, InterpolationForImage(smooth));
                        },
                        [fx, fy](int OldW, int OldH) { SkewAllLayers(OldW, OldH, fx, fy); });
}
