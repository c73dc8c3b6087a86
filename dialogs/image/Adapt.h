// TAdapterForm, the fit image dialog: the picture resized to fit inside a
// width x height limit keeping its proportions (or to exactly that size
// with "Autoriser la déformation"), smoothly or not, the limits typed or
// taken from the presets. Created once, shown modeless; OK is one undo step.
#pragma once

#include <string>

#include "controls/DlgMain.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TSpinEdit2;

// The new size of a W x H picture for limits LimitW x LimitH: exactly the
// limits with Distort, else fitted into them keeping the ratio (a smaller
// picture is enlarged to touch them).
void FitImageSize(int W, int H, int LimitW, int LimitH, bool Distort, int& NewW, int& NewH);

class TAdapterForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TAdapterForm(QWidget* Owner = nullptr);

  QGroupBox* GBNew = nullptr;
  TSpinEdit2* EdiL = nullptr;
  TSpinEdit2* EdiH = nullptr;
  QCheckBox* CBOptimiser = nullptr;
  QCheckBox* CBDeformer = nullptr;
  QComboBox* LstTaille = nullptr;  // the presets; item 0 "<Personnalisé>"
  QCheckBox* CBTous = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  std::string Caption;  // the history caption, set by the opener
  int OldWidth = 0, OldHeight = 0;

  void LstTailleChange();
  void EdiChange();
  // Answers whether the document was changed.
  bool BOkClick();

 protected:
  void DialogShown() override;
};
