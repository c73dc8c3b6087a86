// TMaskCoulForm, Image > Masque de transparence...: a single-layer picture
// becomes a black-and-white mask of a colour (white where the colour is,
// within the tolerance, black elsewhere), its border softened by one of the
// mask edge effects. The colour comes from a click on the picture, or is the
// picture's transparent colour when it has one.
#pragma once

#include "controls/DlgMain.h"

class QLabel;
class QPushButton;
class QSlider;
class TColorEdit;

class TMaskCoulForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TMaskCoulForm(QWidget* Owner = nullptr);

  QLabel* Label2 = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QLabel* LblN = nullptr;
  QSlider* TBN = nullptr;
  TRadioGroup* RGEffet = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  bool Previewed = false;  // the picture shows a mask of this dialog
  bool Changed = true;     // a value changed since the last mask
  int MasksComputed = 0;   // how many masks were computed (tests watch it)
  // "Diffusion" reseeds the random generator from the clock (off: tests).
  bool ReseedFromClock = true;

  // Computes and shows the mask (the Preview button).
  void Preview();
  void BApercuClick() { Preview(); }
  void BOkClick();
  void TBNChange();
  void OptionChanged() { Changed = true; }
  void ColorPicked(TColor Color) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::string effectCaption_;
};
