// TRotPathForm: the path tool's "Transformation paramétrée...", the vector
// path turned, scaled and skewed by the slider panel and kept centred on its
// bounding box. The path shows through a pending transformation from the
// first release of a slider; OK writes it into the vertices, anything else
// drops it. No pixels change and no history item is made.
#pragma once

#include "controls/DlgMain.h"
#include "pixel/Transformation.h"

class QPushButton;
class TPathControl;
class TTransformSliders;

// The path's transformation for slider positions: the skew (percent), the
// turn (tenths of a degree, clockwise on screen) about the centre of
// PathRect, the scale (percent), then the whole pixels that centre the
// transformed bounds on PathRect.
TAffineTransformation PathTransformation(const TRect& PathRect, int Angle, int Scale, int SkewX, int SkewY);

class TRotPathForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TRotPathForm(QWidget* Owner = nullptr);

  TTransformSliders* Sliders = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // The path the dialog works on, set before each showing.
  TPathControl* TargetPath = nullptr;
  // The path's bounds with its handles, taken at each showing.
  TRect PathRect{};

  void Reset();
  void BuildTransformation();
  void SliderReleased();
  void BOkClick();

 private:
  void FormHide();
};
