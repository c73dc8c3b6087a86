// TRotForm, the free rotation dialog: the background (or every layer)
// turned by any angle, the uncovered corners filled with a colour picked on
// the image, the canvas grown to hold the result on request; a small live
// preview beside the controls. Created once, shown modeless; OK is one undo
// step.
#pragma once

#include "dialogs/image/GeometryPreview.h"

class QPushButton;
class TFloatSpinEdit;

// The size RotateBitmap makes of a W x H picture turned by Angle degrees
// (Grow: the bounding box of the turned rectangle, else W x H).
void RotatedSize(int W, int H, double Angle, bool Grow, int64_t& NewW, int64_t& NewH);

class TRotForm : public TGeometryPreviewForm {
  Q_OBJECT
 public:
  explicit TRotForm(QWidget* Owner = nullptr);

  QLabel* Label1 = nullptr;
  TFloatSpinEdit* SEAngle = nullptr;
  QLabel* LblCouleur = nullptr;
  QCheckBox* CBAjuster = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // The angle the preview turns by: the typed text clamped to +-359.99.
  double PreviewAngle() const;
  void OptionChanged();
  void CBTousClick();
  // Answers whether the document was changed.
  bool BOkClick();

 protected:
  void TransformPreview(const TBitmap& Src, TBitmap& Dst, TColor Colour) override;
};
