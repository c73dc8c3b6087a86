// The blur, sharpen, noise-removal and relief dialogs of the Filter menu:
// minimum and maximum, 5 x 5 sharpening, unsharp masking, median noise
// removal, box and Gaussian blur, relief, radial, circular and motion blur.
#pragma once

#include "dialogs/base/FiltreN.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class TDirectionEdit;
class TSpinEdit2;

class TMinForm : public TFilterNForm {
 public:
  explicit TMinForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TMaxForm : public TFilterNForm {
 public:
  explicit TMaxForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TSharpMoreForm : public TFilterNForm {
 public:
  explicit TSharpMoreForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QLabel* LblGain = nullptr;
  QSlider* TBGain = nullptr;
};

class TUnsharpMaskForm : public TFilterNForm {
 public:
  explicit TUnsharpMaskForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QLabel* LblRadius = nullptr;
  QSlider* TBRadius = nullptr;
  QLabel* LblThreshold = nullptr;
  QSlider* TBThreshold = nullptr;
  QCheckBox* CBSmooth = nullptr;
};

class TDeNoiseForm : public TUnsharpMaskForm {
 public:
  explicit TDeNoiseForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QRadioButton* RBLuminosity = nullptr;
  QRadioButton* RBColor = nullptr;
};

class TBoxBlurForm : public TFilterNForm {
 public:
  explicit TBoxBlurForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TGaussBlurForm : public TFilterNForm {
 public:
  explicit TGaussBlurForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TEstampForm : public TFilterNForm {
 public:
  explicit TEstampForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  // The relief mode of the routine for a point of the picker (0 top, then
  // clockwise): the neighbour subtracted lies opposite the point.
  static int ReliefMode(int Point);
  TDirectionEdit* DEDirection = nullptr;
  QLabel* LblWidth = nullptr;
  TSpinEdit2* SEWidth = nullptr;
};

class TRadialBlurForm : public TFilterNForm {
 public:
  explicit TRadialBlurForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TCircularBlurForm : public TFilterNForm {
 public:
  explicit TCircularBlurForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TDirectionBlurForm : public TFilterNForm {
 public:
  explicit TDirectionBlurForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  TDirectionEdit* DEDirection = nullptr;
};

// Each dialog, created on first use and kept until the program ends.
extern TMinForm* MinForm;
extern TMaxForm* MaxForm;
extern TSharpMoreForm* SharpMoreForm;
extern TUnsharpMaskForm* UnsharpMaskForm;
extern TDeNoiseForm* DeNoiseForm;
extern TBoxBlurForm* BoxBlurForm;
extern TGaussBlurForm* GaussBlurForm;
extern TEstampForm* EstampForm;
extern TRadialBlurForm* RadialBlurForm;
extern TCircularBlurForm* CircularBlurForm;
extern TDirectionBlurForm* DirectionBlurForm;
