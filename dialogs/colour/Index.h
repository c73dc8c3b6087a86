// TIndexForm, Image > Mode > Couleurs indexées...: a single-layer picture
// reduced to an optimised palette of 8 to 256 colours, with or without error
// diffusion, or to one of seven system palettes. The picture stays 24-bit;
// the chosen count becomes the document's colour count. Previews on the
// document on request or live ("Aperçu direct").
#pragma once

#include <cstdint>

#include "controls/DlgMain.h"

class QCheckBox;
class QPushButton;
class QTabWidget;
class TBitmap;

// The rules of the dialog, apart from its controls.
namespace index_rules {
constexpr int TrueColorCount = 16777216;
// The optimised palette's size for the RGManuel item: 8, 16, 32, 64, 128,
// any other 256.
int OptimisedColorCount(int Index);
// The reduction flags of the optimised palette: dithering with Diffusion,
// plus two entries kept free at 256 (a GIF's transparent colour).
uint8_t OptimisedFlags(int Count, bool Diffusion);
// Work to do: always with a system palette (page 1); an optimised palette
// only when the picture has more colours than it.
bool HasWork(int Page, int OptimisedCount, int ImageColors);
// The colour count a system palette leaves (RGAuto item): 2, 2, 4, 16, 256,
// 20, any other 256.
int SystemColorCount(int Index);
// The system palette of RGAuto's item on the whole bitmap.
void ReduceSystem(TBitmap& Bitmap, int Index);
}  // namespace index_rules

class TIndexForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TIndexForm(QWidget* Owner = nullptr);

  QTabWidget* PageControl = nullptr;
  QWidget* TshMan = nullptr;
  QWidget* TshAuto = nullptr;
  TRadioGroup* RGManuel = nullptr;
  QCheckBox* CBDiffusion = nullptr;
  TRadioGroup* RGAuto = nullptr;
  QCheckBox* CBPreview = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  bool Changed = true;
  bool PreviewShown = false;
  // The opener switched the picture's transparency off before showing: a
  // cancel must put the picture back even without a preview.
  bool OpenerChangedLayer = false;

  bool HasWork() const;
  void ReduceOptimised();
  void ReduceSystem();
  void SetOptimisedColorCount();
  void SetSystemColorCount();
  void RGClick();
  void PageControlChange() { RGClick(); }
  void CBPreviewClick();
  void BApercuClick();
  void BOkClick();

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::string manualCaption_, autoCaption_;
};
