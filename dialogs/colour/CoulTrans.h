// TCouleurTransForm, Image > Couleur de transparence...: one colour of the
// background becomes its transparent key colour. The colour is suggested
// (the current key colour, else the top-left pixel) or clicked on the
// picture; colours within the tolerance are first snapped onto the key.
// A picture that already has a key colour can combine with it or replace
// it, or have its transparency switched off.
#pragma once

#include "controls/DlgMain.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class TColorEdit;

// The previous colour when the background had no key colour.
constexpr TColor NoKeyColor = 0x1FFFFFFF;

class TCouleurTransForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TCouleurTransForm(QWidget* Owner = nullptr);

  QWidget* PnlFond = nullptr;
  QLabel* Label1 = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QLabel* LblN = nullptr;
  QSlider* TBN = nullptr;
  QRadioButton* RBCombiner = nullptr;
  QRadioButton* RBRemplacer = nullptr;
  QCheckBox* CBAnnulerTransp = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  bool Changed = true;
  bool PreviewShown = false;
  TColor PreviousColor = NoKeyColor;

  void TBNChange();
  void OptionChanged() { Changed = true; }
  void CBAnnulerTranspClick();
  void BApercuClick();
  void BOkClick();
  void ColorPicked(TColor Color) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FormShow();
};
