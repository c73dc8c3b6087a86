// Filtre > Déformation > Spirale: a twirl about the rectangle's centre,
// clockwise or anticlockwise.
#pragma once

#include "dialogs/filters/DistortPreview.h"

class QRadioButton;

class TTwirlForm : public TDistortForm {
  Q_OBJECT
 public:
  explicit TTwirlForm(QWidget* Owner = nullptr);
  QLabel* LblPct = nullptr;
  QSlider* TBN = nullptr;
  // Both buttons have the dialog as parent, so Qt's automatic exclusivity unchecks one when the
  // other is checked.
  QRadioButton* RBHoraire = nullptr;
  QRadioButton* RBAntiHoraire = nullptr;
  // Ranges from 0.5 to 48 in size over the slider's 1 to 96, and is not zero at either end.
  double Angle() const;
  void Distort(const TBitmap& Src, TBitmap& Dst, TColor BackColor, const TRect& Rect,
               TInterpolationKind Interpolation) const override;
  TInterpolationKind FinalInterpolation() const override { return 3; }
  const char* MenuItem() const override { return "MenuFiltreSpirale"; }
  void TBNChange();
};

extern TTwirlForm* TwirlForm;
