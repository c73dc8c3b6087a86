// Filtre > Déformation > Sphérisation / Lentille: a spherical lens over the
// operation rectangle.
#pragma once

#include "dialogs/filters/DistortPreview.h"

class QRadioButton;

class TLensForm : public TDistortForm {
  Q_OBJECT
 public:
  explicit TLensForm(QWidget* Owner = nullptr);
  QLabel* Label2 = nullptr;
  QSlider* TBN = nullptr;
  // Falls in a straight line as the slider rises, by 0.05 a step: 1 gives 1.13, the starting 5
  // gives 1.33 - 8 / 20 = 0.93, and 20 gives 0.18.
  static double Strength(int Amount) { return 1.33 - (Amount + 3) / 20.0; }
  void Distort(const TBitmap& Src, TBitmap& Dst, TColor BackColor, const TRect& Rect,
               TInterpolationKind Interpolation) const override;
  TInterpolationKind FinalInterpolation() const override { return 4; }
  const char* MenuItem() const override { return "MenuFiltreSphere"; }
  void TBNChange();
};

extern TLensForm* LensForm;
