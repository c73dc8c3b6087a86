// TCRPathForm: the path tool's "Contour et remplissage...", the vector path
// stroked and its inside filled on the current layer (a colour in one of the
// seven brush styles, or a pattern file, at an opacity), with a live
// preview. The opener pushes the undo item; each application starts again
// from the before-operation copies and makes the item's region the path's
// bounds grown by the stroke, so Undo covers every pixel drawn.
#pragma once

#include "dialogs/edit/CR.h"

class TPathControl;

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

class TCRPathForm : public TContourFillForm {
  Q_OBJECT
 public:
  explicit TCRPathForm(QWidget* Owner = nullptr);

  // The path tool's control, set before each showing.
  TPathControl* PathControl = nullptr;
  // The path's bounds with its curves, in the current layer's pixels.
  TRect PathBounds{};

  TCRPathParams Params() const;
  void UpdateControlStates() override;
  void BOkClick();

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
  void ApplyOnce() override;

 private:
  void FormShow();
};
