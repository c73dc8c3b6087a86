// TNewBkgForm, Layer > "Insérer un nouveau fond" > "Vierge...": a new
// background of one colour (typed or picked on the image) under every
// layer; the former background becomes an ordinary layer above it.
#pragma once

#include <string>

#include "controls/DlgMain.h"
#include "platform/core/Types.h"

class QLabel;
class QPushButton;
class TColorEdit;

// The step both ways of inserting a background share: a 24-bit bitmap of
// the background's size in Colour goes under every layer (made fully
// transparent with AutoTransparent), then one undo step of kind 19 named
// Caption records the former background's new name, whether the picture had
// alpha and the transparency. False when there is no document or the step
// could not be recorded.
bool InsertBackgroundStep(TColor Colour, bool AutoTransparent, const std::string& Caption);

class TNewBkgForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TNewBkgForm(QWidget* Owner = nullptr);

  QLabel* LblCouleur = nullptr;
  TColorEdit* ColorEdit = nullptr;  // white at first
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  void ColorPicked(TColor Color) override;
  void BOkClick();
  void InsertBackground();
};
