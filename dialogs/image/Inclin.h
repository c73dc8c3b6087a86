// TInclinerForm, the skew dialog: the background (or every layer) sheared
// along one axis by up to half its size, the uncovered corners filled with a
// colour picked on the image; a small preview renders when the slider is
// released. Created once, shown modeless; OK is one undo step.
#pragma once

#include "dialogs/image/GeometryPreview.h"

class QPushButton;
class QRadioButton;
class QSlider;

// The factors FilterSkew takes for a slider position on one axis: the sign
// is inverted (+20 on the horizontal axis gives FactorX -0.2).
void SkewFactorsFor(int Position, bool Vertical, double& FactorX, double& FactorY);
// The size FilterSkew makes of a W x H picture.
void SkewedSize(int W, int H, double FactorX, double FactorY, int64_t& NewW, int64_t& NewH);

class TInclinerForm : public TGeometryPreviewForm {
  Q_OBJECT
 public:
  explicit TInclinerForm(QWidget* Owner = nullptr);

  QSlider* TB = nullptr;
  QLabel* Lbl = nullptr;
  QRadioButton* RBHorz = nullptr;
  QRadioButton* RBVert = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  void SkewFactors(double& FactorX, double& FactorY) const;
  void TBChange();
  void SliderReleased();
  void SliderKeyReleased();
  void RBClick();
  void OptionChanged();
  void CBTousClick();
  bool BOkClick();

 protected:
  void TransformPreview(const TBitmap& Src, TBitmap& Dst, TColor Colour) override;
  void RefreshLabels() override { TBChange(); }
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
