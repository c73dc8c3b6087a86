// TFrangeForm: Selection > "Frange...", the selection replaced by a band of
// the chosen width along its outline. No pixels change and no undo item is
// made.
#pragma once

#include "controls/DlgMain.h"

class QLabel;
class QPushButton;
class QSlider;

class TFrangeForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TFrangeForm(QWidget* Owner = nullptr);

  QLabel* LblEpaisseur = nullptr;
  QSlider* TBN = nullptr;  // 1..41, 5
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  void TBNChange();
  void BOkClick();
};
