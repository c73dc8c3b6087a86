// The pattern and frame dialogs of the Filter menu: tiles, mosaic, jigsaw
// puzzle, grid, cross-stitch, the simple frame, the slide mount, the 3D
// button, raised borders, ripple and the radial mask.
//
// The pattern dialogs draw over the whole operation rectangle, then cut the
// result back to the selection with a hard edge and outline the selection
// in their colour (confine-and-stroke); the frame family works on the
// rectangle's border and is offered only for a plain rectangle.
#pragma once

#include "dialogs/base/FiltreN.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class TBitmap;
class TColorEdit;
class TRadioGroup;
class TSpinEdit2;

// The base's smoothed confinement replaced by a hard cut to the selection
// and the selection's outline (or a frame of the layer) in Color.
void ConfineAndStroke(TFilterNForm& Form, TColor Color, int PenWidth);

class TTilesForm : public TFilterNForm {
 public:
  explicit TTilesForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  void ApplyFilter() override;
  TColorEdit* ColorEdit1 = nullptr;
};

class TMosaicForm : public TFilterNForm {
 public:
  explicit TMosaicForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  TFilterRender MakeRender() override;
  void ApplyFilter() override;
  QCheckBox* CheckBox1 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
};

class TPuzzleForm : public TFilterNForm {
 public:
  explicit TPuzzleForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  void ApplyFilter() override;
  void ReliefClick();
  // The piece outlines of Thickness in Color painted into Target over Rect
  // at Opacity, smoothed; nothing for a thickness of 0.
  static void DrawPuzzleLines(TBitmap& Target, int PieceSize, int Thickness, TColor Color, const TRect& Rect,
                              int Opacity);
  // The grey relief map: light below right of the joints, shade above left,
  // 128 where flat; B is the rectangle grown by Margin on each side.
  static void BuildReliefMap(TBitmap& B, int PieceSize, int Thickness, int BlurRadius, int Margin);
  // The map's margin for a thickness: the light and shade copies and the
  // blur must stay inside it.
  static int ReliefMargin(int Thickness) { return Thickness / 2 + Thickness / 4 + 1; }
  QLabel* LblOpacity = nullptr;
  TSpinEdit2* SpinEdit1 = nullptr;
  QLabel* LblWidth = nullptr;
  TSpinEdit2* SpinEdit2 = nullptr;
  QLabel* LblColor = nullptr;
  TColorEdit* ColorEdit3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  void DialogShown() override;
};

class TGridForm : public TFilterNForm {
 public:
  explicit TGridForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  void ApplyFilter() override;
  TColorEdit* ColorEdit1 = nullptr;
  TSpinEdit2* SpinEdit2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QCheckBox* CheckBox7 = nullptr;
};

class TCrossPointForm : public TFilterNForm {
 public:
  explicit TCrossPointForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  TFilterRender MakeRender() override;
  void ApplyFilter() override;
  void StyleChange();
  TColorEdit* ColorEdit1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLabel* LblWidth = nullptr;
  TSpinEdit2* SpinEdit3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  void DialogShown() override;
};

class TFrameForm : public TFilterNForm {
 public:
  explicit TFrameForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  void ApplyFilter() override;
  // Four bands of Width inside Rect painted at Opacity (into Alpha too when
  // given), each corner once.
  static void DrawFrameBands(TBitmap& Image, TBitmap* Alpha, const TRect& Rect, TColor Color, int Width,
                             int Opacity);
  TColorEdit* ColorEdit1 = nullptr;
  TSpinEdit2* SpinEdit2 = nullptr;
};

class TSlideForm : public TFilterNForm {
 public:
  explicit TSlideForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  void ApplyFilter() override;
  // The mount's mask of a Width x Height layer: black outside the rounded
  // opening (Rect inset by Thickness), blurred.
  static void BuildSlideMask(TBitmap& Mask, const TRect& Rect, int Thickness, int BlurIndex, int RoundIndex);
  static int BlurRadius(int Index) { return 3 * Index + 1; }
  static int CornerSize(int Index) { return Index == 0 ? 20 : 60; }
  TColorEdit* ColorEdit1 = nullptr;
  TSpinEdit2* SpinEdit2 = nullptr;
  TRadioGroup* RadioGroup3 = nullptr;
  TRadioGroup* RadioGroup4 = nullptr;
};

class TButton3DForm : public TFilterNForm {
 public:
  explicit TButton3DForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  TFilterRender MakeRender() override;
  void ApplyFilter() override;
  TSpinEdit2* SpinEdit1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
};

class TFrame3DForm : public TFilterNForm {
 public:
  explicit TFrame3DForm(QWidget* Owner = nullptr);
  bool CheckParams() override;
  TFilterRender MakeRender() override;
  void ApplyFilter() override;
  // The raised borders of band P around Rect; with Smooth the bands are
  // blurred and the inside copied back from Before.
  static void RenderBorders(TBitmap& Layer, const TBitmap& Before, const TRect& Rect, int P, bool Smooth);
  QCheckBox* CheckBox1 = nullptr;
};

class TRippleForm : public TFilterNForm {
 public:
  explicit TRippleForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QLabel* LblAmplitude = nullptr;
  QSlider* TrackBar1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
};

class TRadialMaskForm : public TFilterNForm {
 public:
  explicit TRadialMaskForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  TColorEdit* ColorEdit1 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
};

// Each dialog, created on first use and kept until the program ends.
extern TTilesForm* TilesForm;
extern TMosaicForm* MosaicForm;
extern TPuzzleForm* PuzzleForm;
extern TGridForm* GridForm;
extern TCrossPointForm* CrossPointForm;
extern TFrameForm* FrameForm;
extern TSlideForm* SlideForm;
extern TButton3DForm* Button3DForm;
extern TFrame3DForm* Frame3DForm;
extern TRippleForm* RippleForm;
extern TRadialMaskForm* RadialMaskForm;
