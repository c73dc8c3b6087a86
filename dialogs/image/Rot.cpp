/*
 * Sets up the free rotation dialog, keeps its preview in step with the controls and turns the
 * document on OK. A changed option goes through OptionChanged or CBTousClick to RenderPreview,
 * with TransformPreview supplying the turning. BOkClick hands ApplyTransform three callbacks: the
 * new size, the background's pixels and the layers. RotatedSize has to agree with RotateBitmap,
 * since the size is worked out apart from the pixels.
 */
#include "dialogs/image/Rot.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <numbers>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "document/layerops/LayerOps.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "pixel/scanlines.h"
#include "platform/core/Numbers.h"
#include "platform/core/Texts.h"

namespace {
QString U(const char* Text) { return QString::fromUtf8(Text); }
}  // namespace

// Adds the projections of both sides on each axis, each rounded by itself as rounding the sum
// could differ by a pixel. A 100 x 50 picture at 45 degrees gets 35 + 71 = 106 both ways; at 90
// degrees it becomes 50 x 100.
void RotatedSize(int W, int H, double Angle, bool Grow, int64_t& NewW, int64_t& NewH) {
  NewW = W;
  NewH = H;
  if (!Grow || Angle == 0) return;
  // As RotateBitmap sizes its result.
  const double t = -Angle * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
  NewW = std::abs(Round(H * s)) + std::abs(Round(W * c));
  NewH = std::abs(Round(W * s)) + std::abs(Round(H * c));
}

TRotForm::TRotForm(QWidget* Owner) : TGeometryPreviewForm(Owner) {
  setObjectName(QStringLiteral("RotForm"));
  setWindowTitle(U("Rotation"));
  previewW_ = previewH_ = 169;
  auto label = [this](const char* name, const char* text, int x, int y, int w) {
    auto* l = new QLabel(U(text), this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, 17);
    return l;
  };
  auto check = [this](const char* name, const char* text, int y) {
    auto* c = new QCheckBox(U(text), this);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(8, y, 150, 19);
    c->setChecked(true);
    return c;
  };
  Label1 = label("Label1", "Angle :", 8, 10, 80);
  SEAngle = new TFloatSpinEdit(this);
  SEAngle->setObjectName(QStringLiteral("SEAngle"));
  SEAngle->SetMinValue(-359);
  SEAngle->SetMaxValue(359);
  SEAngle->SetIncrement(1);
  SEAngle->SetFormat(QStringLiteral("0.00"));
  SEAngle->SetValue(0);
  SEAngle->setGeometry(8, 28, 90, 21);
  LblCouleur = label("LblCouleur", "Fond :", 8, 58, 80);
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(8, 76, 130, 22);
  ColorEdit->SetColor(clWhite);
  LblCouleur->setBuddy(ColorEdit);
  CBAjuster = check("CBAjuster", "Ajuster la taille", 108);
  CBLisser = check("CBLisser", "Lisser", 130);
  CBTous = check("CBTous", "Tous les calques", 152);
  ImgApercu->setGeometry(168, 8, 169, 169);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(176, 188, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(262, 188, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(345, 222);

  ApplyFormTexts({FormCaption(this, GetTrMnuRotate), FormCaption(Label1, GetTrLblAngle),
                  FormCaption(LblCouleur, GetTrLblBkg), FormCaption(CBAjuster, GetTrLblAdjustSize),
                  FormCaption(CBLisser, GetTrLblAntialias), FormCaption(CBTous, GetTrLblAllLayers),
                  FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)});

  // Connected after the starting values are set, so filling the controls above renders nothing.
  // The check boxes use clicked, which setChecked does not emit.
  connect(SEAngle, &TCustomSpinEdit::OnChange, this, [this] { OptionChanged(); });
  connect(CBAjuster, &QCheckBox::clicked, this, [this] { OptionChanged(); });
  connect(CBLisser, &QCheckBox::clicked, this, [this] { OptionChanged(); });
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] { OptionChanged(); });
  connect(CBTous, &QCheckBox::clicked, this, [this] { CBTousClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// Works from the text in the field, so 400 turns the preview by 359.99; BOkClick reads Value()
// instead.
double TRotForm::PreviewAngle() const {
  return double(StrToFloatClamp(SEAngle->text().toStdString(), 0, -359.99L, 359.99L));
}

// Colours get the mask interpolation here, whereas BOkClick turns the final background with
// InterpolationForImage.
void TRotForm::TransformPreview(const TBitmap& Src, TBitmap& Dst, TColor Colour) {
  RotateBitmap(Src, Dst, CBAjuster->isChecked(), PreviewAngle(), Colour, InterpolationForMask(SmoothChosen()));
}

// Changes made while the form is hidden or still being shown start no render.
void TRotForm::OptionChanged() {
  if (isVisible() && !InShow) RenderPreview();
}

// This option alters which picture is turned, so the source is rebuilt before the render; the
// other options turn the existing source anew.
void TRotForm::CBTousClick() {
  BuildPreviewSource();
  RenderPreview();
}

bool TRotForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s) return false;
  // Tested on the text, because the number from Value() cannot tell an empty field from a typed
  // angle.
  if (SEAngle->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return false;
  }
  const double angle = SEAngle->Value();
  // A zero angle closes the form without reaching ApplyTransform, and false reports the document
  // as unchanged.
  if (angle == 0) {
    close();
    return false;
  }
  const bool grow = CBAjuster->isChecked();
  const bool smooth = SmoothChosen();
  const TColor colour = ColorEdit->Color();
  // The callbacks capture copies of the options, so they do not depend on the controls once
  // ApplyTransform runs.
  return ApplyTransform(
      [grow, angle](int W, int H, int64_t& NW, int64_t& NH) { RotatedSize(W, H, angle, grow, NW, NH); },
      [=](TBitmap* Alpha, TBitmap& Bg, const TBitmap& Before) {
        // The uncovered corners are transparent in the alpha plane.
        if (Alpha) RotateBitmapInPlace(*Alpha, grow, clWhite, angle, InterpolationForMask(smooth));
        // Takes the same grow and angle as the alpha plane above, which keeps both planes the same
        // size; here the corners get the chosen colour.
        RotateBitmap(Before, Bg, grow, angle, colour, InterpolationForImage(smooth));
      },
      [angle](int OldW, int OldH) { RotateAllLayers(OldW, OldH, angle); });
}
