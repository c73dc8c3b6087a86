// The pattern the trapezium, lens and twirl dialogs share: a background
// colour, one or two trackbars, and a thumbnail that shows the distortion
// on a reduced copy of the current layer (the selection honoured) while the
// document stays untouched; OK applies it to the layer as one history step.
#pragma once

#include <QPointer>
#include <memory>

#include "controls/DlgMain.h"
#include "pixel/scanlines.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QLabel;
class QPushButton;
class QSlider;
class TColorEdit;

class TDistortForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TDistortForm(QWidget* Owner = nullptr);

  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;
  QLabel* ImgApercu = nullptr;
  QLabel* LblFond = nullptr;
  TColorEdit* ColorEdit = nullptr;

  // The reduced copy of the layer drawn through its transparency, and the
  // selection's mask at its size when the selection needs one; made at each
  // showing, freed at each hiding.
  TBitmap PreviewSource;
  std::unique_ptr<TBitmap> PreviewMask;
  // What the thumbnail shows (the size of ImgApercu).
  TBitmap PreviewPicture;

  // The distortion with the dialog's values, from Src into Dst within Rect.
  virtual void Distort(const TBitmap& Src, TBitmap& Dst, TColor BackColor, const TRect& Rect,
                       TInterpolationKind Interpolation) const = 0;
  virtual TInterpolationKind FinalInterpolation() const = 0;
  // OK without an effect only closes.
  virtual bool HasEffect() const { return true; }
  // The menu item that opens the dialog: caption of the window and the step.
  virtual const char* MenuItem() const = 0;

  void BuildPreviewSource();
  void RenderPreview();
  // The work on the current layer: the history step first; also Edit >
  // Repeat with the values the hidden dialog holds.
  void Apply();
  void SliderReleased() { RenderPreview(); }
  void SliderKeyReleased() { RenderPreview(); }
  void BOkClick();
  void ColorPicked(TColor Color) override;

 protected:
  // Trackbars re-render on their release, not while they move.
  void WatchSlider(QSlider* Slider);
  // Puts the common controls, the caption and the texts in place.
  void FinishSetup(int ClientWidth, int ClientHeight, QPoint Image, int ImageSide, QPoint Buttons);
  void DialogShown() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  std::string Caption() const;
};

