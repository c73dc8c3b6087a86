// TRedimForm, the image size dialog: the new size in pixels, percent,
// centimetres or inches, the memory it takes, proportions, the resolution,
// resampling on or off (off: only the printed size changes), the kind of
// resampling and "Tous les calques". Created once, shown modeless and
// application-modal; OK resizes the active document as one undo step.
#pragma once

#include <string>

#include "dialogs/image/OldSizeGroup.h"
#include "controls/DlgMain.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFloatSpinEdit;

class TRedimForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TRedimForm(QWidget* Owner = nullptr);

  QGroupBox* GBOld = nullptr;
  QLineEdit* EdiLargeur = nullptr;
  QLineEdit* EdiHauteur = nullptr;
  QLineEdit* EdiMem = nullptr;
  TOldSizeGroup OldSize;
  QGroupBox* GroupBox1 = nullptr;
  TFloatSpinEdit* EdiL = nullptr;
  TFloatSpinEdit* EdiH = nullptr;
  QComboBox* CmbUnit = nullptr;
  TFloatSpinEdit* EdiRes = nullptr;
  QComboBox* CmbRes = nullptr;
  QCheckBox* CBProportions = nullptr;
  QCheckBox* CBResample = nullptr;
  QLabel* LblResample = nullptr;
  QComboBox* CmbFiltres = nullptr;
  QCheckBox* CBTous = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // The history caption (the menu item's), set by the opener.
  std::string Caption;

  // Read at each showing.
  int OldWidth = 0, OldHeight = 0;
  double AspectRatio = 1;
  int UnitIndex = 0;

  double ResolutionDpi() const;
  int NewWidthPixels() const;
  int NewHeightPixels() const;
  void ShowWidth(int Pixels);
  void ShowHeight(int Pixels);
  void UpdateResampleState(bool ForceResample);
  int ResampleFilter(int NewW, int NewH) const;

  void CmbUnitChange();
  void CmbResChange();
  void EdiLChange();
  void EdiHChange();
  void EdiResChange();
  void CBProportionsClick();
  void CBResampleClick();
  // Answers whether the document was changed.
  bool BOkClick();

 protected:
  void DialogShown() override;

 private:
  bool KeyColour() const;
  void ShowMemory(int W, int H);
  void ResetFields();
  void SetFieldFormats();
  double FieldInches(double Value) const;
};
