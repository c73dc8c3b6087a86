// The colour balance dialog: red, green and blue each moved toward their
// colour or its complement, previewed on the layer as a trackbar is
// released.
#pragma once

#include "dialogs/filters/FiltreReg.h"

class QFrame;

class TRVBForm : public TNeutralStartForm {
 public:
  explicit TRVBForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  bool HasEffect() override;
  void ResetParams() override;
  QSlider* TBRouge = nullptr;
  QSlider* TBVert = nullptr;
  QSlider* TBBleu = nullptr;
  QLabel* LblR = nullptr;
  QLabel* LblV = nullptr;
  QLabel* LblB = nullptr;
};

extern TRVBForm* RVBForm;
