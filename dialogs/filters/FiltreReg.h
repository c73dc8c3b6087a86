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

// ---- The colour adjustments of the Adjust menu, with the added noise and the
// colour filter of the Filter menu (FiltreRegColor.cpp). ----------------------

class QComboBox;
class QToolButton;
class TColorEdit;
class TRadioGroup;

// The seven entries of the channel lists ("<Toutes>", "Rouge", ..., "Jaune"),
// their index the channel code of SplitChannelValue.
void FillChannelList(QComboBox* List);
// Slider value to routine percent: four fifths, rounded half away from zero.
int FourFifths(int Value);

// A dialog that applies on every change and opens with nothing applied
// while its values are neutral (HasEffect false), or with its remembered
// values applied at once; "Réinitialiser" brings the neutral values back.
class TNeutralStartForm : public TFilterNForm {
 public:
  explicit TNeutralStartForm(QWidget* Owner = nullptr) : TFilterNForm(Owner) {}
  QPushButton* BReset = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

class TLumCtrForm : public TNeutralStartForm {
 public:
  explicit TLumCtrForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  bool HasEffect() override;
  void ResetParams() override;
  QLabel* LblContrast = nullptr;
  QSlider* TrackBar1 = nullptr;
  QLabel* LblChannel = nullptr;
  QComboBox* ComboBox2 = nullptr;
};

class THueSatForm : public TNeutralStartForm {
 public:
  explicit THueSatForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  bool HasEffect() override;
  void ResetParams() override;
  QLabel* LblSaturation = nullptr;
  QSlider* TrackBar1 = nullptr;
  QLabel* LblChannel = nullptr;
  QComboBox* ComboBox2 = nullptr;
};

class TGammaForm : public TNeutralStartForm {
 public:
  explicit TGammaForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  bool HasEffect() override;
  void ResetParams() override;
  // "Niveau : %.2f" with Level / 100, in the user's number format.
  void ShowGammaLabel();
  QLabel* LblChannel = nullptr;
  QComboBox* ComboBox1 = nullptr;
};

class TSwapRGBForm : public TFilterNForm {
 public:
  explicit TSwapRGBForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  TRadioGroup* RadioGroup1 = nullptr;
};

class TDuotoneForm : public TFilterNForm {
 public:
  explicit TDuotoneForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  TColorEdit* ColorEdit1 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
};

class TPosterizeForm : public TFilterNForm {
 public:
  explicit TPosterizeForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TNoizeForm : public TFilterNForm {
 public:
  explicit TNoizeForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QCheckBox* CheckBox1 = nullptr;
};

class TColoredLayerForm : public TFilterNForm {
 public:
  explicit TColoredLayerForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  TColorEdit* ColorEdit1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
};

class TReplaceColorForm : public TFilterNForm {
 public:
  explicit TReplaceColorForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  // The picked colour goes to the edit whose pipette button is down.
  void ColorPicked(TColor Color) override;
  TColorEdit* ColorEdit1 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
  QToolButton* Pipette1 = nullptr;
  QToolButton* Pipette2 = nullptr;
};

extern TLumCtrForm* LumCtrForm;
extern THueSatForm* HueSatForm;
extern TGammaForm* GammaForm;
extern TSwapRGBForm* SwapRGBForm;
extern TDuotoneForm* DuotoneForm;
extern TPosterizeForm* PosterizeForm;
extern TNoizeForm* NoizeForm;
extern TColoredLayerForm* ColoredLayerForm;
extern TReplaceColorForm* ReplaceColorForm;
