// TCRForm: Edit > "Contour et remplissage...", the selection outlined (with
// a colour or a pattern file, smoothed on shapes other than the rectangle)
// and filled (a colour in one of seven brush styles, or a pattern file) at
// an opacity, with a live preview. The opener pushes the undo item; every
// preview starts again from the before-operation copies. Edit > Répéter
// runs it again on the current selection.
#pragma once

#include <string>
#include <vector>

#include "controls/DlgMain.h"
#include "controls/FormTexts.h"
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
class TSpinEdit2;

// What one application draws, read from the controls.
struct TCRParams {
  bool Stroke = true;
  TColor StrokeColor = clBlack;
  int Width = 1;
  bool Smooth = false;
  std::string StrokePattern;  // empty: the colour
  bool Fill = false;
  TColor FillColor = clWhite;
  THatchStyle Style = THatchStyle::Solid;
  std::string FillPattern;  // empty: the colour and style
  int Opacity = 100;
};

// The fill of Params on the current layer within the operation rectangle,
// confined to the selection, then the outline; the opacity fades the
// current undo item back by 100 - Opacity.
void ApplyContourFill(const TCRParams& Params);

// The style list of the contour dialogs: the seven brush styles drawn as
// swatches, item 0 chosen.
QComboBox* NewBrushStyleCombo(QWidget* Parent);

// What both contour dialogs share: the opacity, the stroke's colour and
// width, the fill's colour, style or pattern, the preview and the buttons,
// and one application at a time from the before-operation copies.
class TContourFillForm : public TPipetteForm {
  Q_OBJECT
 public:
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

  bool ParamsChanged = true;
  bool PreviewShown = false;
  // How many applications ran (each preview, OK's, each repeat).
  int Applications = 0;

  THatchStyle BrushStyleOf() const;
  virtual void UpdateControlStates() = 0;
  void OptionChanged();
  void BApercuClick();
  void ColorPicked(TColor Color) override;

 protected:
  // The stroke group's height, the preview box's and the buttons' rows:
  // the rest of the layout follows from them.
  struct TLayout {
    int StrokeGroupHeight;
    int PreviewTop;
    int ButtonsTop;
  };
  TContourFillForm(QWidget* Owner, const char* Name, TLayout Layout);

  // One drawing on the current layer, the pixels as they were before.
  virtual void ApplyOnce() = 0;
  // The form's texts from the table; Group1 and Group2 are the frames'.
  void ApplyTexts(const std::string& Group1, const std::string& Group2, std::vector<TFormText> Extra);
  // The enabled states of the fill group and of the two pickers, after the
  // stroke group's own.
  void UpdateFillStates();
  void PatternBoxClick(QCheckBox* Box, QLineEdit* Field);
  void BrowsePattern(QLineEdit* Field);
  // OK's checks: false when nothing is left to do (the dialog closed, or
  // the width missing); otherwise the dialog closed accepted and the last
  // change drawn.
  bool AcceptAndApply(bool SomethingToDraw);
  void DialogShown() override;
  // Clears the pattern boxes whose file field is empty at showing.
  virtual void ClearEmptyPatterns();
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void FormHide();

 private:
  void SliderReleased();
};

class TCRForm : public TContourFillForm {
  Q_OBJECT
 public:
  explicit TCRForm(QWidget* Owner = nullptr);

  QCheckBox* CBLisser = nullptr;
  QCheckBox* CBMotif2 = nullptr;
  QLineEdit* EdiMotif2 = nullptr;
  QToolButton* SBMotif2 = nullptr;

  bool RepeatMode = false;

  TCRParams Params() const;
  void UpdateControlStates() override;
  void BOkClick();
  // Edit > Répéter, with the dialog hidden.
  void RepeatApply();

 protected:
  void ApplyOnce() override;
  void ClearEmptyPatterns() override;

 private:
  void FormShow();
};
