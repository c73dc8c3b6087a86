// TRecadrerForm, the canvas size dialog: the background placed at one of
// nine anchors on a larger or smaller canvas, the new area filled with a
// colour (clicked on the image while the dialog shows), a tiled pattern, or
// left transparent on an image with alpha; the other layers move with the
// background. Created once, shown modeless; OK is one undo step.
#pragma once

#include <array>
#include <string>

#include "dialogs/image/OldSizeGroup.h"
#include "controls/DlgMain.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TBitmap;
class TColorEdit;
class TFloatSpinEdit;

class TRecadrerForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TRecadrerForm(QWidget* Owner = nullptr);

  QGroupBox* GBOld = nullptr;
  QLineEdit* EdiLargeur = nullptr;
  QLineEdit* EdiHauteur = nullptr;
  QLineEdit* EdiMem = nullptr;
  TOldSizeGroup OldSize;
  QGroupBox* GBNew = nullptr;
  TFloatSpinEdit* EdiL = nullptr;
  TFloatSpinEdit* EdiH = nullptr;
  QComboBox* CmbUnit = nullptr;
  QLabel* Label6 = nullptr;
  QWidget* ToolBar = nullptr;
  std::array<QToolButton*, 9> TB{};
  QLabel* LblCouleur = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QCheckBox* CBMotif = nullptr;
  QLineEdit* EdiMotif = nullptr;
  QToolButton* SBMotif = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  std::string Caption;  // the history caption, set by the opener
  int OldWidth = 0, OldHeight = 0;
  int UnitIndex = 0;
  int Anchor = 4;
  TRect PlacedRect{};

  double ResolutionDpi() const;
  int NewWidthPixels() const;
  int NewHeightPixels() const;
  void ShowWidth(int Pixels);
  void ShowHeight(int Pixels);
  void TBClick(int Tag);
  void CmbUnitChange();
  void EdiLChange();
  void EdiHChange();
  void CBMotifClick();
  void SBMotifClick();
  void ColorPicked(TColor Color) override;
  // Answers whether the document was changed.
  bool BOkClick();

 protected:
  void DialogShown() override;

 private:
  void SetFieldFormats();
  void ShowMemory(int W, int H);
  // The background on a canvas of NewWidth x NewHeight; Pattern and its
  // mask (null: none) tiled under it.
  void BuildCanvas(int NewWidth, int NewHeight, const TBitmap* Pattern, const TBitmap* PatternMask);
  TColor userColour_ = clWhite;
};
