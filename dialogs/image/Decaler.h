// TDecalerForm, the offset dialog: the background shifted cyclically (what
// leaves one side comes back on the other) by up to 1000 pixels on each
// axis, the layers above moving by the same amounts. The dialog owns the
// image while open; the opener has already pushed the undo step, which
// Cancel removes. The result is previewed on the document on request or
// after every change.
#pragma once

#include <functional>

#include "controls/DlgMain.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TBitmap;
class TSpinEdit2;

class TDecalerForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TDecalerForm(QWidget* Owner = nullptr);

  QGroupBox* BGHoriz = nullptr;
  QRadioButton* RBDroite = nullptr;
  QRadioButton* RBGauche = nullptr;
  QLabel* Label1 = nullptr;
  TSpinEdit2* SEDX = nullptr;
  QGroupBox* GBVerti = nullptr;
  QRadioButton* RBBas = nullptr;
  QRadioButton* RBHaut = nullptr;
  QLabel* Label2 = nullptr;
  TSpinEdit2* SEDY = nullptr;
  QCheckBox* CBPreview = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  bool ParamsChanged = false;
  bool PreviewShown = false;
  int ShownDX = 0, ShownDY = 0;

  // The signed offsets: positive to the right and downward.
  int DX() const;
  int DY() const;
  void OptionChanged();
  void BApercuClick();
  void CBPreviewClick();
  void BOkClick();
  // The wrap shift of the preview (replaceable to test a failing shift).
  std::function<void(TBitmap& Bitmap, int DX, int DY)> ShiftRoutine;

 protected:
  void DialogShown() override;

 private:
  void FormShow();
  void FormHide();
  // Puts the shown preview back: the background from the undo item, the
  // layers moved back.
  void TakeBackPreview();
};
