// TAttenuerForm: Edit > "Atténuer", the last pixel operation blended with
// the pixels from before it. The blend is made from two undo items: the
// operation's own (the pixels from before) and the fade item pushed when
// the dialog opened on a new fade (the operation's result), so previews
// never accumulate. Fading again right after a fade edits that item.
#pragma once

#include "controls/DlgMain.h"

class QLabel;
class QPushButton;
class QSlider;

class TAttenuerForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TAttenuerForm(QWidget* Owner = nullptr);

  QLabel* LblN = nullptr;
  QSlider* TBN = nullptr;  // the opacity, 0..100
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // Before showing: NewFade when this showing pushed the fade item, else
  // the current fade item is edited; Opacity the slider's start.
  void OpenOn(bool NewFade, int Opacity);
  // The layer becomes the operation's result at Opacity percent over the
  // pixels from before it.
  static void FadeTo(int Opacity);

  void TBNChange();
  void BApercuClick();
  void BOkClick();

  bool NewFade = false;
  bool Changed = false;
  bool PreviewShown = false;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // The slider spans the dialog and the buttons keep to its right edge
  // when a long title widens it.
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void FormShow();
  void FormHide();
};
