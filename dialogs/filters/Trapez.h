// Filtre > Déformation > Trapèze / Perspective: the rows (horizontal axis) or
// the columns (vertical axis) narrowed or widened from one side to the other.
#pragma once

#include "dialogs/filters/DistortPreview.h"

class QRadioButton;

class TTrapezForm : public TDistortForm {
  Q_OBJECT
 public:
  explicit TTrapezForm(QWidget* Owner = nullptr);
  QRadioButton* RBHorz = nullptr;
  QRadioButton* RBVert = nullptr;
  QLabel* Lbl1 = nullptr;
  QLabel* Lbl2 = nullptr;
  QSlider* TB1 = nullptr;
  QSlider* TB2 = nullptr;
  // Left, top, right, bottom.
  void GetScales(double& Left, double& Top, double& Right, double& Bottom) const;
  bool HasEffect() const override;
  void Distort(const TBitmap& Src, TBitmap& Dst, TColor BackColor, const TRect& Rect,
               TInterpolationKind Interpolation) const override;
  TInterpolationKind FinalInterpolation() const override { return 2; }
  const char* MenuItem() const override { return "MenuFiltreTapeze"; }
  void TB1Change();
  void TB2Change();
  void RBClick();

 protected:
  void DialogShown() override;
};

extern TTrapezForm* TrapezForm;
