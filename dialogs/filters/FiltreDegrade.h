// Filter > Couleur > Dégradé: a two-colour or fading one-colour gradient in
// eight directions over the operation rectangle, each end with its own
// opacity, optional grey noise, and the layer's alpha written too when
// drawing on alpha is on. Two pipettes take the colours from the image.
#pragma once

#include <cstdint>

#include "dialogs/base/FiltreN.h"

class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;
class QToolButton;

// The gradient type (DrawGradient) that starts with colour 1 at Point of
// the direction control: 0 top, clockwise to 7 top left.
uint8_t GradientTypeOfDirection(int Point);

class TGradientForm : public TFilterNForm {
  Q_OBJECT
 public:
  explicit TGradientForm(QWidget* Owner = nullptr);

  QGroupBox* RGDirection = nullptr;
  TDirectionEdit* DirectionEdit = nullptr;
  QRadioButton* RBBichrom = nullptr;
  QRadioButton* RBMonochrom = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  TColorEdit* ColorEdit1 = nullptr;
  QToolButton* SB1 = nullptr;
  QLabel* LblAlpha1 = nullptr;
  QSlider* TBAlpha1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
  QToolButton* SB2 = nullptr;
  QLabel* LblAlpha2 = nullptr;
  QSlider* TBAlpha2 = nullptr;
  QLabel* LblNoise = nullptr;
  QSlider* TBNoise = nullptr;

  void RGStyleClick();
  void OptionChanged() { ControlChanged(); }
  void SB1Click();
  void SB2Click();
  void ColorPicked(TColor Color) override;

  TFilterRender MakeRender() override;
  // With drawing on alpha the gradient also writes the layer's mask, which
  // the render closure does not reach.
  void ApplyFilter() override;

 protected:
  void DialogShown() override;

 private:
  struct TValues {
    TColor Color1, Color2;
    int Opacity1, Opacity2, Noise;
    uint8_t Type;
  };
  TValues Values() const;
};

extern TGradientForm* GradientForm;
