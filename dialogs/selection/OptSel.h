// TOptionSelForm: Selection > "Contracter..." and "Dilater...", the
// selection shrunk or grown by a width in pixels, with the resulting
// rectangle shown before OK. No pixels change and no undo item is made.
#pragma once

#include <string>

#include "controls/DlgMain.h"
#include "platform/core/Types.h"

class QLabel;
class QPushButton;
class QSlider;

// Sel shrunk (Contract) or grown by Width on each side.
TRect ContractDilateRect(const TRect& Sel, int Width, bool Contract);
// "left:top => right-1:bottom-1 (L=width  H=height)" from Fmt, "?" for an
// empty rectangle.
std::string SelectionChangeInfo(const std::string& Fmt, const TRect& R);

class TOptionSelForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TOptionSelForm(QWidget* Owner = nullptr);

  QLabel* LblEpaisseur = nullptr;
  QSlider* TBN = nullptr;  // 1..51
  QLabel* Label1 = nullptr;
  QLabel* LblInfos = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  int Mode = 1;  // 1 contract, 0 dilate
  int ContractWidth = 10;
  int DilateWidth = 10;

  void SetContract(bool Contract) { Mode = Contract ? 1 : 0; }
  bool Contracting() const { return Mode == 1; }
  // The rectangle the selection would get (empty: (0, 0, 0, 0) and "?").
  void ComputeRect(TRect& Rect);
  void TBNChange();
  void BOkClick();

 protected:
  void DialogShown() override;
  // Only the position and the two widths are remembered.
  void FilterStoredControl(QWidget* /*Component*/, bool& Store) override { Store = false; }
  void GetExtraValue(int Index, QString& Value) override;
  void SetExtraValue(int Index, const QString& Value) override;
};
