// TRotSelForm, Layer > Transformation > "Transformation paramétrée...": turns,
// scales and skews the current layer by four sliders. While it is open the
// layer is drawn through a pending affine transformation and the outline of
// the transformed layer is drawn over the picture by exclusive or; both
// follow each release of a slider. OK applies the transformation and makes
// the selection the outline; Cancel drops it.
#pragma once

#include <array>
#include <functional>

#include "controls/DlgMain.h"
#include "pixel/Transformation.h"
#include "platform/core/Types.h"

class QPushButton;
class TCanvas;
class TMyCustomImage;
class TTransformSliders;

// The sliders' transformation of a W x H layer whose top-left lies at
// LayerTopLeft in the document: T is cleared, then scaled by Scale / 100,
// skewed by (-SkewX / 100, -SkewY / 100) when either is set, turned by
// -Angle / 10 degrees about the centre of the scaled layer (each coordinate
// rounded, halves to even) when Angle is set, and moved to LayerTopLeft.
// A positive Angle (tenths of a degree) turns the layer clockwise on screen.
void BuildRotSelTransformation(TAffineTransformation& T, int W, int H, TPoint LayerTopLeft, int Angle, int Scale,
                               int SkewX, int SkewY);

class TRotSelForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TRotSelForm(QWidget* Owner = nullptr);

  TTransformSliders* Sliders = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // The current layer in document pixels, taken at each reset.
  TRect LayerRect{};
  // The transformed layer: its bounds and its corners (top-left, top-right,
  // bottom-right, bottom-left), document pixels.
  TRect OutlineBounds{};
  std::array<TPoint, 4> OutlineCorners{};

  // The opener's part of the closing: called when the dialog hides, after
  // the transformation was dropped (Accepted false) or before it is applied.
  std::function<void(bool Accepted)> Closed;

  // Default slider positions and the untransformed layer rectangle.
  void Reset();
  // The current layer's pending transformation from the sliders (made when
  // the layer has none), and the outline.
  void BuildTransformation();
  void Preview();
  // The outline by exclusive or, within the visible picture of View.
  void PaintOutline(TMyCustomImage& View, TCanvas& Canvas);
  // A slider was let go: the preview when a value changed since the last one.
  void SliderReleased();
  void BOkClick();

 private:
  void FormShow();
  void FormHide();
  TMyCustomImage* paintedView_ = nullptr;
  QMetaObject::Connection paintConnection_;
};
