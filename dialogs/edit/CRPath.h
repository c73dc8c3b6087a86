// TCRPathForm: the path tool's "Contour et remplissage...", the vector path
// stroked and its inside filled on the current layer (a colour in one of the
// seven brush styles, or a pattern file, at an opacity), with a live
// preview. The opener pushes the undo item; each application starts again
// from the before-operation copies and makes the item's region the path's
// bounds grown by the stroke, so Undo covers every pixel drawn.
#pragma once

#include "controls/DlgMain.h"
#include "platform/graphics/Hatch.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class TColorEdit;
class TPathControl;
class TSpinEdit2;

// What one application draws on the path, read from the controls.
struct TCRPathParams {
  bool Stroke = true;
  TColor StrokeColor = clBlack;
  int Width = 1;
  bool Fill = false;
  TColor FillColor = clWhite;
  THatchStyle Style = THatchStyle::Solid;
  std::string FillPattern;  // empty: the colour and style
  int Opacity = 100;
};

class TCRPathForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TCRPathForm(QWidget* Owner = nullptr);

  QLabel* LblOpacite = nullptr;
  QSlider* TBOpacite = nullptr;  // 10..100
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* CBContour = nullptr;
  QLabel* LblCouleur1 = nullptr;
  TColorEdit* ColorEdit1 = nullptr;
  QToolButton* SB1 = nullptr;
  QLabel* LblLargeur = nullptr;
  TSpinEdit2* SELargeur = nullptr;  // 1..50
  QGroupBox* GroupBox2 = nullptr;
  QCheckBox* CBRempl = nullptr;
  QLabel* LblCouleur2 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
  QToolButton* SB2 = nullptr;
  QLabel* LblStyle = nullptr;
  QComboBox* CmbStyle = nullptr;
  QCheckBox* CBMotif = nullptr;
  QLineEdit* EdiMotif = nullptr;
  QToolButton* SBMotif = nullptr;
  QCheckBox* CBPreview = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // The path tool's control, set before each showing.
  TPathControl* PathControl = nullptr;
  // The path's bounds with its curves, in the current layer's pixels.
  TRect PathBounds{};
  bool ParamsChanged = true;
  bool PreviewShown = false;
  int Applications = 0;

  THatchStyle BrushStyleOf() const;
  TCRPathParams Params() const;
  void UpdateControlStates();
  void OptionChanged();
  void BApercuClick();
  void BOkClick();
  void ColorPicked(TColor Color) override;

  // The drawing, on the current layer (and its alpha plane when drawing on
  // alpha), the path placed at PathBounds' top-left.
  void FillPath(TColor Color);
  void StrokePath(TColor Color, int Width);
  void FillPathBounds(const TCRPathParams& Params);
  void ConfineToPath();
  // The undo item's region: PathBounds grown by the stroke's half width and
  // one pixel more.
  void CaptureRegion();

 protected:
  void DialogShown() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormShow();
  void FormHide();
  void PatternBoxClick();
  void BrowsePattern();
  void SliderReleased();
};
