// What the horizon and the perspective correction dialogs share: a reduced
// copy of the background shown in the centre of PnlFond, four handle
// sliders round it at absolute positions, and the dialog's size from the
// main window's. Each dialog keeps its own class and arithmetic.
#pragma once

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QLabel;
class QWidget;
class TMySlider;

class TCorrectionGrid {
 public:
  QWidget* PnlFond = nullptr;
  QLabel* ImgGrille = nullptr;
  TMySlider* SliderTop = nullptr;
  TMySlider* SliderBottom = nullptr;
  TMySlider* SliderLeft = nullptr;
  TMySlider* SliderRight = nullptr;
  TBitmap GridBitmap;   // the reduced copy of the background
  TBitmap GridPicture;  // what ImgGrille shows: GridBitmap and the lines

  // PnlFond with the picture and the four sliders on Form, OptionsWidth
  // pixels left free on the right for the options panel. Each slider gets
  // Thumbs thumbs (grey; the side sliders' dark with DarkSideThumbs).
  void Create(QWidget* Form, int OptionsWidth, int Thumbs = 1, bool DarkSideThumbs = false);
  // The dialog's client size for a W x H background: the picture fitted in
  // the main window less 187 pixels (and the options), at least 363 x 333
  // and at most W x H, plus 54 of sliders and margins.
  static void SizeDialog(QWidget* Form, int OptionsWidth, int W, int H, int MainWidth, int MainHeight);
  // GridBitmap := the background fitted in PnlFond less 54 (a copy when the
  // background is smaller), centred in PnlFond.
  void BuildGridBitmap(const TBitmap& Background);
  int Wg() const { return GridBitmap.Width(); }
  int Hg() const { return GridBitmap.Height(); }
  // The sliders along the picture's four sides, 8 pixels beyond each end
  // (the thumb's size), Max = side x Steps - 1 (Steps values a pixel).
  void PlaceSliders(int Steps);
  // GridPicture := GridBitmap.
  void ResetPicture();
  // ImgGrille shows GridPicture.
  void ShowPicture();
};
