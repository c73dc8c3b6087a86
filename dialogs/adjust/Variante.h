// The hue variation dialog: the current layer tinted with one hue, chosen
// on a hue strip or a trackbar, by colorizing (grey pushed toward the hue,
// contrast and saturation raised) or by giving every pixel the hue. The
// dialog previews on a thumbnail of its own, with the selection and the
// layer's transparency shown there, and changes the layer only on OK, as
// one history step.
#pragma once

#include <memory>

#include "controls/DlgMain.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

// The tint of a method on Bitmap within Rect: method 1 (Colorize) grey,
// 12 % toward Color, contrast +17, saturation +33; method 2 the hue of
// Color with each pixel's own saturation and value.
void HueVariationRect24(TBitmap& Bitmap, TColor Color, bool Colorize, TRect Rect);

class TVarianteForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TVarianteForm(QWidget* Owner = nullptr);

  QLabel* Label1 = nullptr;
  QFrame* PnlCouleur = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* ImgDegrade = nullptr;
  QSlider* TBN = nullptr;
  QLabel* LblN = nullptr;
  QLabel* ImgApercu = nullptr;
  QRadioButton* RB1 = nullptr;
  QRadioButton* RB2 = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // The strip's picture and its scale (strip width / 360).
  TBitmap StripPicture;
  double StripScale = 1.0;

  // Alive while the dialog shows: the untinted thumbnail (the placed part
  // only), the layer's alpha and the selection's mask at its size (255
  // where the operation acts), the picture ImgApercu shows and where the
  // thumbnail lies in it.
  TBitmap Thumbnail;
  std::unique_ptr<TBitmap> AlphaThumbnail;
  std::unique_ptr<TBitmap> MaskThumbnail;
  TBitmap Picture;
  TRect Placed{};

  // The hue at full saturation and value: the colour PnlCouleur shows.
  TColor HueColor() const;
  // Column x of the strip in the hue Trunc(x / scale).
  void DrawHueStrip();
  void BuildThumbnails();
  void UpdatePreview(TColor Color);
  void OverlayThumbnail();
  // The work on the current layer as one history step; also Edit > Repeat
  // with the hue and method the hidden dialog holds.
  void Apply();

  // The published handlers.
  void TBNChange();
  void ImgDegradeMouseDown(int X);
  void RBClick();
  void BOkClick();

 protected:
  void DialogShown() override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::string Caption() const;
};

extern TVarianteForm* VarianteForm;
