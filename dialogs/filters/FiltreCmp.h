// The dialogs that draw around the selection's shape (drop shadow,
// progressive contour, 3D contour) and the layer-transparency dialogs that
// change the current layer's alpha plane (opacity, progressive and
// scattered edges, transparency gradient, transparency by colour).
//
// Their grey masks follow one convention: 0 (black) takes the full colour,
// 255 (white) is left alone; in the put-back step black marks the pixels
// copied back from the before-operation copy. The alpha plane itself is a
// grey mask too: 0 opaque, 255 transparent.
#pragma once

#include <vector>

#include "dialogs/base/FiltreN.h"

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;
class TBitmap;
class TColorEdit;
class TDirectionEdit;
class TRadioGroup;
class TSpinEdit2;

class TShadowForm : public TFilterNForm {
 public:
  explicit TShadowForm(QWidget* Owner = nullptr);
  void ApplyFilter() override;
  // The shadow drawn at (DX, DY) from the selection's shape, the object's
  // own pixels put back over it.
  void RenderShadow(int DX, int DY);
  // The rectangle the shadow may change: Rect stretched by the offset, and
  // by the blur's reach with the progressive style.
  static TRect ShadowRegion(const TRect& Rect, int DX, int DY, bool Progressive);
  bool UseAlpha = false;
  TColorEdit* ColorEdit1 = nullptr;
  TSpinEdit2* SpinEdit2 = nullptr;
  TSpinEdit2* SpinEdit3 = nullptr;
  TSpinEdit2* SpinEdit4 = nullptr;
  TRadioGroup* RadioGroup5 = nullptr;
};

class TProgCtrForm : public TFilterNForm {
 public:
  explicit TProgCtrForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  void ApplyFilter() override;
  void DialogShown() override;
  void RenderContour();
  void InnerContourSimple();
  void InnerContourMask();
  void OuterContourSimple();
  void OuterContourMask();
  // The ring greys of an inward ramp before the style and the paint, and
  // whether the drawn-shape method made them (tests read them).
  static std::function<void(const TBitmap& Mask, bool DrawnShape)> RampHook;
  bool UseAlpha = false;
  TColorEdit* ColorEdit1 = nullptr;
  TSpinEdit2* SpinEdit2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  TRadioGroup* RadioGroup4 = nullptr;

 private:
  void ApplyStyle(TBitmap& Mask, const TRect& BlurArea, const TRect& ScatterArea);
  void PaintThrough(const TBitmap& Mask, const TRect& Rect);
  void PutObjectBack(TBitmap& Mask, const TRect& Rect);
  void CaptureUndoRegion(const TRect& Rect);
};

class TBorder3DForm : public TFilterNForm {
 public:
  explicit TBorder3DForm(QWidget* Owner = nullptr);
  void ApplyFilter() override;
  void Render3DContour();
  void ColorBoxClick();
  void ColorPicked(TColor Color) override;
  // The crescent of width W: the shape at Inner in black less the shape
  // moved by the position's offset in white, faded from the gradient
  // corner, blurred by Blur.
  static void DrawBevelLight(TBitmap& S, const TRect& Inner, int Position, bool Gradient, int W, int Blur);
  static void DrawBevelShade(TBitmap& S, const TRect& Inner, int Position, bool Gradient, int W, int Blur);
  QCheckBox* CheckBox1 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
  QToolButton* Pipette2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  TColorEdit* ColorEdit4 = nullptr;
  QToolButton* Pipette4 = nullptr;
  TSpinEdit2* SpinEdit5 = nullptr;
  TSpinEdit2* SpinEdit6 = nullptr;
  TRadioGroup* RadioGroup7 = nullptr;
  QCheckBox* CheckBox8 = nullptr;
  QCheckBox* CheckBox9 = nullptr;
};

// The layer-transparency dialogs: their work runs on the alpha plane, the
// before-operation copy being the alpha plane as it was (undo kind 8).
class TAlphaFilterForm : public TFilterNForm {
 public:
  explicit TAlphaFilterForm(QWidget* Owner = nullptr);
  void ApplyFilter() override;
};

class TAlphaOpacity : public TAlphaFilterForm {
 public:
  explicit TAlphaOpacity(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QCheckBox* CheckBox1 = nullptr;
};

class TAlphaProgContour : public TAlphaFilterForm {
 public:
  explicit TAlphaProgContour(QWidget* Owner = nullptr);
  void ApplyFilter() override;
};

class TAlphaDispContour : public TAlphaFilterForm {
 public:
  explicit TAlphaDispContour(QWidget* Owner = nullptr);
  void ApplyFilter() override;
};

class TAlphaGradientForm : public TAlphaFilterForm {
 public:
  explicit TAlphaGradientForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  // The gradient kind of a picker point (0 top, clockwise): the transparent
  // end lies on the point's side.
  static int GradientKind(int Point);
  TDirectionEdit* DirectionEdit1 = nullptr;
};

class TAlphaColorForm : public TAlphaFilterForm {
 public:
  explicit TAlphaColorForm(QWidget* Owner = nullptr);
  void ApplyFilter() override;
  TColorEdit* ColorEdit1 = nullptr;
  QLabel* LblOpacity = nullptr;
  QSlider* TrackBar2 = nullptr;
};

// Each dialog, created on first use and kept until the program ends.
extern TShadowForm* ShadowForm;
extern TProgCtrForm* ProgCtrForm;
extern TBorder3DForm* Border3DForm;
extern TAlphaOpacity* AlphaOpacity;
extern TAlphaProgContour* AlphaProgContour;
extern TAlphaDispContour* AlphaDispContour;
extern TAlphaGradientForm* AlphaGradientForm;
extern TAlphaColorForm* AlphaColorForm;
