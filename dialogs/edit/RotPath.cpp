/*
 * Turns slider positions into an affine transformation of a path and previews it until the dialog
 * closes. Showing the dialog resets the sliders and takes the path's bounds; each release that
 * changed a value rebuilds the pending transformation. OK applies it to the path, while hiding
 * without acceptance cancels it.
 */
#include "dialogs/edit/RotPath.h"

#include <QPushButton>

#include "controls/FormTexts.h"
#include "dialogs/base/TransformSliders.h"
#include "document/paths/PathControl.h"
#include "pixel/MainFormServices.h"
#include "pixel/RectUtils.h"
#include "platform/core/Texts.h"

TAffineTransformation PathTransformation(const TRect& PathRect, int Angle, int Scale, int SkewX, int SkewY) {
  TAffineTransformation t;
  t.SetSourceRect(PathRect);
  if (SkewX != 0 || SkewY != 0) t.Skew(-SkewX / 100.0, -SkewY / 100.0);
  if (Angle != 0)
    t.Rotate((double(PathRect.Left) + PathRect.Right) / 2, (double(PathRect.Top) + PathRect.Bottom) / 2, -Angle / 10.0);
  if (Scale != 100) t.Scale(Scale / 100.0, Scale / 100.0);
  // Measured after skew, turn and scale, because those move the path. If PathRect spans 10 to 110
  // and the bounds come out as 5 to 55, the shift is (100 - 50) / 2 + 10 - 5 = 30, giving 35 to
  // 85, centred on 60 as before.
  TRect b;
  t.GetTransformedBounds(b);
  // Integer division toward zero, as the centring has always been done.
  t.Translate((RectWidth(PathRect) - RectWidth(b)) / 2 + PathRect.Left - b.Left,
              (RectHeight(PathRect) - RectHeight(b)) / 2 + PathRect.Top - b.Top);
  return t;
}

TRotPathForm::TRotPathForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("RotPathForm"));
  setWindowTitle(QStringLiteral("Transformation"));
  PlacementMode = dpOwnsImage;
  StorageFlags = dsfPosition;
  KeyHandling = true;
  setFixedSize(288, 298);
  Sliders = new TTransformSliders(this);
  Sliders->setGeometry(0, 0, 288, 250);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(112, 258, 75, 25);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(198, 258, 75, 25);
  ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel)});
  if (TranslationLoaded)
    if (TMainFormServices* s = MainFormServices()) {
      const std::string caption = s->MenuItemCaption("MenuCalqueTransform");
      if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    }
  OkButton = BOk;
  CancelButton = BAnnuler;
  connect(Sliders, &TTransformSliders::Released, this, [this] { SliderReleased(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { Reset(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
}

void TRotPathForm::Reset() {
  Sliders->Reset();
  Sliders->ValuesChanged = false;
  PathRect = TargetPath ? TargetPath->GetBounds(1) : TRect{};
}

// Builds from the absolute slider values and the bounds taken at showing, so repeated releases
// replace the transformation and do not add up.
void TRotPathForm::BuildTransformation() {
  if (!TargetPath) return;
  const TAffineTransformation t =
      PathTransformation(PathRect, Sliders->Angle(), Sliders->Scale(), Sliders->SkewX(), Sliders->SkewY());
  TargetPath->SetTransformation(&t);
}

void TRotPathForm::SliderReleased() {
  if (!Sliders->ValuesChanged) return;
  BuildTransformation();
  Sliders->ValuesChanged = false;
}

// Accepting comes first: FormHide cancels the pending transformation when Accepted is false, and
// there would be nothing left to apply.
void TRotPathForm::BOkClick() {
  CloseAccepted();
  if (TargetPath) TargetPath->ApplyTransformation();
}

void TRotPathForm::FormHide() {
  if (!Accepted && TargetPath) TargetPath->CancelTransformation();
}
