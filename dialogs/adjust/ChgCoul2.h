// The replace colour range dialog: the pixels close to colour 1 take the
// hue of colour 2 (a hue chosen on a strip or a trackbar) and keep their
// saturation and value; previewed on demand or live.
#pragma once

#include "dialogs/base/FiltreN.h"
#include "platform/graphics/Bitmap.h"

class QFrame;
class QLabel;
class QSlider;
class TColorEdit;

class TChgCouleur2Form : public TFilterNForm {
 public:
  explicit TChgCouleur2Form(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  // The picked colour becomes colour 1.
  void ColorPicked(TColor Color) override;
  // Column X of the strip in the hue Trunc(X / scale).
  void DrawHueStrip();
  // A click on the strip at X chooses the hue there.
  void StripClicked(int X);
  TColor HueColor() const;

  QLabel* Label1 = nullptr;
  TColorEdit* ColorEdit1 = nullptr;
  QLabel* LblN2 = nullptr;
  QSlider* TBN2 = nullptr;
  QLabel* Label2 = nullptr;
  QFrame* PnlCouleur = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* ImgDegrade = nullptr;
  TBitmap StripPicture;
  double StripScale = 1.0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

extern TChgCouleur2Form* ChgCouleur2Form;
