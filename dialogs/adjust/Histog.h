// The histogram and levels dialog: the histogram of the operation rectangle
// (luminosity, red, green or blue) with its mean, median and pixel count,
// input black, midtone and white points and output black and white points,
// previewed on the layer as a thumb is released; two pipettes take the
// black or white point from the image.
#pragma once

#include <QPointer>
#include <string>

#include "controls/DlgMain.h"
#include "pixel/Levels.h"
#include "platform/graphics/Bitmap.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class TMySlider;
class TMyBevel;

class THistogForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit THistogForm(QWidget* Owner = nullptr);

  QComboBox* CmbCouche = nullptr;
  QLabel* HistoView = nullptr;
  TMySlider* SliderIn = nullptr;
  QLabel* LblInMin = nullptr;
  QLabel* LblIn = nullptr;
  QLabel* LblInMax = nullptr;
  QToolButton* SB1 = nullptr;
  QToolButton* SB2 = nullptr;
  QFrame* Pnl1 = nullptr;
  QFrame* Pnl2 = nullptr;
  QLabel* ImgGrad = nullptr;
  TMySlider* SliderOut = nullptr;
  QLabel* LblOutMin = nullptr;
  QLabel* LblOutMax = nullptr;
  TMyBevel* Bevel1 = nullptr;
  QLabel* LblMoyenne = nullptr;
  QLabel* LblMediane = nullptr;
  QLabel* LblPixels = nullptr;
  QPushButton* BReset = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  THistograms Histograms;
  double Gamma = 1.0;
  double ScaleX = 1.0;  // picture columns per level
  bool ParamsChanged = false;
  bool PreviewShown = false;
  // The pictures, in the project's bitmaps.
  TBitmap HistoPicture, GradPicture;

  // Counts Rect of Graphic and draws channel 0; false (no dialog) for 100
  // pixels or fewer.
  bool BuildHistogram(const TBitmap& Graphic, const TRect& Rect);
  void ClearHistograms();
  void ComputeStatistics();
  void DrawHistogram(int Channel);
  void DrawGreyRamp();
  // The midtone thumb's gamma between the black and white points (10 at
  // the black point, 0.10 at the white point, 1 half way), and back.
  static double GammaOfMidtone(int Black, int White, int Midtone);
  static int MidtoneOfGamma(int Black, int White, double Gamma);
  void SliderInChange(int Index, int Mode);
  void SliderOutChange(int Index, int Mode);
  void ResetLevels();
  bool HasEffect() const;
  void ColorPicked(TColor Color) override;
  void RepeatLast();
  // The preview; true when it ran.
  bool BApercuClick();
  void CmbCoucheChange();
  void BResetClick();
  void BOkClick();

 protected:
  void DialogShown() override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowPicture(QLabel* Label, const TBitmap& Picture);
  std::string MinMaxLabel(const char* MenuItem, int Value) const;
};

extern THistogForm* HistogForm;
