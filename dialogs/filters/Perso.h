// Filtre > Divers > Personnalisé: a 5 x 5 convolution kernel typed by the
// user with a divisor and an offset, previewed on demand or live.
#pragma once

#include <array>
#include <memory>

#include "dialogs/base/FiltreN.h"

class QLabel;
class TFilterMatrix;

class TPersoForm : public TFilterNForm {
  Q_OBJECT
 public:
  explicit TPersoForm(QWidget* Owner = nullptr);

  // The edits by their index: 0..24 the kernel row by row (the first row
  // two rows above the pixel), 25 the divisor, 26 the offset. They are told
  // apart by this index alone.
  static constexpr int EditCount = 27;
  static constexpr int DivisorIndex = 25;
  static constexpr int OffsetIndex = 26;
  std::array<TSpinEdit2*, EditCount> SE{};
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* BReset = nullptr;
  // The base's live box under the name this dialog gives it.
  QCheckBox* CBPreview = nullptr;

  // The kernel of the edits; a divisor of 0 counts as 1.
  std::unique_ptr<TFilterMatrix> BuildMatrix() const;
  // Every edit still holds its design value (centre 1, divisor 1, else 0).
  bool IsIdentity() const;
  static int DesignValue(int Index) { return Index == 12 || Index == DivisorIndex ? 1 : 0; }

  bool HasEffect() override { return !IsIdentity(); }
  TFilterRender MakeRender() override;
  void SEChanged() { ControlChanged(); }
  void BOkClick();
  void BResetClick();
};

extern TPersoForm* PersoForm;
