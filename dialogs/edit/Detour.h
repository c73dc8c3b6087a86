// TDetourForm: Edit > "Détourage optimisé...", an object cut out of the
// background of the current layer within the operation rectangle: the
// background found by colour tolerance from the edges, the mask's border
// softened by an edge effect, shown over a checkerboard, then sent to the
// clipboard or into a new untitled image whose alpha is the mask. The
// document is not changed and no undo item is made.
#pragma once

#include <memory>

#include "controls/DlgMain.h"
#include "platform/graphics/Bitmap.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QGroupBox;
class TMyCustomImage;

class TDetourForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TDetourForm(QWidget* Owner = nullptr);

  QFrame* PnlImage = nullptr;
  QPushButton* BApercu = nullptr;
  QWidget* PnlOptions = nullptr;  // 225 wide, on the right
  QGroupBox* GBAuto = nullptr;
  QLabel* LblN = nullptr;
  QSlider* TBN = nullptr;  // the tolerance, 0..100
  QRadioButton* RBAll = nullptr;
  QRadioButton* RBHorz = nullptr;
  QRadioButton* RBVert = nullptr;
  QCheckBox* CBOptimised = nullptr;
  TRadioGroup* RGEffet = nullptr;
  TRadioGroup* RGResultat = nullptr;  // 0 clipboard, 1 a new image
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  TMyCustomImage* Preview = nullptr;  // from show to close
  TBitmap InputMask, OutputMask;
  TRect Rect{};  // the operation rectangle of the showing
  bool Dirty = true;
  int Detections = 0;  // how many times the background was looked for

  void FitToOperationRect();
  void PrepareBitmaps();
  void DrawPreview();
  void RestoreView();
  void ComputeMask();
  void ResultToNewImage();
  void ResultToClipboard();
  void FreeWork();
  void BApercuClick();
  void BOkClick();

 private:
  void FormShow();
  void FormHide();
  TBitmap checker_;
};
