// The dark and light tones dialog: the levels below a dark threshold and
// above a light threshold spread or drawn together, previewed on the layer
// as a trackbar is released.
#pragma once

#include "dialogs/filters/FiltreReg.h"

class QGroupBox;

class TNiveauxForm : public TNeutralStartForm {
 public:
  explicit TNiveauxForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  bool HasEffect() override;
  void ResetParams() override;
  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QSlider* TBSeuil1 = nullptr;
  QSlider* TBInt1 = nullptr;
  QSlider* TBSeuil2 = nullptr;
  QSlider* TBInt2 = nullptr;
  QLabel* LblSeuil1 = nullptr;
  QLabel* LblInt1 = nullptr;
  QLabel* LblSeuil2 = nullptr;
  QLabel* LblInt2 = nullptr;
};

extern TNiveauxForm* NiveauxForm;
